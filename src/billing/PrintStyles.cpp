/*
 * Keeps the rows of the local PrintConfig table and the template files under AppDir/Print in step.
 * The commands check their input first and answer with a StyleOutcome. Where both a file and a row
 * change, the order matters: add writes the template before its row, and remove deletes the row
 * before its file. A failure in between therefore leaves a file without a row, not a row without a
 * template.
 */
#include "PrintStyles.h"

#include "platform/localdb/LocalDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QString kNameEmpty = QStringLiteral("样式名称不能为空！");
const QString kNameDuplicate = QStringLiteral("样式名称重复！");
const QString kSampleMissing = QStringLiteral("模板报表文件不存在或丢失！");
const QString kTemplateMissing = QStringLiteral("报表文件不存在或丢失！");

// An empty message with ok false means the command did nothing and gives the operator no reason.
StyleOutcome Done(const QString &message = QString(), int recId = 0) { return {true, message, false, recId}; }
StyleOutcome Refused(const QString &message, bool focusName = false) { return {false, message, focusName, 0}; }

// Reads the columns by name, so the order in which "select *" delivers them doesn't matter.
PrintConfig StyleOf(const localdb::LocalRow &row)
{
    PrintConfig c;
    c.RecID = row.value(QStringLiteral("RecID")).toInt();
    c.stylename = row.text(QStringLiteral("stylename"));
    c.type = row.value(QStringLiteral("type")).toInt();
    c.defaultstyle = localdb::IsYes(row.value(QStringLiteral("defaultstyle")));
    c.DefaultName = row.text(QStringLiteral("DefaultName"));
    c.MydefineName = row.text(QStringLiteral("MydefineName"));
    c.PrintFile = row.text(QStringLiteral("PrintFile"));
    c.curno = row.value(QStringLiteral("curno")).toInt();
    c.flag1 = row.value(QStringLiteral("flag1")).toInt();
    c.flag2 = row.value(QStringLiteral("flag2")).toInt();
    c.qty = row.value(QStringLiteral("qty")).toInt();
    return c;
}

