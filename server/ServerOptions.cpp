#include "ServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// An unknown option as it was written: the parser names it without its dashes.
QString AsWritten(const QStringList &arguments, const QString &name)
{
    const QString longForm = QStringLiteral("--") + name;
    for (const QString &arg : arguments)
        if (arg == longForm || arg.startsWith(longForm + QLatin1Char('=')))
            return arg;
    return QStringLiteral("-") + name;
}

} // namespace

bool ServerOptions::parse(const QStringList &arguments, ServerOptions &out, QString &error)
{
    out = ServerOptions{};
    out.demoPassword = qEnvironmentVariable("LANLI_DEMO_PASSWORD");

    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption demo(QStringLiteral("demo"));
    const QCommandLineOption serviceStopped(QStringLiteral("service-stopped"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(), QStringLiteral("ADDR"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    // On the command line the password would show in every process list.
    const QCommandLineOption demoPassword(QStringLiteral("demo-password"));
    const QCommandLineOption demoPasswordFile(QStringLiteral("demo-password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption build(QStringLiteral("build"), QString(), QStringLiteral("N"));
    const QCommandLineOption verifyCode(QStringLiteral("verify-code"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption requestLimit(QStringLiteral("request-limit"), QString(), QStringLiteral("BYTES"));
    const QCommandLineOption replyLimit(QStringLiteral("reply-limit"), QString(), QStringLiteral("BYTES"));
    const QCommandLineOption requestSeconds(QStringLiteral("request-seconds"), QString(), QStringLiteral("N"));
    const QCommandLineOption connections(QStringLiteral("connections"), QString(), QStringLiteral("N"));
    const QCommandLineOption perAddress(QStringLiteral("connections-per-address"), QString(), QStringLiteral("N"));
    parser.addOptions({help, demo, serviceStopped, listen, port, data, demoPassword, demoPasswordFile, tlsCert, tlsKey,
                       build, verifyCode, requestLimit, replyLimit, requestSeconds, connections, perAddress});

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        error = unknown.isEmpty()
                    ? parser.errorText()
                    : QStringLiteral("unknown option: %1").arg(AsWritten(arguments, unknown.constFirst()));
        return false;
    }
    if (parser.isSet(demoPassword)) {
        error = QStringLiteral("--demo-password is gone: set LANLI_DEMO_PASSWORD or use --demo-password-file");
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unknown option: %1").arg(parser.positionalArguments().constFirst());
        return false;
    }

    out.help = parser.isSet(help);
    out.demo = parser.isSet(demo);
    out.serviceStopped = parser.isSet(serviceStopped);
    if (parser.isSet(listen))
        out.listen = parser.value(listen);
    if (parser.isSet(port)) {
        bool ok = false;
        const int value = parser.value(port).toInt(&ok);
        if (!ok || value < 0 || value > 65535) {
            error = QStringLiteral("bad port: %1").arg(parser.value(port));
            return false;
        }
        out.port = value;
    }
    out.dataDir = parser.value(data);
    if (parser.isSet(demoPasswordFile)) {
        QFile file(parser.value(demoPasswordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        // The first line; a trailing line break is no part of the password.
        out.demoPassword = QString::fromUtf8(file.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    }
    out.tlsCert = parser.value(tlsCert);
    out.tlsKey = parser.value(tlsKey);
    if (parser.isSet(build)) {
        bool ok = false;
        const qint64 value = parser.value(build).toLongLong(&ok);
        if (!ok || value < 0) {
            error = QStringLiteral("bad build number: %1").arg(parser.value(build));
            return false;
        }
        out.build = value;
    }
    for (const auto &[option, field] : {std::pair{&requestLimit, &out.requestLimit}, std::pair{&replyLimit, &out.replyLimit}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const qint64 value = parser.value(*option).toLongLong(&ok);
        if (!ok || value < 1024) {
            error = QStringLiteral("bad %1: %2").arg(option->names().constFirst(), parser.value(*option));
            return false;
        }
        *field = value;
    }
    for (const auto &[option, field] : {std::pair{&requestSeconds, &out.requestSeconds}, std::pair{&connections, &out.connections},
                                        std::pair{&perAddress, &out.connectionsPerAddress}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const int value = parser.value(*option).toInt(&ok);
        if (!ok || value < 1) {
            error = QStringLiteral("bad %1: %2").arg(option->names().constFirst(), parser.value(*option));
            return false;
        }
        *field = value;
    }
    if (parser.isSet(verifyCode))
        out.verifyCode = parser.value(verifyCode);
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
        "                    [--verify-code CODE] [--request-limit BYTES] [--reply-limit BYTES]\n"
        "                    [--request-seconds N] [--connections N] [--connections-per-address N] [--help]\n"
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
        "  --verify-code CODE   verification code clients must send (\"\" clears it)\n"
        "  --request-limit BYTES\n"
        "                       largest request body (default 16 MB)\n"
        "  --reply-limit BYTES  largest reply, also of rows prepared for a client (default 64 MB)\n"
        "  --request-seconds N  time for a request to arrive whole (default 30)\n"
        "  --connections N      open connections at once (default 16384)\n"
        "  --connections-per-address N\n"
        "                       open connections of one client address (default 256; behind a\n"
        "                       proxy every client has its address: raise it to --connections)\n")
        .arg(defaultDataDir());
}

QString ServerOptions::defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/lanli-server");
}
