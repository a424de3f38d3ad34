/*
 * Owns the single data module and wires its parts together at construction: local databases,
 * connection, provider, client datasets and TLS settings. The module lives in one static pointer
 * that createSharedResources fills and destroySharedResources empties; sharedResources hands out a
 * reference, which either of them invalidates.
 */
#include "SharedResources.h"

#include "ReportFunctions.h"
#include "platform/system/ClientSettings.h"

#include <QDir>

#include <stdexcept>

namespace {

std::unique_ptr<SharedResources> &Instance()
{
    static std::unique_ptr<SharedResources> module;
    return module;
}

QString UrlOn(const QString &host, const QString &path)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return {};
    const bool hasScheme = trimmed.contains(QLatin1String("://"));
    QString base = hasScheme ? trimmed : QStringLiteral("http://") + trimmed;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

} // namespace

QString UpgradeSettings::setupUrl() const { return UrlOn(Host, SetupPath); }
QString UpgradeSettings::infoFileUrl() const { return UrlOn(Host, InfoFilePath); }

SharedResources::SharedResources(const QString &appDir)
    : ConfigQuery1(QDir(appDir).filePath(QStringLiteral("config.db"))),
      ConfigQuery2(QDir(appDir).filePath(QStringLiteral("local.db"))),
      ConfigQuery3(QDir(appDir).filePath(QStringLiteral("print.db"))),
      KnowsQuery(QDir(appDir).filePath(QStringLiteral("knows.db"))),
      m_appDir(appDir)
{
    // The connection's own defaults; ConnectServer replaces all four.
    ShareConn.setParams(rpc::ConnectionParams{QString(), QString(), QStringLiteral("localhost"), 8016});
    ShareDSPConn.ServerClassName = QStringLiteral("TServerMethods1");
    // Points at a member of the same object, which stays valid because the module cannot be
    // copied.
    ShareDSPConn.SQLConnection = &ShareConn;

    for (rpc::ClientDataSet *dataset : {&CltPrint1, &CltPrint2, &CltPrint3, &CltPrint4, &CltPrint5,
                                        &Clt_SmsTemplet1, &Clt_SmsTemplet2, &CltCDSAnalysis})
        dataset->setProviderName(QStringLiteral("MyDSP"));

    const sys::ClientSettings settings(appDir);
    AutoUpgrader1.Host = settings.upgradeHost();
    // The server's certificate file is relative to the data folder.
    rpc::TlsSettings tls;
    tls.https = settings.serverHttps();
    const QString certificate = settings.serverCertificateFile();
    // An absolute path is kept as it is; with no certificate configured, pinnedCertificate keeps
    // its default.
    if (!certificate.isEmpty())
        tls.pinnedCertificate = QDir(appDir).absoluteFilePath(certificate);
    ShareConn.setTls(tls);

    RegisterReportFunctions();
}

SharedResources::~SharedResources() = default;

SharedResources &sharedResources()
{
    if (!Instance())
        throw std::logic_error("the data module is not created");
    return *Instance();
}

bool sharedResourcesExist() { return Instance() != nullptr; }

SharedResources &createSharedResources(const QString &appDir)
{
    // The old module goes first: its database handles must be closed before
    // new ones open the same files.
    Instance().reset();
    // If the constructor throws, the pointer stays null and sharedResources() throws until a later
    // creation succeeds.
    Instance() = std::make_unique<SharedResources>(appDir);
    return *Instance();
}

void destroySharedResources() { Instance().reset(); }
