#include "ServerMethods.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "BillWriter.h"
#include "DataReader.h"
#include "DataWriter.h"
#include "GuardedWrite.h"
#include "MethodError.h"
#include "MethodParams.h"
#include "PaymentReminders.h"
#include "RetryLater.h"
#include "ServerOptions.h"
#include "SqlGuard.h"
#include "SqliteDb.h"
#include "StaffInfo.h"
#include "StaffPasswords.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <optional>
#include <thread>

namespace {

const QString kLoginFirst = QStringLiteral("请先登录！");

// Guessing a staff member's password from one address: a few tries, then a
// lock that doubles up to a quarter of an hour.
const LoginThrottle::Policy kStaffAtAddress{5, std::chrono::seconds(30), std::chrono::minutes(15), false};
// An office shares one address (its router's): past more room than a staff
// member has, the address's attempts on each staff member take turns two
// seconds apart instead of being locked, so a client guessing many staff
// members is slowed but never shuts the office out, nor delays a colleague
// whose name he does not guess.
const LoginThrottle::Policy kAddress{20, std::chrono::seconds(2), std::chrono::seconds(2), true};
// Guessing one staff member's password from many addresses: past the free
// failures the attempts wait for turns two seconds apart, but nobody is
// locked out, so the last administrator always gets in.
const LoginThrottle::Policy kStaffAnywhere{10, std::chrono::seconds(2), std::chrono::seconds(2), true};
// The server's verification code, per address.
const LoginThrottle::Policy kVerifyCode{10, std::chrono::seconds(30), std::chrono::minutes(15), false};

// An admitted login attempt until its outcome is known; one that ends with
// none (an error on the way) is not counted as a failure.
class PendingAttempt
{
public:
    PendingAttempt(LoginThrottle &throttle, const QVector<LoginThrottle::Key> &keys,
                   std::optional<LoginThrottle::Clock::time_point> checkAdmitted = {})
        : m_throttle(throttle), m_keys(keys), m_checkAdmitted(checkAdmitted)
    {
    }
    ~PendingAttempt() { end(LoginThrottle::Result::Unchecked); }
    PendingAttempt(const PendingAttempt &) = delete;
    PendingAttempt &operator=(const PendingAttempt &) = delete;

    void end(LoginThrottle::Result result)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_throttle.finish(m_keys, result, m_checkAdmitted);
    }

private:
    LoginThrottle &m_throttle;
    const QVector<LoginThrottle::Key> &m_keys;
    std::optional<LoginThrottle::Clock::time_point> m_checkAdmitted;
    bool m_ended = false;
};

// The keys a password check of staffId is counted under: the login's and
// the password change's alike, so neither gives a guesser more tries.
QVector<LoginThrottle::Key> passwordKeys(int accountSetId, int staffId, const QString &peer)
{
    const QString staffKey = QStringLiteral("login/%1/%2").arg(accountSetId).arg(staffId);
    QVector<LoginThrottle::Key> keys{{staffKey + QLatin1Char('/') + peer, kStaffAtAddress, {}}, {staffKey, kStaffAnywhere, {}}};
    if (!peer.isEmpty())
        keys.append({QStringLiteral("address/") + peer, kAddress, QStringLiteral("turns/") + peer + QLatin1Char('/') + staffKey});
    return keys;
}

const QString kTooManyAttempts = QStringLiteral("登录尝试过多，请稍后再试！");
QString tooManyFailures(std::chrono::seconds lockedFor)
{
    return QStringLiteral("密码错误次数过多，请%1秒后再试！").arg(lockedFor.count());
}

QString textParam(const MethodArgs &params, int index) { return methodparams::text(params, index); }
int intParam(const MethodArgs &params, int index) { return methodparams::integer(params, index); }
QStringList textsParam(const MethodArgs &params, int index) { return methodparams::texts(params, index); }
QJsonArray texts(const QStringList &list) { return methodparams::reply(list); }

} // namespace

