/*
 * Runs the server binary as a child process and learns its port from what it prints. A start
 * builds the command line and environment, then reads standard output until the listening line
 * appears, or throws. The port and the seeded mark outlive the process, and the data folder
 * belongs to the harness, so a later start finds the same data and asks for the same port.
 * Stopping and killing both wait for the process and drop it, after which it counts as not
 * running.
 */
#include "ServerHarness.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <stdexcept>

ServerHarness::ServerHarness() : ServerHarness(Options{}) {}

ServerHarness::ServerHarness(Options options)
    : m_options(std::move(options)), m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary data folder");
}

ServerHarness::~ServerHarness() { stop(); }

QString ServerHarness::serverBinary()
{
    // The environment variable wins over the path built in at compile time.
    const QString fromEnv = qEnvironmentVariable("LANLI_SERVER_BIN");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(LANLI_SERVER_BIN_PATH);
}

QString ServerHarness::dataDir() const { return m_dir->path(); }

QByteArray ServerHarness::readStandardError()
{
    if (!m_process)
        return {};
    // QProcess takes in pipe data while it waits or an event loop runs; the short wait gives it
    // that chance in a test without a loop.
    m_process->waitForReadyRead(10);
    return m_process->readAllStandardError();
}

qint64 ServerHarness::pid() const { return running() ? m_process->processId() : 0; }

bool ServerHarness::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void ServerHarness::start()
{
    if (running())
        return;
    // The port is 0 on the first start, which leaves the choice to the system. Once the server has
    // reported, say, 40123, the next start passes 40123.
    QStringList args{QStringLiteral("--listen"), host(), QStringLiteral("--port"), QString::number(m_port),
                     QStringLiteral("--data"), dataDir()};
    // Seeding is asked for until a start has succeeded; after that the folder already holds the
    // demo data.
    if (m_options.demo && !m_seeded)
        args << QStringLiteral("--demo");
    args << m_options.extraArgs;

    m_process = std::make_unique<QProcess>();
    // The password goes by the environment: a command line is public.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANLI_DEMO_PASSWORD"), m_options.demoPassword);
    m_process->setProcessEnvironment(env);
    // Kept apart so that the listening line is looked for in standard output alone and the log
    // stays for readStandardError().
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(serverBinary(), args);
    // The waits here are ceilings for a loaded machine: each ends as soon as
    // the server has done what is waited for.
    if (!m_process->waitForStarted(30000))
        throw std::runtime_error("lanli-server did not start: " + m_process->errorString().toStdString());

    // The server prints "listening on <host>:<port>" once its socket is bound.
    static const QRegularExpression ready(QStringLiteral("listening on [^:\\s]+:(\\d+)"));
    QByteArray seen;
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        // A wait that merely times out goes round again; one that fails because the process has
        // ended leaves the loop at once instead of sitting out the deadline.
        if (!m_process->waitForReadyRead(200) && m_process->state() != QProcess::Running)
            break;
        seen += m_process->readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            m_seeded = true;
            return;
        }
    }
    // The log is read before the process is killed, so that the exception can carry it along with
    // the output seen. The ended process object stays in place, and a new start replaces it.
    const QByteArray err = m_process->readAllStandardError();
    m_process->kill();
    m_process->waitForFinished(30000);
    throw std::runtime_error("lanli-server did not report its port: " + seen.toStdString() + err.toStdString());
}

void ServerHarness::stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        // A polite request first, so the server can shut down in order; it is killed only if it is
        // still there after 30 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished(30000);
        }
    }
    m_process.reset();
}

void ServerHarness::kill()
{
    if (!m_process)
        return;
    // No terminate first: the server gets no chance to finish anything, which is what separates
    // this from stop().
    m_process->kill();
    m_process->waitForFinished(30000);
    m_process.reset();
}

void ServerHarness::restart()
{
    stop();
    start();
}
