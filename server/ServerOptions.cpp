#include "ServerOptions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

bool takeValue(int argc, char **argv, int &i, QString &value, QString &error)
{
    if (i + 1 >= argc) {
        error = QStringLiteral("%1 needs a value").arg(QString::fromLocal8Bit(argv[i]));
        return false;
    }
    value = QString::fromLocal8Bit(argv[++i]);
    return true;
}

} // namespace

bool ServerOptions::parse(int argc, char **argv, ServerOptions &out, QString &error)
{
    out = ServerOptions{};
    out.demoPassword = qEnvironmentVariable("LANLI_DEMO_PASSWORD");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QString value;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.help = true;
        } else if (arg == QLatin1String("--demo")) {
            out.demo = true;
        } else if (arg == QLatin1String("--service-stopped")) {
            out.serviceStopped = true;
        } else if (arg == QLatin1String("--listen")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            out.listen = value;
        } else if (arg == QLatin1String("--port")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                error = QStringLiteral("bad port: %1").arg(value);
                return false;
            }
            out.port = port;
        } else if (arg == QLatin1String("--data")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            out.dataDir = value;
        } else if (arg == QLatin1String("--demo-password")) {
            // On the command line it would show in every process list.
            error = QStringLiteral("--demo-password is gone: set LANLI_DEMO_PASSWORD or use --demo-password-file");
            return false;
        } else if (arg == QLatin1String("--demo-password-file")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read %1: %2").arg(value, file.errorString());
                return false;
            }
            // The first line; a trailing line break is no part of the password.
            out.demoPassword = QString::fromUtf8(file.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        } else if (arg == QLatin1String("--tls-cert")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            out.tlsCert = value;
        } else if (arg == QLatin1String("--tls-key")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            out.tlsKey = value;
        } else if (arg == QLatin1String("--build")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            bool ok = false;
            const qint64 build = value.toLongLong(&ok);
            if (!ok || build < 0) {
                error = QStringLiteral("bad build number: %1").arg(value);
                return false;
            }
            out.build = build;
        } else if (arg == QLatin1String("--verify-code")) {
            if (!takeValue(argc, argv, i, value, error))
                return false;
            out.verifyCode = value;
        } else {
            error = QStringLiteral("unknown option: %1").arg(arg);
            return false;
        }
    }
    if (out.tlsCert.isEmpty() != out.tlsKey.isEmpty()) {
        error = QStringLiteral("--tls-cert and --tls-key go together");
        return false;
    }
    return true;
}

QString ServerOptions::usage()
{
    return QStringLiteral(
        "usage: lanli-server [--listen ADDR] [--port N] [--data DIR] [--demo] [--demo-password-file FILE]\n"
        "                    [--tls-cert FILE --tls-key FILE] [--build N] [--service-stopped]\n"
        "                    [--verify-code CODE] [--help]\n"
        "\n"
        "A stand-in server for the 澜栎 client, for demonstration and testing.\n"
        "  --listen ADDR        address to listen on (default 127.0.0.1)\n"
        "  --port N             port (default 8026; 0 picks any free port)\n"
        "  --data DIR           data folder (default %1)\n"
        "  --demo               seed a demo account set when the data folder is new\n"
        "  --demo-password-file FILE\n"
        "                       password of the demo staff, the file's first line; or set\n"
        "                       LANLI_DEMO_PASSWORD (default: a random one, printed once)\n"
        "  --tls-cert FILE      PEM certificate: serve https with it and --tls-key\n"
        "  --tls-key FILE       PEM private key of the certificate\n"
        "  --build N            server build number to report (default 2017101601)\n"
        "  --service-stopped    report the service as not started\n"
        "  --verify-code CODE   verification code clients must send (\"\" clears it)\n")
        .arg(defaultDataDir());
}

QString ServerOptions::defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/lanli-server");
}
