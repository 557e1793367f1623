// The local store's register: which codes were printed, reserved by running
// jobs, printed by a job, and checked.
#include "codes/LocalCodeStore.h"

#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
#include "codes/LocalStoreSql.h"
#include "codes/PendingChecks.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Numbers.h"
#include "core/Runtime.h"
#include "core/Text.h"
#include "core/sqlite/SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace mirel::codes {

using namespace localstore;

PrintedBefore LocalCodeStore::printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const {
    return findPrinted(codes, first, count, {});
}

PrintedBefore LocalCodeStore::findPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                          const QString& holder) const {
    PrintedBefore found;
    // The three statements are prepared once and reset after each code, so a long job does not
    // prepare one statement per code.
    sqlite3* db = handle();
    core::SqliteStatement printed =
        prepare(db, m_path, "SELECT job FROM reg_printed WHERE code = ?1 ORDER BY rowid DESC LIMIT 1");
    core::SqliteStatement reissued = prepare(db, m_path, "SELECT 1 FROM reg_reissued WHERE code = ?1 LIMIT 1");
    core::SqliteStatement held =
        prepare(db, m_path, "SELECT 1 FROM reg_pending WHERE code = ?1 AND holder <> ?2 LIMIT 1");
    const QByteArray holderText = holder.toUtf8();
    std::string scratch;
    // The range is clamped to the snapshot: with size 10, first 8 and count 5, only indices 8 and
    // 9 are looked at; a negative first starts at 0.
    const std::int64_t end = std::min(codes.size(), first + count);
    std::vector<AnsiString> runningExamples;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
        const CodeRecord record = codes.at(i);
        // A record without a code has nothing to look up and counts toward nothing.
        if (record.key1.empty())
            continue;
        // Only with a holder: a code reserved under any other holder counts as running, and its
        // print history is not looked at.
        if (!holder.isEmpty()) {
            bindStored(held.get(), 1, record.key1, scratch);
            bindText(held.get(), 2, holderText);
            const bool isHeld = held.step();
            held.reset();
            if (isHeld) {
                if (runningExamples.size() < kImportExamples)
                    runningExamples.push_back(record.key1);
                ++found.running;
                continue;
            }
        }
        bindStored(printed.get(), 1, record.key1, scratch);
        const bool wasPrinted = printed.step();
        // The job of the most recent print, by rowid DESC, read before reset frees the row.
        const QString job = wasPrinted ? columnText(printed.get(), 0) : QString();
        printed.reset();
        // A code counts when it was printed or, failing that, when it appears in reg_reissued
        // (imported again after being issued).
        bool again = wasPrinted;
        if (!again) {
            bindStored(reissued.get(), 1, record.key1, scratch);
            again = reissued.step();
            reissued.reset();
        }
        if (!again)
            continue;
        // lastJob comes from the first counted code; it stays empty when that code was only
        // reissued and never printed.
        if (found.examples.empty())
            found.lastJob = job;
        if (found.examples.size() < kImportExamples)
            found.examples.push_back(record.key1);
        ++found.codes;
    }
    // Once any code is held by another running job, the printed counts are dropped and the
    // examples become the held codes, so the caller sees only what blocks the job.
    if (found.running > 0) {
        found.codes = 0;
        found.lastJob.clear();
        found.examples = std::move(runningExamples);
    }
    return found;
}

