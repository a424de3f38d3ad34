/*
 * Hands whole command lines to the parser and checks what it leaves in the options struct or in
 * the error text. Args builds each list as a process would receive it, and ServerOptions::parse
 * fills one struct and one error string per call. The accepted lines come first: all values given,
 * then none, then the two spellings of help. The refused lines follow as a table of arguments and
 * the reason each must give. No server is started here.
 */
#include "ServerOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program name goes first because parse does not take the first entry for an option: a stray
// word after it is refused below.
QStringList Args(std::initializer_list<const char *> args)
{
    QStringList list{QStringLiteral("lanli-server")};
    for (const char *arg : args)
        list << QString::fromUtf8(arg);
    return list;
}

TEST(ServerOptions, EveryOptionSetsItsField)
{
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("pw"));
    {
        // The inner scope closes the file, so its text is written out before parse reads it.
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The expected password is just geheim: the line ending, CR included, and everything after
        // the first line must be dropped.
        f.write("geheim\r\nsecond line\n");
    }
    ServerOptions o;
    QString error;
    QStringList args =
        Args({"--listen", "0.0.0.0", "--port", "0", "--data", "/srv/lanli", "--demo", "--tls-cert", "c.pem",
              "--tls-key", "k.pem", "--build", "2020010101", "--service-stopped", "--verify-code", "",
              "--request-limit", "1048576", "--reply-limit", "2048", "--request-seconds", "3"});
    args << QStringLiteral("--demo-password-file") << passwordFile;
    ASSERT_TRUE(ServerOptions::parse(args, o, error)) << error.toStdString();
    EXPECT_EQ(o.listen, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.dataDir, QStringLiteral("/srv/lanli"));
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.demoPassword, QStringLiteral("geheim"));
    EXPECT_EQ(o.tlsCert, QStringLiteral("c.pem"));
    EXPECT_EQ(o.tlsKey, QStringLiteral("k.pem"));
    EXPECT_EQ(o.build, std::optional<qint64>(2020010101));
    EXPECT_TRUE(o.serviceStopped);
    // An empty code that was given differs from no code at all, so presence is asserted before the
    // optional is dereferenced.
    ASSERT_TRUE(o.verifyCode.has_value());
    EXPECT_EQ(*o.verifyCode, QString());
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.requestLimit, std::optional<qint64>(1048576));
    EXPECT_EQ(o.replyLimit, std::optional<qint64>(2048));
    EXPECT_EQ(o.requestSeconds, std::optional<int>(3));

    // Nothing given: the defaults, the demo password from the environment.
    qputenv("LANLI_DEMO_PASSWORD", "from-env");
    // The struct still holds the values of the first parse, so this also requires parse to reset
    // what is not given: port has to go from 0 back to 8026.
    ASSERT_TRUE(ServerOptions::parse(Args({}), o, error));
    qunsetenv("LANLI_DEMO_PASSWORD");
    EXPECT_EQ(o.listen, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(o.port, 8026);
    EXPECT_EQ(o.dataDir, QString());
    EXPECT_EQ(o.demoPassword, QStringLiteral("from-env"));
    EXPECT_FALSE(o.demo || o.serviceStopped || o.help || o.build || o.verifyCode);
    EXPECT_FALSE(o.requestLimit || o.replyLimit || o.requestSeconds);

    for (const char *help : {"--help", "-h"}) {
        // Help counts as a good command line: parse returns true and only sets the flag.
        ASSERT_TRUE(ServerOptions::parse(Args({help}), o, error)) << help;
        EXPECT_TRUE(o.help) << help;
    }
}

TEST(ServerOptions, ABadCommandLineIsRefusedWithTheReason)
{
    // 65536 is one above the highest port and -1 one below the 0 accepted above.
    const struct {
        QStringList args;
        const char *reason;
    } cases[] = {
        {Args({"--port", "65536"}), "bad port: 65536"},
        {Args({"--port", "-1"}), "bad port: -1"},
        {Args({"--port", "http"}), "bad port: http"},
        {Args({"--build", "-5"}), "bad build number: -5"},
        {Args({"--frobnicate"}), "unknown option: --frobnicate"},
        {Args({"-x"}), "unknown option: -x"},
        {Args({"stray"}), "unknown option: stray"},
        {Args({"--demo-password", "x"}),
         "--demo-password is gone: set LANLI_DEMO_PASSWORD or use --demo-password-file"},
        {Args({"--tls-cert", "c.pem"}), "--tls-cert and --tls-key go together"},
        {Args({"--tls-key", "k.pem"}), "--tls-cert and --tls-key go together"},
        {Args({"--demo-password-file", "/nonexistent/pw"}), "cannot read /nonexistent/pw"},
        {Args({"--port"}), "port"},
        {Args({"--request-limit", "100"}), "bad request-limit: 100"},
        {Args({"--reply-limit", "lots"}), "bad reply-limit: lots"},
        {Args({"--request-seconds", "0"}), "bad request-seconds: 0"},
    };
    for (const auto &c : cases) {
        ServerOptions o;
        QString error;
        EXPECT_FALSE(ServerOptions::parse(c.args, o, error)) << c.args.join(' ').toStdString();
        // A reason need only occur within the error, so the lone --port is held to naming the
        // option and no more.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

} // namespace
