#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace sys {

// The installation's settings: config.ini in the data folder. Every section
// and key the client reads or writes is named here and nowhere else, spelled
// as the installations' files have them. Each read opens the file afresh, so
// an edit made while the client runs counts at the next use.
class ClientSettings
{
public:
    // config.ini in dataFolder (the session's data folder, see AppPaths).
    explicit ClientSettings(const QString &dataFolder);

    QString filePath() const { return m_path; }

    // [Other] dbid and myid: the account set and the operator the login
    // window remembers; 0 when none is (or the value is not a number).
    int rememberedAccountSetId() const;
    int rememberedOperatorId() const;
    void setRememberedAccountSetId(int id);
    void setRememberedOperatorId(int id);

    // [Cfg] KnowsFlag: whether the tip of the day opens at start-up. A
    // missing key or file, or a value that is not a number, reads as yes.
    bool tipOfTheDayAtStart() const;
    // Throws std::runtime_error when the file cannot be written.
    void setTipOfTheDayAtStart(bool show);

    // The help menu's web pages, [Net] FaqPage, WebSite and FeedbackPage.
    enum class WebPage { Faq, WebSite, Feedback };
    QString webPage(WebPage page) const;
    // "Net/FaqPage" and so on, for the text that says the page is not set.
    static QString WebPageKey(WebPage page);

    // [Net] ContactLine1 and ContactLine2, the ones that are set.
    QStringList contactLines() const;
    // [Net] TimeServer (pool.ntp.org when unset) and TimePort (none when
    // unset or not a number).
    QString timeServer() const;
    std::optional<int> timePort() const;
    // [Net] DemoServer: the address 点击试用 fills in, "" when none.
    QString demoServer() const;
    // [Net] WanIpHost: the dynamic-address web service, as written.
    QString wanIpHost() const;

    // [Tools] Calculator: the calculator program, "" to look for one.
    QString calculator() const;

    // [Upgrade] Host, as written, and PublicKey, the publisher's key in
    // hexadecimal or base64. A comma in the key makes QSettings read a list,
    // which is no key: it comes back as ",".
    QString upgradeHost() const;
    QString upgradePublicKey() const;

    // [Server] Https=1 for a server that serves https; CertificateFile names
    // the PEM certificate of a server with a certificate of its own.
    bool serverHttps() const;
    QString serverCertificateFile() const;

private:
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    QString text(const QString &key) const;   // trimmed
    std::optional<int> number(const QString &key) const;
    // Syncs at once; false when the file could not be written.
    bool write(const QString &key, const QVariant &value);

    QString m_path;
};

} // namespace sys