PrintedBefore LocalCodeStore::reserve(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                      const QString& holder, bool evenIfPrinted) {
    // Open readers are ended before the write transaction begins.
    endReaders();
    sqlite3* db = handle();
    // One write transaction: no other job checks or reserves meanwhile.
    Transaction transaction(db, m_path);
    // The check runs inside the same write transaction as the inserts, so no other job can reserve
    // or print these codes between check and reservation.
    PrintedBefore found = findPrinted(codes, first, count, holder);
    // Returns before inserting anything when another job holds a code, or when a code was printed
    // before and evenIfPrinted is false.
    if (found.running > 0 || (found.codes > 0 && !evenIfPrinted))
        return found;
    {
        core::SqliteStatement insert = prepare(
            db, m_path, "INSERT INTO reg_pending (code, holder, host, pid, reserved_at) VALUES (?, ?, ?, ?, ?)");
        // Holder, host, pid and time are bound once for every row; host and pid let releaseDead
        // later find this process's reservations.
        insert.bind(2, holder);
        bindText(insert.get(), 3, QSysInfo::machineHostName().toUtf8());
        insert.bind(4, static_cast<std::int64_t>(::getpid()));
        bindText(insert.get(), 5, nowText().toUtf8());
        std::string scratch;
        const std::int64_t end = std::min(codes.size(), first + count);
        for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
            const CodeRecord record = codes.at(i);
            if (record.key1.empty())
                continue;
            bindStored(insert.get(), 1, record.key1, scratch);
            insert.step();
            insert.reset();
        }
    }
    transaction.commit();
    return found;
}