// Copies source over target so that target is either the old file or the
// whole new one: the copy is written beside it and renamed in one step.
bool ReplaceFile(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return false;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    const QString partial = target + QStringLiteral(".partial");
    // QFile::copy refuses an existing target, so a partial file left by an interrupted run has to
    // go first.
    QFile::remove(partial);
    if (!QFile::copy(source, partial))
        return false;
    // The copy takes over the source's permissions. Without the added owner rights, a read-only
    // sample would give a template that can't be edited.
    QFile::setPermissions(partial, QFile::permissions(partial) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    std::error_code ec;
    // This rename replaces an existing target, which QFile::rename would refuse. With the error
    // code it reports failure instead of throwing.
    std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

QString StyleTemplatePath(const QString &appDir, const QString &printFile)
{
    // "ss_sale3.fr3" passes and "../x.fr3" doesn't. Two dots are refused anywhere in the name, so
    // "a..b.fr3" has no template either.
    if (printFile.isEmpty() || printFile.contains(QLatin1Char('/')) || printFile.contains(QLatin1Char('\\'))
        || printFile.contains(QLatin1String("..")))
        return {};
    return appDir + QStringLiteral("/Print/") + printFile;
}

QString SampleTemplatePath(const QString &appDir) { return appDir + QStringLiteral("/Print_bak/Sample_sale.fr3"); }

std::vector<PrintConfig> PrintStyles::list() const
{
    // Yes is stored as -1 and no as 0, so ascending order puts the default styles first.
    std::vector<PrintConfig> styles;
    for (const localdb::LocalRow &row : m_db.query(QStringLiteral("select * from PrintConfig order by defaultstyle asc,RecID asc")))
        styles.push_back(StyleOf(row));
    return styles;
}

std::optional<PrintConfig> PrintStyles::find(int recId) const
{
    const localdb::LocalRow row = m_db.firstRow(QStringLiteral("select * from PrintConfig where RecID=?"), {recId});
    // A row without columns means that no RecID matched.
    if (row.columnCount() == 0)
        return std::nullopt;
    return StyleOf(row);
}

// receiptsOnly limits the search to type 0. add asks that way, while change looks through the
// styles of both types.
bool PrintStyles::nameTaken(const QString &name, bool receiptsOnly) const
{
    const QString sql = receiptsOnly
                            ? QStringLiteral("select count(RecID) as iCnt from PrintConfig where stylename=? and type=0")
                            : QStringLiteral("select count(RecID) as iCnt from PrintConfig where stylename=?");
    return m_db.firstRow(sql, {name}).value(0).toInt() > 0;
}

StyleOutcome PrintStyles::add(int type, const QString &name, const QString &title, bool defaultStyle,
                              const QString &importedTemplate)
{
    if (name.isEmpty())
        return Refused(kNameEmpty, true);
    // Another type succeeds with recId 0, so ok alone doesn't tell the caller that a row exists.
    if (type != kReceiptStyle)
        return Done();

    // With a highest number of 4 the new style gets 5 and ss_sale5.fr3. Without receipts max() is
    // null, which reads as 0, so the first number is 1.
    const int n = m_db.firstRow(QStringLiteral("select max(curno) as iMax from PrintConfig where type=0")).value(0).toInt() + 1;
    const QString printFile = QStringLiteral("ss_sale%1.fr3").arg(n);
    const QString target = StyleTemplatePath(m_appDir, printFile);
    const QString source = importedTemplate.isEmpty() ? SampleTemplatePath(m_appDir) : importedTemplate;
    if (!QFileInfo(source).isFile())
        return Refused(kSampleMissing);
    // Checked before the copy, so a refused name leaves no template file behind.
    if (nameTaken(name, true))
        return Refused(kNameDuplicate, true);
    if (!ReplaceFile(source, target))
        return Refused(QStringLiteral("保存失败！"));

    m_db.exec(QStringLiteral("insert into PrintConfig (stylename,defaultstyle,DefaultName,MydefineName,PrintFile,curno,"
                             "type,flag1,flag2,qty) values (?,?,?,?,?,?,0,0,0,2)"),
              {name, localdb::YesNo(defaultStyle), QStringLiteral("收据"), title, printFile, n});
    // The insert leaves RecID to the table; the row just added is found as the one with the
    // highest RecID.
    const int recId = m_db.firstRow(QStringLiteral("select max(RecID) from PrintConfig")).value(0).toInt();
    return Done(QString(), recId);
}

StyleOutcome PrintStyles::change(int recId, const QString &name, const QString &title, bool defaultStyle)
{
    if (name.isEmpty())
        return Refused(kNameEmpty, true);
    const std::optional<PrintConfig> style = find(recId);
    if (!style)
        return Refused(QString());
    // An unchanged name skips the check, because the style's own row would count as the duplicate.
    if (name != style->stylename && nameTaken(name, false))
        return Refused(kNameDuplicate, true);
    // PrintFile and curno stay as they are, so a renamed style keeps its template.
    m_db.exec(QStringLiteral("update PrintConfig set stylename=?,defaultstyle=?,MydefineName=? where RecID=?"),
              {name, localdb::YesNo(defaultStyle), title, recId});
    return Done(QString(), recId);
}

StyleOutcome PrintStyles::setDefault(int recId, bool defaultStyle)
{
    // No row updated means the style is gone. The flags of the other styles aren't touched, so
    // several can be default at once.
    if (m_db.exec(QStringLiteral("update PrintConfig set defaultstyle=? where RecID=?"), {localdb::YesNo(defaultStyle), recId}) == 0)
        return Refused(QString());
    return Done(QString(), recId);
}

StyleOutcome PrintStyles::exportTo(int recId, const QString &target) const
{
    const std::optional<PrintConfig> style = find(recId);
    // A missing row gives an empty path, and so does a name without a template; the next check
    // answers both like a missing file.
    const QString source = style ? templatePath(*style) : QString();
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return Refused(kTemplateMissing);
    if (!ReplaceFile(source, target))
        return Refused(QStringLiteral("导出失败！"));
    return Done(QStringLiteral("导出成功！"), recId);
}

StyleOutcome PrintStyles::restoreDefault(int recId)
{
    const std::optional<PrintConfig> style = find(recId);
    if (!style)
        return Refused(QString());
    if (style->PrintFile.isEmpty())
        return Refused(QStringLiteral("请选择您要恢复的报表！"));
    // The sample is a receipt, so a style of another type has no source and ends with the
    // missing-template message.
    const QString source = style->type == kReceiptStyle ? SampleTemplatePath(m_appDir) : QString();
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return Refused(kTemplateMissing);
    const QString target = templatePath(*style);
    if (target.isEmpty() || !ReplaceFile(source, target))
        return Refused(QStringLiteral("恢复失败！"));
    return Done(QStringLiteral("恢复成功！"), recId);
}

StyleOutcome PrintStyles::remove(int recId)
{
    // Read before the delete, because the file name is needed once the row is gone.
    const std::optional<PrintConfig> style = find(recId);
    if (!style)
        return Refused(QString());
    m_db.exec(QStringLiteral("delete from PrintConfig where RecID=?"), {recId});
    // Only a file whose row is gone goes; a failed removal leaves a file that
    // the next style of that number overwrites.
    const QString file = templatePath(*style);
    // templatePath answers "" for a name that could leave the Print folder, so no file outside it
    // is removed.
    if (!file.isEmpty() && QFileInfo::exists(file))
        QFile::remove(file);
    return Done(QString(), recId);
}
