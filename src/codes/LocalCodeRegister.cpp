// The local store's register: which codes were printed before, the codes a
// running job holds, what was printed and checked, a code's history.

#include "codes/LocalCodeStore.h"

#include "codes/CodeSnapshot.h"
#include "codes/LocalStoreSql.h"
#include "core/Encoding.h"

#include <QSysInfo>
#include <algorithm>
#include <sqlite3.h>
#include <unistd.h>

namespace mirel::codes {

using namespace local;

PrintedBefore LocalCodeStore::printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const {
    return findPrinted(codes, first, count, {});
}

PrintedBefore LocalCodeStore::findPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                          const QString& holder) const {
    PrintedBefore found;
    sqlite3* db = handle();
    Statement printed(db, m_path, "SELECT job FROM reg_printed WHERE code = ?1 ORDER BY rowid DESC LIMIT 1");
    Statement reissued(db, m_path, "SELECT 1 FROM reg_reissued WHERE code = ?1 LIMIT 1");
    Statement held(db, m_path, "SELECT 1 FROM reg_pending WHERE code = ?1 AND holder <> ?2 LIMIT 1");
    held.bind(2, holder); // kept by every reset
    std::string scratch;
    const std::int64_t end = std::min(codes.size(), first + count);
    std::vector<AnsiString> runningExamples;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
        const CodeRecord record = codes.at(i);
        if (record.key1.empty())
            continue;
        if (!holder.isEmpty()) {
            bindStored(held.get(), 1, record.key1, scratch);
            const bool isHeld = held.step();
            sqlite3_reset(held.get());
            if (isHeld) {
                if (runningExamples.size() < kImportExamples)
                    runningExamples.push_back(record.key1);
                ++found.running;
                continue;
            }
        }
        bindStored(printed.get(), 1, record.key1, scratch);
        const bool wasPrinted = printed.step();
        const QString job = wasPrinted ? printed.text(0) : QString();
        sqlite3_reset(printed.get());
        bool again = wasPrinted;
        if (!again) {
            bindStored(reissued.get(), 1, record.key1, scratch);
            again = reissued.step();
            sqlite3_reset(reissued.get());
        }
        if (!again)
            continue;
        if (found.examples.empty())
            found.lastJob = job;
        if (found.examples.size() < kImportExamples)
            found.examples.push_back(record.key1);
        ++found.codes;
    }
    if (found.running > 0) {
        found.codes = 0;
        found.lastJob.clear();
        found.examples = std::move(runningExamples);
    }
    return found;
}