ServerMethods::ServerMethods(const ServerOptions &options, SystemDb &system, QString dataDir)
    : m_options(options)
    , m_system(system)
    , m_dataDir(std::move(dataDir))
    , m_logins({5, std::chrono::seconds(30), std::chrono::minutes(15)}, StaffPasswords::hashesAtOnce())
{
    add(QStringLiteral("EchoString"), Access::Anyone, &ServerMethods::echoString);
    add(QStringLiteral("XT_CheckSrvState"), Access::Anyone, &ServerMethods::checkServerState);
    addTable(QStringLiteral("XT_GetAccout"), Access::Verified, &ServerMethods::getAccountSets);
    add(QStringLiteral("XT_LoginAccout"), Access::Verified, &ServerMethods::loginAccountSet);
    add(QStringLiteral("XT_LoginUser"), Access::Verified, &ServerMethods::loginUser);
    addTable(QStringLiteral("AA_GetDataSet"), Access::Verified, &ServerMethods::getDataSet);   // staff list before login
    add(QStringLiteral("AA_GetRowsPages"), Access::Operator, &ServerMethods::getRowsPages);
    add(QStringLiteral("AA_GetPackData"), Access::Operator, &ServerMethods::getPackData);
    addTable(QStringLiteral("AS_GetRecords"), Access::Operator, &ServerMethods::getRecords);
    add(QStringLiteral("AA_Insert1"), Access::Operator, &ServerMethods::insert1);
    add(QStringLiteral("AA_Update1"), Access::Operator, &ServerMethods::update1);
    add(QStringLiteral("AA_Delete1"), Access::Operator, &ServerMethods::delete1);
    add(QStringLiteral("XT_LoginPWD"), Access::Operator, &ServerMethods::changePassword);
    add(QStringLiteral("XT_GetUserInfo"), Access::Operator, &ServerMethods::getUserInfo);
    add(QStringLiteral("XT_Warndata"), Access::Operator, &ServerMethods::warnData);
    addBillMethods();
    addBaseDataMethods();
}

ServerMethods::~ServerMethods()
{
    // The refusals still only counted go into the log before the server ends.
    try {
        writeDueRefusals(true);
    } catch (...) {
    }
}

void ServerMethods::add(const QString &name, Access access, QJsonValue (ServerMethods::*handler)(Call &))
{
    m_methods.insert(name, Method{access, [this, handler](Call &c) { return Answer{(this->*handler)(c), {}}; }});
}

void ServerMethods::addTable(const QString &name, Access access, QByteArray (ServerMethods::*handler)(Call &))
{
    m_methods.insert(name, Method{access, [this, handler](Call &c) { return Answer{{}, (this->*handler)(c)}; }});
}

bool ServerMethods::has(const QString &method) const { return m_methods.contains(method); }

AccountDb &ServerMethods::accountDb(int sysinfoid)
{
    std::lock_guard guard(m_accountsLock);
    auto it = m_accounts.find(sysinfoid);
    if (it == m_accounts.end())
        it = m_accounts.emplace(sysinfoid, std::make_unique<AccountDb>(m_dataDir + QLatin1Char('/') + AccountDb::fileName(sysinfoid))).first;
    return *it->second;
}

AccountDb &ServerMethods::currentDb(const Call &call)
{
    if (call.state.accountSetId <= 0 || !m_system.accountSet(call.state.accountSetId))
        throw MethodError(QStringLiteral("请先选择帐套！"));
    return accountDb(call.state.accountSetId);
}

QJsonValue ServerMethods::call(const QString &userName, const QString &method, const QJsonArray &params)
{
    const MethodArgs args = MethodArgs::of(params);
    Answer a;
    for (;;) {
        try {
            a = answer(userName, method, args);
            break;
        } catch (const RetryLater &later) {
            std::this_thread::sleep_until(later.until);
        }
    }
    if (a.tableJson.isEmpty())
        return a.value;
    return QJsonDocument::fromJson(a.tableJson).object();
}