void LocalCodeStore::release(const QString& holder) {
    endReaders();
    sqlite3* db = handle();
    Transaction transaction(db, m_path);
    {
        // Deletes every reservation row of this holder in its own committed transaction.
        core::SqliteStatement remove = prepare(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
        remove.bind(1, holder);
        remove.step();
    }
    transaction.commit();
}

void LocalCodeStore::releaseDead() {
    // Holders are collected first and the query's scope closes before any release opens a write
    // transaction on the same connection.
    std::vector<std::pair<QString, std::int64_t>> holders;
    {
        core::SqliteStatement query =
            prepare(handle(), m_path, "SELECT DISTINCT holder, pid FROM reg_pending WHERE host = ?");
        bindText(query.get(), 1, QSysInfo::machineHostName().toUtf8());
        while (query.step())
            holders.emplace_back(columnText(query.get(), 0), query.integer(1));
    }
    // A holder whose pid is reused by another running process counts as running and keeps its
    // reservation.
    for (const auto& [holder, pid] : holders)
        if (!detail::processRunning(pid))
            release(holder);
}

void LocalCodeStore::recordPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                   const PrintRecord& print) {
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(codes.size(), first + count);
    // An empty range writes nothing at all, including the end of print.holder's reservation.
    if (begin >= end)
        return;
    endReaders();
    sqlite3* db = handle();
    Transaction transaction(db, m_path);
    {
        core::SqliteStatement insert =
            prepare(db, m_path,
                    "INSERT INTO reg_printed (code, printed_at, job, output, station, copies, blank) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Time, job, output, station and copies are shared by every row; copies below 1 are
        // recorded as 1.
        bindText(insert.get(), 2, nowText().toUtf8());
        insert.bind(3, print.job);
        insert.bind(4, print.output);
        insert.bind(5, m_station);
        insert.bind(6, std::max(print.copies, 1));
        // The reservation ends in the same transaction as the prints are recorded, so no code is
        // ever left neither reserved nor printed.
        if (!print.holder.isEmpty()) {
            core::SqliteStatement release = prepare(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
            release.bind(1, print.holder);
            release.step();
        }
        std::string scratch;
        // print.blank is ascending, so one cursor moves along with i: with blank {3, 7} and begin
        // 2, rows 3 and 7 get blank 1 and all others 0.
        auto blank = print.blank.begin();
        for (std::int64_t i = begin; i < end; ++i) {
            const CodeRecord record = codes.at(i);
            // The cursor advances before records without a code are skipped, so it keeps pace with
            // i.
            while (blank != print.blank.end() && *blank < i)
                ++blank;
            if (record.key1.empty())
                continue;
            bindStored(insert.get(), 1, record.key1, scratch);
            insert.bind(7, blank != print.blank.end() && *blank == i ? 1 : 0);
            insert.step();
            insert.reset();
        }
    }
    transaction.commit();
}

std::int64_t LocalCodeStore::highestJob() const {
    // Fifteen digits at most: no job text can make the number overflow.
    core::SqliteStatement query =
        prepare(handle(), m_path, "SELECT coalesce(max(CAST(substr(job, 1, 15) AS INTEGER)), 0) FROM reg_printed");
    query.step();
    return std::max<std::int64_t>(0, query.integer(0));
}

JobPrints LocalCodeStore::jobPrints(const QString& job) const {
    core::SqliteStatement query =
        prepare(handle(), m_path,
                "SELECT count(*), (SELECT code FROM reg_printed WHERE job = ?1 AND station = ?2 ORDER BY rowid "
                "LIMIT 1), (SELECT code FROM reg_printed WHERE job = ?1 AND station = ?2 ORDER BY rowid DESC "
                "LIMIT 1) FROM reg_printed WHERE job = ?1 AND station = ?2");
    query.bind(1, job);
    query.bind(2, m_station);
    JobPrints prints;
    // The aggregate query returns its row even when the job has no prints, with count 0.
    if (query.step()) {
        prints.codes = query.integer(0);
        prints.firstCode = columnAnsi(query.get(), 1);
        prints.lastCode = columnAnsi(query.get(), 2);
    }
    return prints;
}

CodeHistory LocalCodeStore::verify(std::string_view code, bool record) {
    endReaders();
    sqlite3* db = handle();
    std::string scratch;
    const PendingChecks::BindCode bindCode = [&](sqlite3_stmt* stmt, int index) {
        bindStored(stmt, index, code, scratch);
    };
    PendingChecks pending(m_path);
    CodeHistory history;
    if (record) {
        // The check goes into the register at once when no other program is
        // writing to the store, with the checks that waited for that; while
        // one is (a generation holds the store to its end), it waits in the
        // file of pending checks instead. Either way it is on the disk before
        // the answer, and the answer does not wait for the writer.
        std::optional<Transaction> transaction;
        // The busy handler is removed so that opening the transaction fails at once with InUse
        // instead of waiting for a writer; it is restored on every path below.
        sqlite3_busy_handler(db, nullptr, nullptr);
        try {
            transaction.emplace(db, m_path);
        } catch (const CodeStoreError& e) {
            // Any error other than a busy store is rethrown after the handler is back in place.
            if (e.kind() != CodeStoreError::Kind::InUse) {
                sqlite3_busy_handler(db, &LocalCodeStore::busyHandler, this);
                throw;
            }
        }
        sqlite3_busy_handler(db, &LocalCodeStore::busyHandler, this);
        if (transaction) {
            // Checks that waited in the pending file go in within the same transaction as this
            // one.
            const std::int64_t moved = pending.moveInto(db, m_path);
            core::SqliteStatement check =
                prepare(db, m_path, "INSERT INTO reg_checked (code, checked_at, station) VALUES (?, ?, ?)");
            bindCode(check.get(), 1);
            bindText(check.get(), 2, nowText().toUtf8());
            check.bind(3, m_station);
            check.step();
            transaction->commit();
            core::stopPoint("checks-taken-in");
            // Moved entries leave the pending file only after the commit, so a failed commit keeps
            // them there for the next check.
            pending.forget(moved);
        } else {
            // The pending check keeps the store's wait limit, clamped to int range.
            const std::int64_t waitMs = m_waitLimitMs >= 0 ? m_waitLimitMs : kDefaultBusyWaitMs;
            pending.add(bindCode, nowText(), m_station, static_cast<int>(std::min<std::int64_t>(waitMs, INT_MAX)));
        }
    }
    // The reads share one read transaction, so issue, prints and checks come from the same state
    // of the register.
    ReadTransaction reading(db);
    {
        core::SqliteStatement issued =
            prepare(db, m_path, "SELECT issued_at, origin, station, seed, block, start FROM reg_issued WHERE code = ?");
        bindStored(issued.get(), 1, code, scratch);
        if (issued.step()) {
            history.issued = true;
            history.issuedAt = columnText(issued.get(), 0);
            history.origin = columnText(issued.get(), 1);
            history.station = columnText(issued.get(), 2);
            // Seed, block and start are read only when block is not NULL, which is the case for
            // generated codes.
            if (sqlite3_column_type(issued.get(), 4) != SQLITE_NULL) {
                history.seed = columnAnsi(issued.get(), 3);
                history.block = issued.integer(4);
                history.start = sqlite3_column_int(issued.get(), 5);
            }
        }
    }
    {
        // count(*) OVER () gives the total number of prints although at most 100 rows come back;
        // with no prints, printed stays 0.
        core::SqliteStatement printed =
            prepare(db, m_path,
                    "SELECT printed_at, job, output, station, count(*) OVER (), copies, blank FROM reg_printed "
                    "WHERE code = ? ORDER BY rowid DESC LIMIT 100");
        bindStored(printed.get(), 1, code, scratch);
        while (printed.step()) {
            history.printed = printed.integer(4);
            history.prints.push_back(CodePrint{columnText(printed.get(), 0), columnText(printed.get(), 1),
                                               columnText(printed.get(), 2), columnText(printed.get(), 3),
                                               sqlite3_column_int(printed.get(), 5),
                                               sqlite3_column_int(printed.get(), 6) != 0});
        }
    }
    {
        core::SqliteStatement checks = prepare(db, m_path, "SELECT count(*) FROM reg_checked WHERE code = ?");
        bindStored(checks.get(), 1, code, scratch);
        checks.step();
        history.checks = checks.integer(0);
    }
    // Checks still waiting in the pending file are added, so a check just written there counts as
    // well.
    history.checks += pending.count(db, bindCode);
    {
        core::SqliteStatement web =
            prepare(db, m_path,
                    "SELECT checked_at, client, count(*) OVER () FROM reg_checked WHERE code = ? AND station = ? "
                    "ORDER BY rowid DESC LIMIT 100");
        bindStored(web.get(), 1, code, scratch);
        bindText(web.get(), 2, QByteArray(kWebStation));
        while (web.step()) {
            history.webChecks = web.integer(2);
            history.web.push_back(WebCheckRecord{columnText(web.get(), 0), columnText(web.get(), 1)});
        }
    }
    return history;
}

WebCheck LocalCodeStore::checkFromWeb(std::string_view code, const QString& client, bool record) {
    endReaders();
    sqlite3* db = handle();
    std::string scratch;
    WebCheck answer;
    const QString now = nowText();
    // The insert and the reads share one transaction, so the count always includes the check just
    // recorded.
    Transaction transaction(db, m_path);
    if (record) {
        core::SqliteStatement check =
            prepare(db, m_path, "INSERT INTO reg_checked (code, checked_at, station, client) VALUES (?, ?, ?, ?)");
        bindStored(check.get(), 1, code, scratch);
        check.bind(2, now);
        bindText(check.get(), 3, QByteArray(kWebStation));
        check.bind(4, client);
        check.step();
    }
    {
        core::SqliteStatement issued = prepare(db, m_path, "SELECT 1 FROM reg_issued WHERE code = ?");
        bindStored(issued.get(), 1, code, scratch);
        answer.issued = issued.step();
    }
    {
        core::SqliteStatement checks =
            prepare(db, m_path, "SELECT count(*), min(checked_at) FROM reg_checked WHERE code = ? AND station = ?");
        bindStored(checks.get(), 1, code, scratch);
        bindText(checks.get(), 2, QByteArray(kWebStation));
        checks.step();
        // Without record, the check a real request would make is added: two recorded checks give
        // 3.
        answer.checks = checks.integer(0) + (record ? 0 : 1);
        // When nothing is recorded and there were no earlier web checks (count 1), the first check
        // is now; otherwise it is the earliest stored time, which with record may be the row just
        // inserted.
        answer.firstCheckedAt = answer.checks > 1 || record ? columnText(checks.get(), 1) : now;
    }
    transaction.commit();
    return answer;
}

} // namespace mirel::codes
