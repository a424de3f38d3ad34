#include "ReleaseNotesWindow.h"

#include "core/SessionState.h"
#include "core/ui/FirstShow.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QString kHeadingMark = QStringLiteral("升级内容：");
const QString kReleaseMark = QStringLiteral("正式版发布！");
constexpr int kHeadingLength = 13;   // yyyymmdd and 升级内容：
constexpr int kContactLines = 3;     // the lines after the first rule

const QRegularExpression &linkPattern()
{
    static const QRegularExpression re(QStringLiteral("(?:https?|ftp)://[^\\s<>\"]+|mailto:[^\\s<>\"]+|www\\.[^\\s<>\"]+"));
    return re;
}

QString rule() { return QString(170, QLatin1Char('-')); }

void colour(QTextCursor cursor, int from, int length, const QColor &color, bool bold)
{
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(color);
    if (bold)
        f.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(f);
}

} // namespace

QString ReleaseNotesWindow::Caption() { return QStringLiteral("升级日志"); }

QStringList ReleaseNotesWindow::releaseNotes()
{
    // Where this client's contacts live: the installation's own settings,
    // which the help menu opens.
    QStringList t{rule(),
                  QStringLiteral("官方网站：帮助菜单→官方网站（config.ini [Net] WebSite）"),
                  QStringLiteral("电子邮件：请联系本单位的系统管理员 或 帮助菜单→意见反馈"),
                  QStringLiteral("在线联系：帮助菜单→常见问题（config.ini [Net] FaqPage）"),
                  rule()};
    struct Entry {
        const char *date;
        QStringList added, fixed;
    };
    const Entry entries[] = {
        {"20171016", {QStringLiteral("系统设置：功能设置与编号配置，编号配置显示按当天日期生成的例子编号"),
                      QStringLiteral("系统日志：按关键词查询、分页浏览并导出Excel")},
         {QStringLiteral("修正其他细节问题")}},
        {"20170724", {}, {QStringLiteral("修正单据录入表头下拉框中按回车不能跳到下一项的问题")}},
        {"20170722", {QStringLiteral("每日一贴：启动时显示最新一条，可选择启动时不再显示")},
         {QStringLiteral("修正其他细节问题")}},
        {"20170707", {QStringLiteral("单据保存或打印后按短信参数自动发送短信通知")}, {QStringLiteral("修正其他细节问题")}},
        {"20170308", {QStringLiteral("收据打印样式选择，打印预览并可输出PDF")}, {}},
        {"20161104", {}, {QStringLiteral("修正重置自己的密码为空时不校验原密码的问题")}},
        {"20161103", {QStringLiteral("同步标准时间：只采信对本机请求的应答")}, {}},
        {"20160817", {QStringLiteral("在线升级：升级包须通过发布者签名校验后才安装")}, {QStringLiteral("修正其他细节问题")}},
    };
    for (const Entry &e : entries) {
        t << QString::fromLatin1(e.date) + kHeadingMark;
        if (!e.added.isEmpty()) {
            t << QStringLiteral("增加：");
            for (int i = 0; i < e.added.size(); ++i)
                t << QStringLiteral("%1、%2").arg(i + 1).arg(e.added[i]);
        }
        if (!e.fixed.isEmpty()) {
            t << QStringLiteral("修正：");
            for (int i = 0; i < e.fixed.size(); ++i)
                t << QStringLiteral("%1、%2").arg(i + 1).arg(e.fixed[i]);
        }
        t << rule();
    }
    t << QStringLiteral("2016年4月正式版发布！");
    return t;
}

ReleaseNotesWindow::ReleaseNotesWindow(QWidget *parent)
    : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_XT_UpdateLog"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(835, 500);
    const SessionState &s = Session();
    if (s.MainClientWidth > 0 && s.MainClientHeight > 0)
        resize(qMax(835, s.MainClientWidth), qMax(500, s.MainClientHeight));

    m_notesView = new QTextBrowser(this);
    m_notesView->setFrameShape(QFrame::NoFrame);
    m_notesView->setReadOnly(true);
    m_notesView->setOpenLinks(false);
    m_notesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notesView->setFont(font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notesView);
    connect(m_notesView, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // A failure to open is not reported.
        if (openLink)
            openLink(url);
        else
            QDesktopServices::openUrl(url);
    });
    fillText();
    RunOnFirstShow(this, [this] { highlightNotes(); });
}

void ReleaseNotesWindow::fillText()
{
    // The text as written, its web addresses turned into links.
    m_notesView->clear();
    QTextCursor cursor(m_notesView->document());
    const QTextCharFormat plain;
    const QString text = releaseNotes().join(QLatin1Char('\n'));
    qsizetype at = 0;
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cursor.insertText(text.mid(at, m.capturedStart() - at), plain);
        QString href = m.captured();
        if (href.startsWith(QLatin1String("www.")))
            href.prepend(QStringLiteral("http://"));
        QTextCharFormat link = plain;
        link.setAnchor(true);
        link.setAnchorHref(href);
        link.setFontUnderline(true);
        cursor.insertText(m.captured(), link);
        at = m.capturedEnd();
    }
    cursor.insertText(text.mid(at), plain);
}

void ReleaseNotesWindow::highlightNotes()
{
    QTextDocument *doc = m_notesView->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The contact block: from the start of the line after the first rule to
    // the end of the third contact line, the breaks between them included.
    const QTextBlock first = doc->findBlockByNumber(1);
    const QTextBlock last = doc->findBlockByNumber(kContactLines);
    if (first.isValid() && last.isValid())
        colour(cursor, first.position(), last.position() + last.length() - 1 - first.position(), QColor(0x00, 0x80, 0x00), false);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        if (t.contains(kHeadingMark))
            colour(cursor, b.position(), qMin<int>(kHeadingLength, t.size()), QColor(0xFF, 0x00, 0x00), true);
        else if (t.contains(kReleaseMark))
            colour(cursor, b.position(), t.size(), QColor(0x80, 0x00, 0x00), true);
    }
    cursor.endEditBlock();
    m_notesView->setFocus();
    QTextCursor top(doc);
    top.movePosition(QTextCursor::Start);
    m_notesView->setTextCursor(top);
    m_notesView->verticalScrollBar()->setValue(0);
}

void ReleaseNotesWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    MdiChildForm::keyPressEvent(event);
}