ServerMethods::Answer ServerMethods::answer(const QString &userName, const QString &method, const MethodArgs &params,
                                            const QString &peer)
{
    const auto it = m_methods.constFind(method);
    if (it == m_methods.constEnd())
        throw MethodError(QStringLiteral("%1 method not found in the server method list").arg(method));
    // The methods that change nothing in an account set; every other one
    // waits for the write before it.
    static const QSet<QString> reads{
        QStringLiteral("EchoString"),     QStringLiteral("XT_CheckSrvState"), QStringLiteral("XT_GetAccout"),
        QStringLiteral("XT_LoginAccout"), QStringLiteral("XT_LoginUser"),     QStringLiteral("AA_GetDataSet"),
        QStringLiteral("AA_GetRowsPages"), QStringLiteral("AA_GetPackData"),  QStringLiteral("AS_GetRecords"),
        QStringLiteral("XT_GetUserInfo"), QStringLiteral("XT_Warndata"),      QStringLiteral("RE_AllReport"),
        // Waits for its turn and hashes before it writes; takes the write's
        // turn itself for the write alone.
        QStringLiteral("XT_LoginPWD"),
        // Makes its save ready beside the others and takes the account
        // set's write turn for its transaction alone (BillWriter).
        QStringLiteral("AA_EditBill")};
    std::unique_lock writing(m_writeLock, std::defer_lock);
    if (!reads.contains(method))
        writing.lock();
    // Ended before the next write may start: nothing the request leaves
    // open on this thread's connections outlives it. A write that may have
    // changed staff members has their idle minutes read again.
    struct Settle {
        ServerMethods *self;
        bool staffWrite;
        ~Settle()
        {
            if (staffWrite)
                self->forgetIdleMinutes();
            self->settleConnections();
        }
    } settle{this, writing.owns_lock() && params.namesStaffTable()};   // may have changed staff members
    // The budget starts once the request's turn has come, not while it waits.
    SqlGuard::RequestBudget budget;
    try {
        SystemDb::ClientState state = m_system.client(userName);
        if (it->access != Access::Anyone && !state.verified && m_system.verifyCodeRequired())
            throw MethodError(QStringLiteral("验证码不正确，请重新连接服务器！"));
        if (state.staffId > 0)
            keepLogin(userName, state);
        if (it->access == Access::Operator && state.staffId <= 0)
            throw MethodError(kLoginFirst);
        Call c{userName, params, state, peer};
        return it->handler(c);
    } catch (const SqliteError &e) {
        throw MethodError(e.message());
    }
}

void ServerMethods::settleConnections()
{
    std::lock_guard guard(m_accountsLock);
    for (auto &account : m_accounts)
        account.second->settleThread();
}

void ServerMethods::keepLogin(const QString &userName, SystemDb::ClientState &state)
{
    // A login lasts while its client calls (the heartbeat does every half
    // minute); left unused for 20 minutes, or the operator's idle minutes
    // when longer, it ends, also across a restart of the server.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 idle = state.accountSetId > 0 && m_system.accountSet(state.accountSetId)
                            ? idleMinutes(state.accountSetId, state.staffId)
                            : 0;
    // Idle minutes beyond what can be set (stored before they were bounded)
    // do not keep a login alive for ever.
    const qint64 limit = qBound<qint64>(20, idle, qint64(kMostIdleMinutes)) * 60;
    if (state.lastSeen <= 0 || now - state.lastSeen > limit) {
        state.staffId = 0;
        m_system.setClient(userName, state);
        return;
    }
    m_system.touchClient(userName);
}

qint64 ServerMethods::idleMinutes(int accountSetId, int staffId)
{
    quint64 generation = 0;
    {
        std::lock_guard guard(m_idleLock);
        const auto set = m_idleMinutes.constFind(accountSetId);
        if (set != m_idleMinutes.constEnd())
            return set->value(staffId, 0);
        generation = m_idleGeneration;
    }
    // Read on the reading connection: a call's bookkeeping never waits for
    // a write, nor holds the writing connection.
    AccountDb &db = accountDb(accountSetId);
    QHash<int, qint64> staff;
    {
        const auto reading = db.reading();
        SqliteStatement st = db.reader().prepare(QStringLiteral("select staffid, ifnull(idlemin, 0) from aa_staff"));
        while (st.step())
            staff.insert(int(st.integer(0)), st.integer(1));
    }
    std::lock_guard guard(m_idleLock);
    // Read before a staff write that has ended since: the next call reads again.
    if (generation == m_idleGeneration)
        m_idleMinutes.insert(accountSetId, staff);
    return staff.value(staffId, 0);
}

