#pragma once

#include <QString>

struct SessionState;

// The start-up steps that need no window: the session's initial values,
// the data folder, the data module, the local settings, the connection and
// the build comparison. The program entry runs them in order and shows what
// they report.
namespace startup {

// The application title; also the key of the single-instance lock.
QString ApplicationTitle();

// Exit codes of the client. A start-up that cannot go on is never 0.
enum ExitCode : int {
    kExitOk = 0,             // also: a second copy that gave way to the first
    kExitFailed = 1,         // an exception during start-up
    kExitNotConnected = 2,   // the server could not be reached or refused us
    kExitUpgradeNeeded = 3,  // the server is newer than this client
    kExitClientNewer = 4,    // this client is newer than the server
};

// The session's start values: ClientBuild 2017101601, the flags false,
// ParsedNumber 0, the change lists empty.
void InitSessionState(SessionState &session);

// Makes the data folder ready and returns it (also stored as AppDir by
// Run): copies the installation files it lacks and creates the local
// databases it lacks from their scripts. Existing files are left alone.
QString PrepareDataFolder();

enum class BuildComparison { Equal, ClientOlder, ClientNewer };
BuildComparison CompareBuilds(int clientBuild, int serverBuild);

// Where start-up ends for now, with the text to show.
struct Outcome {
    enum class Step {
        NotConnected,   // message: why the connection failed
        LoginNext,      // builds equal: the login dialog comes next
        UpgradeNext,    // client older: the upgrade comes next
        ClientNewer,    // client newer: the program ends
    };
    Step step = Step::NotConnected;
    QString message;
    int exitCode() const;
};

QString ClientNewerMessage();

// Steps after the single-instance check: SessionId, the data folder, the
// data module, Server and RemberPWD from local.db, ConnectServer and the
// build comparison. Throws on a failure the user cannot fix here (data
// folder, unreadable local database).
Outcome Run(SessionState &session);

// The build comparison of a connected session: the step after a
// successful ConnectServer (also after the server configuration connected).
Outcome AfterConnect(const SessionState &session);

} // namespace startup