PrintedBefore LocalCodeStore::reserve(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                      const QString& holder, bool evenIfPrinted) {
    endReaders();
    sqlite3* db = handle();
    // One write transaction: no other job checks or reserves meanwhile.
    Transaction transaction(db, m_path);
    PrintedBefore found = findPrinted(codes, first, count, holder);
    if (found.running > 0 || (found.codes > 0 && !evenIfPrinted))
        return found;
    {
        Statement insert(db, m_path,
                         "INSERT INTO reg_pending (code, holder, host, pid, reserved_at) VALUES (?, ?, ?, ?, ?)");
        insert.bind(2, holder);
        insert.bind(3, QSysInfo::machineHostName());
        insert.bind(4, static_cast<std::int64_t>(::getpid()));
        insert.bind(5, nowText());
        std::string scratch;
        const std::int64_t end = std::min(codes.size(), first + count);
        for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
            const CodeRecord record = codes.at(i);
            if (record.key1.empty())
                continue;
            bindStored(insert.get(), 1, record.key1, scratch);
            insert.step();
            sqlite3_reset(insert.get());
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
        Statement remove(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
        remove.bind(1, holder);
        remove.step();
    }
    transaction.commit();
}

void LocalCodeStore::releaseDead() {
    std::vector<std::pair<QString, std::int64_t>> holders;
    {
        Statement query(handle(), m_path, "SELECT DISTINCT holder, pid FROM reg_pending WHERE host = ?");
        query.bind(1, QSysInfo::machineHostName());
        while (query.step())
            holders.emplace_back(query.text(0), sqlite3_column_int64(query.get(), 1));
    }
    for (const auto& [holder, pid] : holders)
        if (!detail::processRunning(pid))
            release(holder);
}

void LocalCodeStore::recordPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                   const PrintRecord& print) {
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(codes.size(), first + count);
    if (begin >= end)
        return;
    endReaders();
    sqlite3* db = handle();
    Transaction transaction(db, m_path);
    {
        Statement insert(db, m_path,
                         "INSERT INTO reg_printed (code, printed_at, job, output, station, copies, blank) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bind(2, nowText());
        insert.bind(3, print.job);
        insert.bind(4, print.output);
        insert.bind(5, m_station);
        insert.bind(6, std::max(print.copies, 1));
        if (!print.holder.isEmpty()) {
            Statement release(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
            release.bind(1, print.holder);
            release.step();
        }
        std::string scratch;
        auto blank = print.blank.begin();
        for (std::int64_t i = begin; i < end; ++i) {
            const CodeRecord record = codes.at(i);
            while (blank != print.blank.end() && *blank < i)
                ++blank;
            if (record.key1.empty())
                continue;
            bindStored(insert.get(), 1, record.key1, scratch);
            insert.bind(7, blank != print.blank.end() && *blank == i ? 1 : 0);
            insert.step();
            sqlite3_reset(insert.get());
        }
    }
    transaction.commit();
}

std::int64_t LocalCodeStore::highestJob() const {
    // Fifteen digits at most: no job text can make the number overflow.
    Statement query(handle(), m_path, "SELECT coalesce(max(CAST(substr(job, 1, 15) AS INTEGER)), 0) FROM reg_printed");
    query.step();
    return std::max<std::int64_t>(0, sqlite3_column_int64(query.get(), 0));
}

JobPrints LocalCodeStore::jobPrints(const QString& job) const {
    Statement query(handle(), m_path,
                    "SELECT count(*), (SELECT code FROM reg_printed WHERE job = ?1 AND station = ?2 ORDER BY rowid "
                    "LIMIT 1), (SELECT code FROM reg_printed WHERE job = ?1 AND station = ?2 ORDER BY rowid DESC "
                    "LIMIT 1) FROM reg_printed WHERE job = ?1 AND station = ?2");
    query.bind(1, job);
    query.bind(2, m_station);
    JobPrints prints;
    if (query.step()) {
        prints.codes = sqlite3_column_int64(query.get(), 0);
        prints.firstCode = columnAnsi(query.get(), 1);
        prints.lastCode = columnAnsi(query.get(), 2);
    }
    return prints;
}

CodeHistory LocalCodeStore::verify(std::string_view code, bool record) {
    endReaders();
    sqlite3* db = handle();
    std::string scratch;
    CodeHistory history;
    Transaction transaction(db, m_path);
    if (record) {
        Statement check(db, m_path, "INSERT INTO reg_checked (code, checked_at, station) VALUES (?, ?, ?)");
        bindStored(check.get(), 1, code, scratch);
        check.bind(2, nowText());
        check.bind(3, m_station);
        check.step();
    }
    {
        Statement issued(db, m_path,
                         "SELECT issued_at, origin, station, seed, block, start FROM reg_issued WHERE code = ?");
        bindStored(issued.get(), 1, code, scratch);
        if (issued.step()) {
            history.issued = true;
            history.issuedAt = issued.text(0);
            history.origin = issued.text(1);
            history.station = issued.text(2);
            if (sqlite3_column_type(issued.get(), 4) != SQLITE_NULL) {
                history.seed = columnAnsi(issued.get(), 3);
                history.block = sqlite3_column_int64(issued.get(), 4);
                history.start = sqlite3_column_int(issued.get(), 5);
            }
        }
    }
    {
        Statement printed(db, m_path,
                          "SELECT printed_at, job, output, station, count(*) OVER (), copies, blank FROM reg_printed "
                          "WHERE code = ? ORDER BY rowid DESC LIMIT 100");
        bindStored(printed.get(), 1, code, scratch);
        while (printed.step()) {
            history.printed = sqlite3_column_int64(printed.get(), 4);
            history.prints.push_back(CodePrint{printed.text(0), printed.text(1), printed.text(2), printed.text(3),
                                               sqlite3_column_int(printed.get(), 5),
                                               sqlite3_column_int(printed.get(), 6) != 0});
        }
    }
    {
        Statement checks(db, m_path, "SELECT count(*) FROM reg_checked WHERE code = ?");
        bindStored(checks.get(), 1, code, scratch);
        checks.step();
        history.checks = sqlite3_column_int64(checks.get(), 0);
    }
    transaction.commit();
    return history;
}

} // namespace mirel::codes