void ServerMethods::noteIdleMinutes(int accountSetId, int staffId, qint64 minutes, quint64 seenAt)
{
    std::lock_guard guard(m_idleLock);
    const auto set = m_idleMinutes.find(accountSetId);
    if (set != m_idleMinutes.end() && seenAt == m_idleGeneration)
        set->insert(staffId, minutes);
}

void ServerMethods::forgetIdleMinutes()
{
    std::lock_guard guard(m_idleLock);
    ++m_idleGeneration;
    m_idleMinutes.clear();
}

LoginThrottle::Admission ServerMethods::admitAttempt(const QString &holder, const QVector<LoginThrottle::Key> &keys, bool check)
{
    const LoginThrottle::Admission admission = m_logins.admit(holder + QLatin1Char('|') + keys.front().name, keys, check);
    if (admission.outcome == LoginThrottle::Outcome::Wait)
        throw RetryLater{admission.comeBack};
    return admission;
}

QJsonValue ServerMethods::echoString(Call &call) { return textParam(call.params, 0); }

QJsonValue ServerMethods::checkServerState(Call &call)
{
    // The code is guessed like a password: counted per address before it is
    // compared, and while the address is locked it is not compared at all.
    bool accepted = false;
    const QString code = textParam(call.params, 0);
    if (call.peer.isEmpty() || !m_system.verifyCodeRequired()) {
        accepted = m_system.verifyCodeMatches(code);
    } else {
        const QVector<LoginThrottle::Key> keys{{QStringLiteral("code/") + call.peer, kVerifyCode, {}}};
        if (admitAttempt(call.userName, keys, false).outcome != LoginThrottle::Outcome::Admitted)
            return QJsonArray{m_options.serviceStopped ? QStringLiteral("0") : QStringLiteral("1"), QStringLiteral("0"),
                              QString::number(m_system.build())};
        PendingAttempt attempt(m_logins, keys);
        accepted = m_system.verifyCodeMatches(code);
        attempt.end(accepted ? LoginThrottle::Result::Succeeded : LoginThrottle::Result::Failed);
    }
    if (accepted != call.state.verified) {
        call.state.verified = accepted;
        m_system.setClient(call.userName, call.state);
    }
    return QJsonArray{m_options.serviceStopped ? QStringLiteral("0") : QStringLiteral("1"),
                      accepted ? QStringLiteral("1") : QStringLiteral("0"), QString::number(m_system.build())};
}

QByteArray ServerMethods::getAccountSets(Call &)
{
    rpc::DataSet out;
    out.appendColumn({QStringLiteral("accountname"), rpc::ftWideString, 0, 0, 100, 100, true, false});
    out.appendColumn({QStringLiteral("sysinfoid"), rpc::ftInt32, 0, 0, 4, 10, false, false});
    for (const auto &a : m_system.accountSets())
        out.appendRow({a.accountname, qlonglong(a.sysinfoid)});
    return rpc::encodeTableJson(out);
}

QJsonValue ServerMethods::loginAccountSet(Call &call)
{
    const int id = intParam(call.params, 0);
    if (!m_system.accountSet(id))
        return QJsonArray{QStringLiteral("帐套不存在！")};
    if (call.state.accountSetId != id) {
        // Operators belong to their account set: another set means a new login.
        call.state.accountSetId = id;
        call.state.staffId = 0;
        m_system.setClient(call.userName, call.state);
    }
    accountDb(id);
    return QJsonArray{QString()};
}

