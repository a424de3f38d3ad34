/*
 * Reads and writes the client's config.ini through short-lived QSettings objects; the only state
 * kept is the file's path. Reads go through value(), which text() trims and number() then parses,
 * and the public getters differ in which of these they use and what they answer for a missing key.
 * Writes go through write(), which reports failure; each setter decides what to make of that.
 */
#include "ClientSettings.h"

#include <QDir>
#include <QSettings>

#include <stdexcept>

namespace sys {

namespace {

// QSettings splits these at the slash into section and key: "Other/dbid" is dbid under [Other].
const QString kAccountSetId = QStringLiteral("Other/dbid");
const QString kOperatorId = QStringLiteral("Other/myid");
const QString kTipOfTheDay = QStringLiteral("Cfg/KnowsFlag");
const QString kContactLine1 = QStringLiteral("Net/ContactLine1");
const QString kContactLine2 = QStringLiteral("Net/ContactLine2");
const QString kTimeServer = QStringLiteral("Net/TimeServer");
const QString kTimePort = QStringLiteral("Net/TimePort");
const QString kDemoServer = QStringLiteral("Net/DemoServer");
const QString kWanIpHost = QStringLiteral("Net/WanIpHost");
const QString kCalculator = QStringLiteral("Tools/Calculator");
const QString kUpgradeHost = QStringLiteral("Upgrade/Host");
const QString kUpgradePublicKey = QStringLiteral("Upgrade/PublicKey");
const QString kServerHttps = QStringLiteral("Server/Https");
const QString kServerCertificate = QStringLiteral("Server/CertificateFile");

} // namespace

ClientSettings::ClientSettings(const QString &dataFolder)
    : m_path(QDir(dataFolder).filePath(QStringLiteral("config.ini")))
{}

QVariant ClientSettings::value(const QString &key, const QVariant &fallback) const
{
    return QSettings(m_path, QSettings::IniFormat).value(key, fallback);
}

QString ClientSettings::text(const QString &key) const
{
    return value(key).toString().trimmed();
}

// toInt must accept the whole trimmed text: " 42 " gives 42, while "", "42x" and a number too
// large for int give nullopt, leaving the default to the caller.
std::optional<int> ClientSettings::number(const QString &key) const
{
    bool ok = false;
    const int n = text(key).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool ClientSettings::write(const QString &key, const QVariant &value)
{
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(key, value);
    // Syncing here makes status() report the result of the actual file write; setValue alone only
    // changes the copy in memory.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

int ClientSettings::rememberedAccountSetId() const
{
    return number(kAccountSetId).value_or(0);
}

int ClientSettings::rememberedOperatorId() const
{
    return number(kOperatorId).value_or(0);
}

// The result of write() is dropped, so a failed save does not disturb the caller, unlike in
// setTipOfTheDayAtStart().
void ClientSettings::setRememberedAccountSetId(int id)
{
    write(kAccountSetId, id);
}

void ClientSettings::setRememberedOperatorId(int id)
{
    write(kOperatorId, id);
}

bool ClientSettings::tipOfTheDayAtStart() const
{
    // Only a value that parses to 0 turns the tip off: "0" gives false, "2" gives true, and "no"
    // falls back to 1, so true.
    return number(kTipOfTheDay).value_or(1) != 0;
}

void ClientSettings::setTipOfTheDayAtStart(bool show)
{
    if (!write(kTipOfTheDay, show ? 1 : 0))
        throw std::runtime_error("config.ini cannot be written: " + m_path.toStdString());
}

QString ClientSettings::WebPageKey(WebPage page)
{
    switch (page) {
    case WebPage::Faq:
        return QStringLiteral("Net/FaqPage");
    case WebPage::WebSite:
        return QStringLiteral("Net/WebSite");
    // Feedback leaves the switch for the final return, so the function returns a key on every
    // path.
    case WebPage::Feedback:
        break;
    }
    return QStringLiteral("Net/FeedbackPage");
}

QString ClientSettings::webPage(WebPage page) const
{
    return text(WebPageKey(page));
}

QStringList ClientSettings::contactLines() const
{
    QStringList lines;
    for (const QString &key : {kContactLine1, kContactLine2}) {
        const QString line = text(key);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString ClientSettings::timeServer() const
{
    // The fallback stands in for a missing key only; a TimeServer key with an empty value yields
    // "".
    return value(kTimeServer, QStringLiteral("pool.ntp.org")).toString().trimmed();
}

std::optional<int> ClientSettings::timePort() const
{
    return number(kTimePort);
}

QString ClientSettings::demoServer() const
{
    return text(kDemoServer);
}

QString ClientSettings::wanIpHost() const
{
    return value(kWanIpHost).toString();
}

QString ClientSettings::calculator() const
{
    return text(kCalculator);
}

QString ClientSettings::upgradeHost() const
{
    return value(kUpgradeHost).toString();
}

QString ClientSettings::upgradePublicKey() const
{
    const QVariant key = value(kUpgradePublicKey);
    // An unquoted "AB,CD" arrives as a list of two, whose toString() would be empty and look like
    // a key that was never set; the lone comma keeps the two cases apart.
    return key.typeId() == QMetaType::QStringList ? QStringLiteral(",") : key.toString();
}

bool ClientSettings::serverHttps() const
{
    // QVariant's rule for text applies: a missing key, "", "0" and "false" are false, other text
    // is true.
    return value(kServerHttps).toBool();
}

QString ClientSettings::serverCertificateFile() const
{
    return text(kServerCertificate);
}

} // namespace sys
