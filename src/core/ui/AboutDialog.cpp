/*
 * Builds a fixed-size white dialog from a banner, a rights notice and a grid of contact rows, and
 * opens the website when its label is clicked. The constructor leaves the version label empty;
 * showEvent fills it from versionText before the dialog appears. The website label is a plain
 * QLabel, so its clicks arrive through eventFilter, which hands them to openWebsite. The label and
 * the browser call both take their address from webAddress and can't differ.
 */
#include "AboutDialog.h"

#include "ProgramArt.h"
#include "WidgetHelpers.h"

#include "BuildInfo.h"
#include "core/SessionState.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The operator can mark and copy the text with the mouse. The website label is not made here,
// since there a click opens the page.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于..."));
    SetDialogTitleBar(this, DialogTitleBar::SystemMenuOnly);
    setFixedSize(534, 355);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The white Window colour is painted only because the widget fills its own background.
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(8);

    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setFixedSize(534, 190);
    // The pixmap is stretched to the label's fixed size should its own size differ.
    banner->setScaledContents(true);
    banner->setPixmap(ProgramBanner(banner->size()));
    layout->addWidget(banner);

    auto *notice = new QLabel(QStringLiteral("澜栎软件 版权所有，保留一切权利。"), this);
    QFont bold = notice->font();
    bold.setBold(true);
    notice->setFont(bold);
    notice->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(notice);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(24, 0, 24, 0);
    grid->setHorizontalSpacing(6);
    // The value column takes all the spare width, so the captions stay narrow and close to their
    // values.
    grid->setColumnStretch(1, 1);
    m_versionLabel = plainLabel(QString(), this);
    m_versionLabel->setObjectName(QStringLiteral("Label7"));
    m_websiteLabel = new QLabel(webAddress(), this);
    m_websiteLabel->setObjectName(QStringLiteral("Label9"));
    m_websiteLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_websiteLabel->setCursor(Qt::PointingHandCursor);
    m_websiteLabel->setToolTip(QStringLiteral("访问官方网站"));
    // Needed for the click: without the filter the label would only look like a link.
    m_websiteLabel->installEventFilter(this);

    // The order of this list is the order of the rows on screen; a further contact needs only
    // another entry.
    const QList<std::pair<QString, QLabel *>> rows{
        {QStringLiteral("版本："), m_versionLabel},
        {QStringLiteral("联系电话："), plainLabel(QStringLiteral("400-800-6498"), this)},
        {QStringLiteral("Email："), plainLabel(QStringLiteral("service@lanli-soft.example"), this)},
        {QStringLiteral("官方网站："), m_websiteLabel},
    };
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(new QLabel(rows[row].first, this), row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
}

QString AboutDialog::versionText()
{
    // The last part is padded with zeros to at least four digits: 7 becomes "0007", while 35721
    // stays as it is.
    const QString fileVersion = QStringLiteral("%1.%2.%3.%4")
                                    .arg(buildinfo::kVersionMajor)
                                    .arg(buildinfo::kVersionMinor)
                                    .arg(buildinfo::kVersionRelease)
                                    .arg(buildinfo::kVersionBuild, 4, 10, QLatin1Char('0'));
    return fileVersion + QStringLiteral("(Build") + QString::number(Session().ClientBuild) + u')';
}

QString AboutDialog::webAddress()
{
    return QStringLiteral("http://www.lanli-soft.example");
}

// Read at each show rather than in the constructor, so the text carries the session's client build
// as it is at that moment.
void AboutDialog::showEvent(QShowEvent *event)
{
    m_versionLabel->setText(versionText());
    QDialog::showEvent(event);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here; everything else goes on to the base class.
    if (watched == m_websiteLabel && event->type() == QEvent::MouseButtonRelease) {
        openWebsite();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::openWebsite()
{
    QDesktopServices::openUrl(QUrl(webAddress()));
}