QJsonValue ServerMethods::loginUser(Call &call)
{
    const QStringList r = textsParam(call.params, 0);
    if (r.size() < 5)
        throw MethodError(QStringLiteral("参数不完整！"));
    const QString action = r[0].trimmed();
    auto refuse = [](int code, const QString &message) {
        return texts({QString::number(code), message, QString(), QString(), QStringLiteral("0"), QString()});
    };

    if (action == QLatin1String("-1")) {
        call.state.staffId = 0;
        m_system.setClient(call.userName, call.state);
        return refuse(0, QString());
    }

    bool ok = false;
    int accountSetId = r[4].trimmed().toInt(&ok);
    if (!ok || accountSetId <= 0)
        accountSetId = call.state.accountSetId;
    if (accountSetId <= 0 || !m_system.accountSet(accountSetId))
        return refuse(3, QStringLiteral("帐套不存在！"));

    int staffId = r[2].trimmed().toInt(&ok);
    if (action == QLatin1String("3")) {
        // Unlocking is a password check of the operator already logged in.
        if (call.state.staffId <= 0 || call.state.accountSetId != accountSetId)
            return refuse(3, kLoginFirst);
        staffId = call.state.staffId;
    } else if (action != QLatin1String("1") && action != QLatin1String("2")) {
        return refuse(3, QStringLiteral("登录方式不正确！"));
    } else if (!ok || staffId <= 0) {
        return refuse(3, QStringLiteral("操作员不存在！"));
    }

    AccountDb &db = accountDb(accountSetId);
    writeDueRefusals();
    // Read and let go at once: a statement left open keeps its read
    // transaction, and the log line written later would then fail as soon
    // as anyone else had written meanwhile.
    QString role, idle, department;
    bool mayLogIn = false;
    quint64 idleSeenAt = 0;
    {
        std::lock_guard guard(m_idleLock);
        idleSeenAt = m_idleGeneration;
    }
    {
        SqliteStatement st = db.writer().prepare(
            QStringLiteral("select type, idlemin, departmentname, loginflag from aa_staff where staffid = ?"));
        st.bind(1, staffId);
        if (!st.step())
            return refuse(3, QStringLiteral("操作员不存在！"));
        role = st.text(0);
        idle = QString::number(st.isNull(1) ? 0 : qBound<qint64>(0, st.integer(1), qint64(kMostIdleMinutes)));
        department = st.text(2);
        mayLogIn = st.integer(3) != 0;
    }
    if (!mayLogIn) {
        logRefusal(accountSetId, staffId, call.peer, QStringLiteral("登录被拒绝：该操作员不允许登录！"));
        return refuse(3, QStringLiteral("该操作员不允许登录！"));
    }

    // Guessing is counted per staff member at an address and per address,
    // each attempt before its password is checked; a staff member from
    // anywhere, and an address as a whole, take turns some seconds apart
    // past a number of failures, so nobody can lock the rightful owner out
    // from elsewhere, nor an office out from behind its own router.
    const QVector<LoginThrottle::Key> keys = passwordKeys(accountSetId, staffId, call.peer);
    const LoginThrottle::Admission admission = admitAttempt(call.userName, keys, true);
    if (admission.outcome == LoginThrottle::Outcome::Busy) {
        logRefusal(accountSetId, staffId, call.peer, QStringLiteral("登录被拒绝：同时登录的尝试过多！"));
        return refuse(3, kTooManyAttempts);
    }
    if (admission.outcome == LoginThrottle::Outcome::Locked) {
        logRefusal(accountSetId, staffId, call.peer, QStringLiteral("登录被拒绝：密码错误次数过多！"));
        return refuse(3, tooManyFailures(admission.lockedFor));
    }
    PendingAttempt attempt(m_logins, keys, admission.admitted);
    if (!StaffPasswords::verify(db.writer(), staffId, r[3])) {
        attempt.end(LoginThrottle::Result::Failed);
        logRefusal(accountSetId, staffId, call.peer, QStringLiteral("登录被拒绝：密码错误！"));
        return refuse(2, QStringLiteral("密码错误！"));
    }
    attempt.end(LoginThrottle::Result::Succeeded);
    noteIdleMinutes(accountSetId, staffId, idle.toLongLong(), idleSeenAt);

    QStringList rights;
    {
        SqliteStatement rs = db.writer().prepare(
            QStringLiteral("select tablecode from xt_authoritydetail where staffid = ? order by tablecode"));
        rs.bind(1, staffId);
        while (rs.step())
            rights << rs.text(0);
    }

    // The login and its log line stand or fall together: a login the client
    // is told failed leaves no live session behind.
    const SystemDb::ClientState before = call.state;
    call.state.accountSetId = accountSetId;
    call.state.staffId = staffId;
    m_system.setClient(call.userName, call.state);
    try {
        writeLoginLine(accountSetId, staffId, action == QLatin1String("3") ? QStringLiteral("解除锁定") : QStringLiteral("登录系统"));
    } catch (...) {
        call.state = before;
        m_system.setClient(call.userName, before);
        throw;
    }
    return texts({QStringLiteral("0"), QString(), role, rights.join(QLatin1Char(',')), idle, department});
}

