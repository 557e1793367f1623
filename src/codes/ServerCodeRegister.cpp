// The server store's register: the snapshot of a job's codes, which codes were
// printed, reserved by running jobs, printed by a job, and checked.
#include "codes/ServerCodeStore.h"

#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
#include "codes/ServerStoreSql.h"
#include "core/Secrets.h"
#include "core/SharedLibrary.h"
#include "core/Text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <set>
#include <unistd.h>

namespace mirel::codes {

using namespace serverstore;

// Adds up to `limit` of this station's records to `into`, after skipping `skip`. A negative limit
// means all records. All pages are read from one repeatable-read transaction.
void ServerCodeStore::snapshot(CodeSnapshot& into, std::int64_t skip, std::int64_t limit) const {
    if (limit == 0)
        return;
    requireOpen();
    // Page after page from one state of the database: a generation another
    // window of this station commits meanwhile is not seen.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        fail(QStringLiteral("cannot begin a transaction (%1)").arg(db.lastError().text().simplified()));
    try {
        // This must be the first statement of the transaction; PostgreSQL refuses to change the
        // isolation level once a query has run.
        run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        std::int64_t lastId = 0;
        std::int64_t taken = 0;
        // The skip-th record's ID becomes the point the pages continue after. For example, skip 10
        // reads OFFSET 9, the 10th ID. Skipping past the end yields nothing.
        std::int64_t toSkip = std::max<std::int64_t>(skip, 0);
        if (toSkip > 0) {
            ServerRows q = run(QStringLiteral("SELECT ID FROM reg WHERE station = ? ORDER BY ID LIMIT 1 OFFSET ?"),
                               {m_station, QVariant::fromValue<qlonglong>(toSkip - 1)});
            if (!q.next()) {
                db.commit();
                return;
            }
            lastId = q.value(0).toLongLong();
        }
        for (;;) {
            // Pages hold at most 4096 records. With a limit of 5000, the pages are 4096 and then
            // 904. A page shorter than asked for means the records have run out.
            const std::int64_t want = limit < 0 ? 4096 : std::min<std::int64_t>(4096, limit - taken);
            if (want <= 0)
                break;
            const std::vector<CodeRecord> page = recordsAfter(lastId, want);
            for (const CodeRecord& record : page)
                into.add(record);
            taken += static_cast<std::int64_t>(page.size());
            if (static_cast<std::int64_t>(page.size()) < want)
                break;
            lastId = page.back().id;
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

namespace {

// The codes of `count` records of a snapshot from `first` as COPY rows
// "position TAB code", records without a code left out.
std::string snapshotRows(const CodeSnapshot& codes, std::int64_t first, std::int64_t count, std::int64_t& end) {
    // `end` is clamped to the snapshot's size, and a negative `first` starts at 0. Rows keep the
    // snapshot position i as the key, so later queries can order by job position. An empty result
    // means there is nothing to send, and each caller then returns at once.
    std::string rows;
    end = std::min(codes.size(), first + count);
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
        const CodeRecord record = codes.at(i);
        if (record.key1.empty())
            continue;
        appendNumber(rows, i);
        rows += '\t';
        appendCopyField(rows, core::toUtf8(record.key1));
        rows += '\n';
    }
    return rows;
}

} // namespace

// Needs mirel_job_codes filled in the current transaction. With a holder, codes reserved by
// another holder win. Their count is returned alone, and printed codes are then not looked at.
// Otherwise the result covers codes printed before or reissued by import. count(*) OVER () gives
// the full number of matches, while only the first kImportExamples examples are read, in job
// order.
PrintedBefore ServerCodeStore::findPrinted(const QString& holder) const {
    PrintedBefore found;
    if (!holder.isEmpty()) {
        ServerRows held = run(QStringLiteral("SELECT c.code, count(*) OVER () FROM mirel_job_codes c WHERE EXISTS "
                                             "(SELECT 1 FROM reg_pending p WHERE p.code = c.code AND p.holder <> ?) "
                                             "ORDER BY c.k LIMIT ?"),
                              {holder, static_cast<int>(kImportExamples)});
        while (held.next()) {
            found.examples.push_back(ansiOf(held.value(0)));
            found.running = held.value(1).toLongLong();
        }
        if (found.running > 0)
            return found;
    }
    ServerRows q = run(
        QStringLiteral("SELECT c.code, (SELECT p.job FROM reg_printed p WHERE p.code = c.code ORDER BY p.id DESC "
                       "LIMIT 1), count(*) OVER () FROM mirel_job_codes c WHERE EXISTS (SELECT 1 FROM reg_printed p "
                       "WHERE p.code = c.code) OR EXISTS (SELECT 1 FROM reg_reissued r WHERE r.code = c.code) "
                       "ORDER BY c.k LIMIT ?"),
        {static_cast<int>(kImportExamples)});
    while (q.next()) {
        // lastJob is the newest print's job of the first example. It is empty when that code was
        // only reissued, never printed.
        if (found.examples.empty())
            found.lastJob = q.value(1).toString();
        found.examples.push_back(ansiOf(q.value(0)));
        found.codes = q.value(2).toLongLong();
    }
    return found;
}

PrintedBefore ServerCodeStore::printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const {
    PrintedBefore found;
    std::int64_t end = 0;
    const std::string rows = snapshotRows(codes, first, count, end);
    if (rows.empty())
        return found;
    requireOpen();
    // The explicit transaction keeps the ON COMMIT DROP table alive for the COPY and the query.
    // Outside a transaction, PostgreSQL would drop it as soon as it was created.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        fail(QStringLiteral("cannot begin a transaction (%1)").arg(db.lastError().text().simplified()));
    try {
        run(QStringLiteral("CREATE TEMP TABLE mirel_job_codes (k BIGINT, code TEXT) ON COMMIT DROP"));
        copyIn("COPY mirel_job_codes (k, code) FROM STDIN", rows);
        found = findPrinted({});
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return found;
}

// Reserves the job's codes for `holder`, unless another holder has reserved one of them, or one
// was printed before and evenIfPrinted is false. In both of those cases nothing is inserted, and
// the caller tells the cases apart by the fields of the result.
PrintedBefore ServerCodeStore::reserve(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                       const QString& holder, bool evenIfPrinted) {
    PrintedBefore found;
    std::int64_t end = 0;
    const std::string rows = snapshotRows(codes, first, count, end);
    if (rows.empty())
        return found;
    inTransaction([&] {
        // One job checks and reserves at a time, on every station.
        run(QStringLiteral("LOCK TABLE reg_pending IN EXCLUSIVE MODE"));
        run(QStringLiteral("CREATE TEMP TABLE mirel_job_codes (k BIGINT, code TEXT) ON COMMIT DROP"));
        copyIn("COPY mirel_job_codes (k, code) FROM STDIN", rows);
        found = findPrinted(holder);
        if (found.running > 0 || (found.codes > 0 && !evenIfPrinted))
            return false;
        // Host and process id are stored so that releaseDead on the same host can find
        // reservations whose process has gone.
        run(QStringLiteral("INSERT INTO reg_pending (code, holder, host, pid, reserved_at) SELECT code, ?, ?, ?, ? "
                           "FROM mirel_job_codes"),
            {holder, QSysInfo::machineHostName(), QVariant::fromValue<qlonglong>(::getpid()), nowText()});
        return true;
    });
    return found;
}

void ServerCodeStore::release(const QString& holder) {
    inTransaction([&] {
        run(QStringLiteral("DELETE FROM reg_pending WHERE holder = ?"), {holder});
        return true;
    });
}

// Only reservations of this host are looked at, since a pid can be checked only on its own
// machine. The holders are read in full first, and each dead one is then released in its own
// transaction.
void ServerCodeStore::releaseDead() {
    ServerRows q = run(QStringLiteral("SELECT DISTINCT holder, pid FROM reg_pending WHERE host = ?"),
                       {QSysInfo::machineHostName()});
    std::vector<std::pair<QString, std::int64_t>> holders;
    while (q.next())
        holders.emplace_back(q.value(0).toString(), q.value(1).toLongLong());
    for (const auto& [holder, pid] : holders)
        if (!detail::processRunning(pid))
            release(holder);
}

void ServerCodeStore::recordPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                    const PrintRecord& print) {
    std::int64_t end = 0;
    const std::string rows = snapshotRows(codes, first, count, end);
    if (rows.empty())
        return;
    inTransaction([&] {
        run(QStringLiteral("CREATE TEMP TABLE mirel_job_codes (k BIGINT, code TEXT) ON COMMIT DROP"));
        copyIn("COPY mirel_job_codes (k, code) FROM STDIN", rows);
        std::string blank;
        // Positions listed in print.blank mark their codes as printed blank.
        for (const std::int64_t k : print.blank) {
            appendNumber(blank, k);
            blank += '\n';
        }
        // The table is created even without blank positions, so the EXISTS below always has a
        // table to read.
        run(QStringLiteral("CREATE TEMP TABLE mirel_job_blank (k BIGINT) ON COMMIT DROP"));
        if (!blank.empty())
            copyIn("COPY mirel_job_blank (k) FROM STDIN", blank);
        run(QStringLiteral("INSERT INTO reg_printed (code, printed_at, job, output, station, copies, blank) "
                           "SELECT c.code, ?, ?, ?, ?, ?, CASE WHEN EXISTS (SELECT 1 FROM mirel_job_blank b "
                           "WHERE b.k = c.k) THEN 1 ELSE 0 END FROM mirel_job_codes c ORDER BY c.k"),
            {nowText(), print.job, print.output, m_station, std::max(print.copies, 1)});
        // The print is recorded and the job's reservation removed in the same transaction, so the
        // codes are never left both unreserved and unrecorded.
        if (!print.holder.isEmpty())
            run(QStringLiteral("DELETE FROM reg_pending WHERE holder = ?"), {print.holder});
        return true;
    });
}

// Counts only this station's prints of the job. The first and last codes are those with the lowest
// and highest print id. With no prints, the default JobPrints is returned.
JobPrints ServerCodeStore::jobPrints(const QString& job) const {
    ServerRows q =
        run(QStringLiteral("SELECT count(*), min(id), max(id) FROM reg_printed WHERE job = ? AND station = ?"),
            {job, m_station});
    JobPrints prints;
    if (!q.next() || q.value(0).toLongLong() == 0)
        return prints;
    prints.codes = q.value(0).toLongLong();
    const QVariant firstId = q.value(1), lastId = q.value(2);
    ServerRows first = run(QStringLiteral("SELECT code FROM reg_printed WHERE id = ?"), {firstId});
    if (first.next())
        prints.firstCode = ansiOf(first.value(0));
    ServerRows last = run(QStringLiteral("SELECT code FROM reg_printed WHERE id = ?"), {lastId});
    if (last.next())
        prints.lastCode = ansiOf(last.value(0));
    return prints;
}

// Only the leading digits of a job name count. For example, "0042-A" gives 42, and "ABC" gives
// NULL and is left out. With no numbered job the result is 0.
std::int64_t ServerCodeStore::highestJob() const {
    // Fifteen digits at most: no job text can make the number overflow.
    ServerRows q =
        run(QStringLiteral("SELECT coalesce(max(substring(job from '^[0-9]{1,15}')::bigint), 0) FROM reg_printed"));
    q.next();
    return q.value(0).toLongLong();
}

// Records a check when `record` is true and returns the code's history from a single answer row.
CodeHistory ServerCodeStore::verify(std::string_view code, bool record) {
    requireOpen();
    const QString text = utf8(code);
    CodeHistory history;
    // One statement, its own transaction: the check is recorded and the
    // register read at once (the inserted check is not yet visible to the
    // statement, so it is counted apart). The prints are asked for only when
    // there are any.
    ServerRows q = run(QStringLiteral("WITH checked AS (INSERT INTO reg_checked (code, checked_at, station) "
                                      "SELECT ?, ?, ? WHERE ? RETURNING 1) "
                                      "SELECT (SELECT count(*) FROM checked) + "
                                      "(SELECT count(*) FROM reg_checked WHERE code = ?), "
                                      "(SELECT count(*) FROM reg_printed WHERE code = ?), "
                                      "i.code, i.issued_at, i.origin, i.station, i.seed, i.block, i.start "
                                      "FROM (SELECT 1) AS one LEFT JOIN reg_issued i ON i.code = ? AND ") +
                           QLatin1String(kIssuedRow),
                       {text, nowText(), m_station, record, text, text, text});
    if (!q.next())
        fail(QStringLiteral("the register gave no answer for %1").arg(text));
    history.checks = q.value(0).toLongLong();
    history.printed = q.value(1).toLongLong();
    if (!q.value(2).isNull()) {
        history.issued = true;
        history.issuedAt = q.value(3).toString();
        history.origin = q.value(4).toString();
        history.station = q.value(5).toString();
        // Only generated codes have a block, so seed, block and start are filled only for them.
        if (!q.value(7).isNull()) {
            history.seed = ansiOf(q.value(6));
            history.block = q.value(7).toLongLong();
            history.start = q.value(8).toInt();
        }
    }
    if (history.printed > 0) {
        ServerRows prints =
            run(QStringLiteral("SELECT printed_at, job, output, station, copies, blank FROM reg_printed "
                               "WHERE code = ? ORDER BY id DESC LIMIT 100"),
                {text});
        while (prints.next())
            history.prints.push_back(CodePrint{prints.value(0).toString(), prints.value(1).toString(),
                                               prints.value(2).toString(), prints.value(3).toString(),
                                               prints.value(4).toInt(), prints.value(5).toInt() != 0});
    }
    if (history.checks > 0) {
        // Only checks made from the web station are listed, the newest 100. count(*) OVER () gives
        // webChecks as the full number even past that limit. It stays 0 when there are none.
        ServerRows web = run(QStringLiteral("SELECT checked_at, client, count(*) OVER () FROM reg_checked "
                                            "WHERE code = ? AND station = ? ORDER BY id DESC LIMIT 100"),
                             {text, QString::fromLatin1(kWebStation)});
        while (web.next()) {
            history.webChecks = web.value(2).toLongLong();
            history.web.push_back(WebCheckRecord{web.value(0).toString(), web.value(1).toString()});
        }
    }
    return history;
}

WebCheck ServerCodeStore::checkFromWeb(std::string_view code, const QString& client, bool record) {
    requireOpen();
    const QString text = utf8(code);
    const QString station = QString::fromLatin1(kWebStation);
    const QString now = nowText();
    // One statement, its own transaction, as verify: the inserted check is not
    // visible to the reads beside it, so it is counted (and is the first) apart.
    // Its text, values and execution go to the server in one round trip.
    ServerRows q = run(QStringLiteral("WITH checked AS (INSERT INTO reg_checked (code, checked_at, station, "
                                      "client) SELECT ?, ?, ?, ? WHERE ? RETURNING 1) "
                                      "SELECT EXISTS (SELECT 1 FROM reg_issued i WHERE i.code = ? AND ") +
                           QLatin1String(kIssuedRow) +
                           QStringLiteral("), (SELECT count(*) FROM reg_checked WHERE code = ? AND station = ?), "
                                          "(SELECT min(checked_at) FROM reg_checked WHERE code = ? AND station = ?), "
                                          "(SELECT count(*) FROM checked)"),
                       {text, now, station, client, record, text, text, station, text, station});
    if (!q.next())
        fail(QStringLiteral("the register gave no answer for %1").arg(text));
    WebCheck check;
    check.issued = q.value(0).toBool();
    // The check made now is counted apart from those read before it.
    check.checks = q.value(1).toLongLong() + 1;
    // A NULL minimum means there was no earlier web check, so the time of this one is the first.
    check.firstCheckedAt = q.value(2).isNull() ? now : q.value(2).toString();
    return check;
}

} // namespace mirel::codes
