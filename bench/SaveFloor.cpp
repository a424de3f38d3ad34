/*
 * Measures the CPU time of writing a bill's rows straight through SQLite, and reads the CPU clocks
 * of the server, this thread and this process. The SaveFloor constructor copies the account
 * database and prepares its statements once; perSave() then reuses them, one transaction to a
 * save. The session's server must be running first, because its pid and data directory are read
 * here.
 */
#include "SaveFloor.h"

#include "BenchSession.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <unistd.h>

double serverCpuSeconds()
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/stat").arg(benchSession().server->pid()).toLocal8Bit().constData(), "r");
    if (!f)
        return -1;
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The fields after the command's name, which ends with the last ')':
    // state is the 3rd field, utime the 14th and stime the 15th.
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    // Skipping ") " makes fields[0] the 3rd field, so field k sits at index k - 3: utime at 11 and
    // stime at 12, which needs at least 13 entries.
    const QList<QByteArray> fields = QByteArray(p + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Both are in clock ticks: at 100 ticks a second, 150 + 50 ticks give 2.0 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

SaveFloor::SaveFloor(const QString &copy, int lines, SqliteDb::LogWrites log) : m_lines(lines)
{
    {
        sqlite3 *source = nullptr, *target = nullptr;
        sqlite3_open_v2((benchSession().server->dataDir() + QStringLiteral("/account_1.db")).toUtf8().constData(), &source,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open(copy.toUtf8().constData(), &target);
        sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
        // A step of -1 copies all remaining pages in one call, including committed pages still in
        // the source's write-ahead log, which a plain copy of the main file would lack.
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(target);
        sqlite3_close(source);
    }
    m_db = SqliteDb(copy, SqliteDb::Mode::ReadWrite, log);
    // Foreign key enforcement is set per connection, so the copy does not bring it along.
    m_db.exec(QStringLiteral("pragma journal_mode=wal; pragma foreign_keys=on; pragma synchronous=normal;"));
    // The optionals let the statements be prepared after m_db is opened; declared after it, they
    // are also destroyed before it.
    m_head.emplace(m_db.prepare(QStringLiteral(
        "insert into ss_sale (billtype, billdate, companyno, companyname, departmentname, amt1, totalamt, cnamt, billcode, "
        "billstate, printqty, smsqty, opname) values (0, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?)")));
    m_line.emplace(m_db.prepare(QStringLiteral(
        "insert into ss_saledetail (saleid, defaultname, name, lastqty, curqty, lostqty, qty, price, amt, remark, f1, j1, y1, "
        "s1, b1, q1, w1, sw1, bw1, qw1, printno) values (?, ?, ?, 0, 10, 0, 10, 1, 10, '', '0', '0', '0', '0', '0', '0', '0', "
        "'0', '0', '0', ?)")));
    m_log.emplace(m_db.prepare(QStringLiteral(
        "insert into xt_log (billid, logflag, opname, opdate, billcode, opcontent) values (?, 1, ?, ?, ?, ?)")));
    // The first save inserts the counter's row and later ones update it through the conflict
    // clause.
    m_counter.emplace(m_db.prepare(QStringLiteral(
        "insert into xt_codecounter (counter, prefix, lastno) values ('floor', 'FL', ?) "
        "on conflict(counter, prefix) do update set lastno = excluded.lastno")));
    m_readings.emplace(m_db.prepare(QStringLiteral(
        "update aa_company set s_curqty1 = ?, s_curqty2 = ?, s_curqty3 = ?, s_curqty4 = ?, s_curqty5 = ?, s_curqty6 = ? "
        "where tablecode = ?")));
}

double SaveFloor::perSave(int count)
{
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < count; ++i, ++m_next) {
        m_db.beginWrite();
        // Cycles through 200 customers: m_next 1 gives KH0002, 199 gives KH0200 and 200 gives
        // KH0001.
        const QString customer = QStringLiteral("KH%1").arg(m_next % 200 + 1, 4, 10, QLatin1Char('0'));
        const QString code = QStringLiteral("FL%1").arg(m_next);
        run(*m_head, {QStringLiteral("2024-05-06"), customer, QStringLiteral("王伟"), QStringLiteral("营业厅"), 80, 80,
                      QStringLiteral("捌拾元整"), code, QStringLiteral("admin")});
        // Read before the detail inserts, which would replace the last insert id with their own.
        const qint64 saleId = m_db.lastInsertId();
        for (int n = 1; n <= m_lines; ++n)
            run(*m_line, {saleId, QStringLiteral("水费%1").arg(n), QStringLiteral("水费%1").arg(n), n});
        run(*m_log, {saleId, QStringLiteral("admin"), QStringLiteral("2024-05-06 10:00:00"), code, QStringLiteral("新增单据")});
        run(*m_counter, {m_next});
        run(*m_readings, {10, 10, 10, 10, 10, 10, customer});
        m_db.commitWrite();
    }
    // Thread CPU time leaves out waiting on the disk but includes building the values and the
    // commit. count must be positive, as it is the divisor.
    return (threadCpuSeconds() - t0) / count;
}

void SaveFloor::run(SqliteStatement &st, const QVariantList &values)
{
    st.bindAll(values);
    st.run();
    // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps the
    // old bindings, so each call has to pass a value for every placeholder.
    sqlite3_reset(st.handle());
}