void ServerMethods::writeLoginLine(int accountSetId, int staffId, const QString &text)
{
    // Written in turn with the other writes rather than beside them.
    std::lock_guard writing(m_writeLock);
    logLogin(accountDb(accountSetId), staffId, text);
}

void ServerMethods::logRefusal(int accountSetId, int staffId, const QString &peer, const QString &reason)
{
    writeRefusalLines(m_refusals.refused(accountSetId, staffId, peer, reason));
}

void ServerMethods::writeDueRefusals(bool all) { writeRefusalLines(m_refusals.due(LoginRefusals::Clock::now(), all)); }

void ServerMethods::writeRefusalLines(const QVector<LoginRefusals::Line> &lines)
{
    for (const LoginRefusals::Line &line : lines) {
        // A refusal stays a refusal whether or not its line could be written.
        try {
            if (m_system.accountSet(line.accountSetId))
                writeLoginLine(line.accountSetId, line.staffId, line.text);
        } catch (const SqliteError &) {
        }
    }
}

QByteArray ServerMethods::getDataSet(Call &call)
{
    const DataReader::Request request = DataReader::Request::fromTexts(textsParam(call.params, 0));
    DataReader reader(currentDb(call));
    if (call.state.staffId <= 0) {
        // The login window lists who may log in before anyone has.
        if (DataReader::checkedFrom(request.from).section(QLatin1Char(' '), 0, 0).compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) != 0)
            throw MethodError(kLoginFirst);
        reader.limitReads(QStringLiteral("aa_staff"),
                          {QStringLiteral("staffid"), QStringLiteral("name"), QStringLiteral("tablecode"),
                           QStringLiteral("loginflag"), QStringLiteral("loginflag_mobile")});
    } else {
        reader.limitTo(readScope(call));
    }
    return reader.readJson(request).json;
}

QJsonValue ServerMethods::getRowsPages(Call &call)
{
    DataReader::Request request = DataReader::Request::fromTexts(textsParam(call.params, 0));
    DataReader reader(currentDb(call));
    reader.limitTo(readScope(call));
    const DataReader::Counts c = reader.counts(request);
    return texts({QString::number(c.pages), QString::number(c.records)});
}

QJsonValue ServerMethods::getPackData(Call &call)
{
    DataReader::Request request = DataReader::Request::fromTexts(textsParam(call.params, 0));
    DataReader reader(currentDb(call));
    reader.limitTo(readScope(call));
    DataReader::Table rows;
    try {
        rows = reader.readJson(request);
    } catch (const MethodError &) {
        // The rows of the request before are not this one's.
        m_system.setPreparedRows(call.userName, QByteArray());
        throw;
    }
    m_system.setPreparedRows(call.userName, rows.json);
    return texts({QString(), QString::number(rows.rows)});
}

QByteArray ServerMethods::getRecords(Call &call)
{
    QString provider;
    if (call.params.size() > 0 && call.params.at(0).kind == MethodArgs::Kind::Array) {
        // An array's first element counts only as a text.
        const MethodArgs::Arg &first = call.params.at(0);
        if (!first.kinds.empty() && first.kinds.front() == MethodArgs::Kind::Text)
            provider = first.texts.front();
    } else {
        provider = textParam(call.params, 0);
    }
    if (provider != QLatin1String("MyDSP"))
        throw MethodError(QStringLiteral("Provider not found: %1").arg(provider));
    const QByteArray rows = m_system.preparedRows(call.userName);
    return rows.isEmpty() ? rpc::encodeTableJson(rpc::DataSet()) : rows;
}

ReadScope ServerMethods::readScope(const Call &call)
{
    return ReadScope::of(currentDb(call).writer(), currentOperator(call));
}

QJsonValue ServerMethods::changePassword(Call &call)
{
    const QStringList r = textsParam(call.params, 0);
    if (r.size() < 5)
        throw MethodError(QStringLiteral("参数不完整！"));
    const QString action = r[0].trimmed();
    bool ok = false;
    const int target = r[4].trimmed().toInt(&ok);
    AccountDb &db = currentDb(call);
    // Who asks is the operator this client logged in, whatever the request names.
    const int self = call.state.staffId;
    if (!ok || target <= 0 || db.writer().scalar(QStringLiteral("select count(*) from aa_staff where staffid = ?"), {target}).toLongLong() == 0)
        return texts({QStringLiteral("员工不存在！")});
    // The request names its sender too; one that is not the session's is a
    // forged or stale request.
    const StaffInfo op = currentOperator(call);
    const bool senderIsSession = r[3].trimmed() == QString::number(self) && r.value(5).trimmed() == op.name.trimmed();
    const QString forged = QStringLiteral("操作被阻止！\r\n原因：请求中的操作员不是登录的操作员！");

    if (action == QLatin1String("2") || action == QLatin1String("0")) {
        const bool reset = action == QLatin1String("0");
        if (target != self)
            return texts({reset ? QStringLiteral("只能重置自己的密码！") : QStringLiteral("只能修改自己的密码！")});
        if (!senderIsSession)
            return texts({forged});
        // Both need the password being replaced: a workstation someone left
        // logged in must not be enough to take over or clear the account.
        // Its guesses count as wrong logins do, under the same keys.
        const QVector<LoginThrottle::Key> keys = passwordKeys(call.state.accountSetId, self, call.peer);
        const LoginThrottle::Admission admission = admitAttempt(call.userName, keys, true);
        if (admission.outcome == LoginThrottle::Outcome::Busy)
            return texts({kTooManyAttempts});
        if (admission.outcome == LoginThrottle::Outcome::Locked)
            return texts({tooManyFailures(admission.lockedFor)});
        PendingAttempt attempt(m_logins, keys, admission.admitted);
        if (!StaffPasswords::verify(db.writer(), self, r[1])) {
            attempt.end(LoginThrottle::Result::Failed);
            return texts({QStringLiteral("原密码错误！")});
        }
        attempt.end(LoginThrottle::Result::Succeeded);
        storePassword(db, self, reset ? QString() : r[2]);
        return texts({QString()});
    }
    if (action == QLatin1String("1")) {
        if (!senderIsSession)
            return texts({forged});
        const QString role = db.writer().scalar(QStringLiteral("select type from aa_staff where staffid = ?"), {self}).toString();
        if (!role.contains(QStringLiteral("管理员")))
            return texts({QStringLiteral("操作被阻止！您没有此项权限！")});
        storePassword(db, target, QString());
        return texts({QString()});
    }
    return texts({QStringLiteral("操作方式不正确！")});
}

void ServerMethods::storePassword(AccountDb &db, int staffId, const QString &password)
{
    const QString hash = StaffPasswords::hash(password);
    std::lock_guard writing(m_writeLock);
    GuardedWrite::alone(db.writer(), [&] { StaffPasswords::store(db.writer(), staffId, hash); });
}

QJsonValue ServerMethods::getUserInfo(Call &call)
{
    const auto set = m_system.accountSet(call.state.accountSetId);
    return texts({set ? set->accountname : QString()});
}

QJsonValue ServerMethods::warnData(Call &call)
{
    return texts({QString::number(PaymentReminders::dueCount(currentDb(call)))});
}
