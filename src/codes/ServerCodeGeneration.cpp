// The server store's generation and import of codes, in short transactions
// that stations run at once, and the runs a killed station left behind.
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

// Clears runs left in state 'running' by a station that no longer holds their lock. The ids are
// read in full first, and each run is then handled on its own. A cleared run loses its issued
// codes and its block claims, so later generations may draw those codes again.
void ServerCodeStore::clearDeadRuns() {
    // A run whose advisory lock is free has no station left: its codes were
    // never issued. (The lock of a run is taken in the transaction that
    // writes it, so a live run is never seen without its lock.)
    ServerRows runs = run(QStringLiteral("SELECT id FROM reg_runs WHERE state = 'running'"));
    std::vector<std::int64_t> open;
    while (runs.next())
        open.push_back(runs.value(0).toLongLong());
    for (const std::int64_t id : open) {
        // The same two-key lock generate() takes on its run, with the run id as the second key.
        const QVariantList lock{kRunLockClass, static_cast<int>(id)};
        ServerRows free = run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), lock);
        // No row, or false, means another session holds the run's lock, so its station is alive
        // and the run is left alone.
        if (!free.next() || !free.value(0).toBool())
            continue;
        // The session-level lock taken above stays held after a failure unless it is unlocked
        // here. It is released before rethrowing so that this connection does not keep the run
        // locked, and a later clearDeadRuns can take it.
        try {
            inTransaction([&] {
                const QVariantList runId{QVariant::fromValue<qlonglong>(id)};
                run(QStringLiteral("DELETE FROM reg_issued WHERE run = ?"), runId);
                run(QStringLiteral("DELETE FROM reg_blocks WHERE run = ?"), runId);
                run(QStringLiteral("UPDATE reg_runs SET state = 'cut off' WHERE id = ?"), runId);
                return true;
            });
        } catch (...) {
            run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), lock);
            throw;
        }
        run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), lock);
    }
}

// Reserves `count` consecutive values of reg's id sequence and returns the first. The
// transaction-level advisory lock is held until commit, so two stations cannot interleave their
// nextval and setval calls. For example, nextval gives 501 and count is 3: setval moves the
// sequence to 503, this caller owns 501 to 503, and the next nextval gives 504. With count 1,
// nextval alone reserves the value.
std::int64_t ServerCodeStore::reserveIds(std::int64_t count) {
    std::int64_t first = 0;
    inTransaction(
        [&] {
            waitForAdvisoryLock(QStringLiteral("SELECT pg_try_advisory_xact_lock(?)"),
                                {QVariant::fromValue<qlonglong>(kIdLock)},
                                QStringLiteral("another station numbering its new records"));
            // One value is always consumed here, so callers pass a count of 1 or more (both
            // callers skip the call for 0).
            ServerRows next = run(QStringLiteral("SELECT nextval(pg_get_serial_sequence('reg', 'id'))"));
            next.next();
            first = next.value(0).toLongLong();
            if (count > 1)
                run(QStringLiteral("SELECT setval(pg_get_serial_sequence('reg', 'id'), ?)"),
                    {QVariant::fromValue<qlonglong>(first + count - 1)});
            return true;
        },
        false);
    return first;
}

// Generates `count` codes from `seed` as a run of this station. Codes go into reg_issued in short
// batch transactions. A final transaction replaces this station's reg rows with them in draw order
// and marks the run done. `list` is replaced only when that commit succeeds. A progress answer of
// false cancels the run. So does any error: its issued codes and claims are deleted and false is
// returned, or the error is rethrown.
bool ServerCodeStore::generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress) {
    if (count < 0)
        fail(QStringLiteral("cannot generate %1 codes: the quantity must be 0 or more").arg(count));
    requireOpen();
    requireSeedRoom(seed, count);
    // Cancelling here returns before anything is written to the server.
    if (progress && !progress(0, count))
        return false;
    endReaders();
    // Runs left by dead stations are cleared first, so their block claims do not make this run
    // pass over blocks nobody is using.
    clearDeadRuns();
    const QString seedText = utf8(seed);
    // The run: written with its advisory lock taken, so that it is never seen
    // without it while its station lives.
    std::int64_t runId = 0;
    inTransaction(
        [&] {
            ServerRows made = run(QStringLiteral("INSERT INTO reg_runs (station, seed, started, state) "
                                                 "VALUES (?, ?, ?, 'running') RETURNING id"),
                                  {m_station, seedText, nowText()});
            made.next();
            runId = made.value(0).toLongLong();
            // The session-level lock outlives this commit. clearDeadRuns elsewhere sees the run's
            // lock taken as long as this connection lives or until release().
            run(QStringLiteral("SELECT pg_advisory_lock(?, ?)"), {kRunLockClass, static_cast<int>(runId)});
            return true;
        },
        false);
    const QVariant runValue = QVariant::fromValue<qlonglong>(runId);
    const auto release = [&] {
        run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {kRunLockClass, static_cast<int>(runId)});
    };
    // A run that does not end as done takes its codes and claims out again;
    // when that fails too, the next generation does it (the run's lock is
    // free once this connection is).
    const auto abandon = [&] {
        try {
            inTransaction([&] {
                run(QStringLiteral("DELETE FROM reg_issued WHERE run = ?"), {runValue});
                run(QStringLiteral("DELETE FROM reg_blocks WHERE run = ?"), {runValue});
                run(QStringLiteral("UPDATE reg_runs SET state = 'cancelled' WHERE id = ?"), {runValue});
                return true;
            });
            release();
        } catch (const CodeStoreError&) {
        }
    };
    // The new list is built apart, and `list` keeps its old contents on any failure or cancel.
    CodeList fresh = list.renewed();
    std::vector<std::int64_t> blocks;
    try {
        // The number of codes already issued from each block of this seed. Their sum is checked
        // again against the seed's room, now that the count is known.
        std::map<std::int64_t, int> used;
        std::int64_t issuedBefore = 0;
        {
            ServerRows usage = run(QStringLiteral("SELECT block, count(*) FROM reg_issued WHERE seed = ? AND "
                                                  "block IS NOT NULL GROUP BY block"),
                                   {seedText});
            while (usage.next()) {
                used[usage.value(0).toLongLong()] = usage.value(1).toInt();
                issuedBefore += usage.value(1).toLongLong();
            }
        }
        requireSeedRoom(seed, count, issuedBefore);
        // Blocks are claimed a few at a time; a block another running
        // generation holds is passed over, so that stations generating at
        // once never draw the same codes.
        std::set<std::int64_t> claimed;
        std::int64_t claimedUpTo = -1; // blocks up to this one were asked for
        CodeDraw draw(
            seed, std::move(used),
            [&](std::int64_t block) {
                ServerRows q = run(QStringLiteral("SELECT start FROM reg_issued WHERE seed = ? AND block = ?"),
                                   {seedText, QVariant::fromValue<qlonglong>(block)});
                std::vector<int> taken;
                while (q.next())
                    taken.push_back(q.value(0).toInt());
                return taken;
            },
            [&](std::int64_t block) {
                // Claims are made kClaimBlocks at a time, from the first block asked for past
                // claimedUpTo. ON CONFLICT DO NOTHING returns only the blocks this run newly got,
                // so a block already claimed by another run is missing from `claimed` and is
                // refused. For example, with kClaimBlocks 8, asking for block 3 inserts claims for
                // 3 to 10, and later asks for 4 to 10 are answered from the set.
                if (block > claimedUpTo) {
                    const std::int64_t last = block + kClaimBlocks - 1;
                    ServerRows q = run(QStringLiteral("INSERT INTO reg_blocks (seed, block, run) SELECT ?, b, ? FROM "
                                                      "generate_series(?::bigint, ?::bigint) AS b "
                                                      "ON CONFLICT DO NOTHING RETURNING block"),
                                       {seedText, runValue, QVariant::fromValue<qlonglong>(block),
                                        QVariant::fromValue<qlonglong>(last)});
                    while (q.next())
                        claimed.insert(q.value(0).toLongLong());
                    claimedUpTo = last;
                }
                return claimed.contains(block);
            });
        // Temporary tables last for the session, so an earlier generation on this connection may
        // have made them already. mirel_kept is emptied so it holds only this run's codes.
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS mirel_stage (k BIGINT, code TEXT, block BIGINT, "
                           "start INTEGER)"));
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS mirel_kept (k BIGINT, code TEXT)"));
        run(QStringLiteral("TRUNCATE mirel_kept"));
        // k grows with every drawn code, including those the register refuses. The kept keys
        // therefore rise with gaps, and the final insert numbers them again from 1 with
        // row_number.
        std::int64_t k = 0;    // draw order, kept in the tables
        std::int64_t kept = 0; // codes of the run so far
        std::string rows, line;
        std::vector<std::pair<std::int64_t, std::string>> chunk, drawnNow;
        const QString now = nowText();
        while (kept < count) {
            chunk.clear();
            // A chunk gathers up to kChunk accepted codes before the list is extended and progress
            // is reported.
            std::int64_t wanted = std::min(kChunk, count - kept);
            // Each round draws as many codes as are still missing. For example, with 1000 wanted
            // and 3 already in the register, 997 are accepted, wanted becomes 3, and 3 more are
            // drawn.
            while (wanted > 0) {
                // Rows are COPY text: "k TAB code TAB block TAB start" and a newline.
                rows.clear();
                drawnNow.clear();
                for (std::int64_t i = 0; i < wanted; ++i) {
                    const DrawnCode drawn = draw.next();
                    appendNumber(rows, k);
                    rows += '\t';
                    rows += drawn.code;
                    rows += '\t';
                    appendNumber(rows, drawn.block);
                    rows += '\t';
                    appendNumber(rows, drawn.start);
                    rows += '\n';
                    drawnNow.emplace_back(k++, drawn.code);
                }
                // One short transaction a batch: the codes go into the
                // register under this run, in the order of their key (two
                // stations that meet on a code then never wait for each
                // other in a circle); a code the register holds already
                // (imported, or from another seed whose block meets this
                // one) is passed over and another drawn in its place.
                std::set<std::int64_t> accepted;
                inTransaction(
                    [&] {
                        // The lambda first empties what an earlier run of it left, so every run of
                        // the body starts from an empty stage and an empty accepted set.
                        accepted.clear();
                        run(QStringLiteral("TRUNCATE mirel_stage"));
                        copyIn("COPY mirel_stage (k, code, block, start) FROM STDIN", rows);
                        // The CTE returns only the codes actually inserted. Joining the stage to
                        // them puts each kept code, with its draw key, into mirel_kept, and the
                        // keys come back as `accepted`.
                        ServerRows in =
                            run(QStringLiteral(
                                    "WITH added AS (INSERT INTO reg_issued (code, issued_at, origin, seed, block, "
                                    "start, station, run) SELECT code, ?, 'generate', ?, block, start, ?, ? FROM "
                                    "mirel_stage ORDER BY code ON CONFLICT (code) DO NOTHING RETURNING code) "
                                    "INSERT INTO mirel_kept (k, code) SELECT s.k, s.code FROM mirel_stage s "
                                    "JOIN added a ON a.code = s.code RETURNING k"),
                                {now, seedText, m_station, runValue});
                        while (in.next())
                            accepted.insert(in.value(0).toLongLong());
                        return true;
                    },
                    false);
                // Accepted codes are kept in draw order; refused ones are dropped here.
                for (auto& entry : drawnNow)
                    if (accepted.contains(entry.first))
                        chunk.push_back(std::move(entry));
                wanted -= static_cast<std::int64_t>(accepted.size());
            }
            // List lines are "N code", numbered across the whole run. For example, after 1000 kept
            // codes the next line is "1001 CODE".
            for (const auto& [unused, code] : chunk) {
                line.assign(std::to_string(++kept));
                line += ' ';
                line += code;
                fresh.append(line);
            }
            // Progress runs after each chunk except the last, which is reported inside the final
            // transaction.
            if (progress && kept < count && !progress(kept, count)) {
                abandon();
                return false;
            }
        }
        // The ids are reserved in their own transaction before the final one. No ids are reserved
        // for an empty run.
        const std::int64_t firstId = count > 0 ? reserveIds(count) : 0;
        // This station's earlier records are replaced. The kept codes get NO 1 to count in draw
        // order and IDs firstId to firstId+count-1. The run's claims are dropped, and its
        // reg_issued rows keep their blocks for later draws.
        const bool done = inTransaction([&] {
            run(QStringLiteral("DELETE FROM reg WHERE station = ?"), {m_station});
            run(QStringLiteral("INSERT INTO reg (ID, NO, key0, key1, station) "
                               "SELECT ? + n - 1, n::text, '', code, ? FROM "
                               "(SELECT code, row_number() OVER (ORDER BY k) AS n FROM mirel_kept) AS kept ORDER BY n"),
                {QVariant::fromValue<qlonglong>(firstId), m_station});
            run(QStringLiteral("UPDATE reg_runs SET state = 'done' WHERE id = ?"), {runValue});
            run(QStringLiteral("DELETE FROM reg_blocks WHERE run = ?"), {runValue});
            if (progress && !progress(count, count))
                return false;
            // The list is on its disk before the store changes.
            fresh.flush();
            return true;
        });
        // A false final progress answer ends the transaction without committing, and the run is
        // then abandoned like any other cancel.
        if (!done) {
            abandon();
            return false;
        }
        // The run's lock is released only once it is marked done, so clearDeadRuns never clears a
        // finished run's codes.
        release();
        blocks = draw.blocks();
    } catch (...) {
        abandon();
        refreshCount();
        throw;
    }
    // The report gives the number of blocks used and the first and last of them as draw.blocks()
    // lists them, only when the draw used any.
    list = std::move(fresh);
    m_generation = GenerationReport{count};
    if (!blocks.empty())
        m_generation = GenerationReport{count, static_cast<std::int64_t>(blocks.size()), blocks.front(), blocks.back()};
    return true;
}

// Imports a text file as this station's records, as one transaction. `list` and the import report
// are replaced only when the transaction commits.
bool ServerCodeStore::importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress) {
    requireOpen();
    checkImportText(fileBytes, QStringLiteral("the import text"));
    // The file is converted to ANSI text, split into lines, and the line count sets both the IDs
    // reserved and the progress total.
    const AnsiString text = core::textFileToAnsi(fileBytes);
    const std::vector<std::string_view> lines = core::splitLines(text);
    const auto total = static_cast<std::int64_t>(lines.size());
    if (progress && !progress(0, total))
        return false;
    CodeList fresh = list.renewed();
    ImportReport report{total};
    // Consecutive IDs for the station's records, reserved in a transaction of
    // their own (a gap when the import fails is harmless).
    const std::int64_t firstId = total > 0 ? reserveIds(total) : 0;
    const bool done = inTransaction([&] {
        // The list and report are reset at the top of the body, so a repeated run of it does not
        // add to an earlier one.
        fresh = list.renewed();
        report = ImportReport{total};
        run(QStringLiteral("CREATE TEMP TABLE mirel_lines (k BIGINT, no TEXT, key0 TEXT, key1 TEXT) ON COMMIT DROP"));
        std::string rows;
        for (std::int64_t k = 0; k < total; ++k) {
            const std::string_view line = lines[static_cast<size_t>(k)];
            const ImportFields fields = splitImportLine(line);
            appendNumber(rows, k);
            // Fields go through appendCopyField, so tabs, newlines or backslashes in a field do
            // not break the COPY row.
            for (std::string_view field : {fields.no, fields.key0, fields.key1}) {
                rows += '\t';
                appendCopyField(rows, core::toUtf8(field));
            }
            rows += '\n';
            fresh.append(line);
        }
        copyIn("COPY mirel_lines (k, no, key0, key1) FROM STDIN", rows);
        // These reads, and the reg_reissued insert, run before the codes of this file are inserted
        // into reg_issued. Otherwise every line would count as issued before.
        ServerRows before = run(QStringLiteral("SELECT key1 FROM mirel_lines l WHERE key1 <> '' AND EXISTS "
                                               "(SELECT 1 FROM reg_issued i WHERE i.code = l.key1) ORDER BY k LIMIT ?"),
                                {static_cast<int>(kImportExamples)});
        while (before.next())
            report.examples.push_back(ansiOf(before.value(0)));
        // Codes issued before, or twice in this file: a print of them is a
        // second label with that code.
        run(QStringLiteral(
                "INSERT INTO reg_reissued (code, imported_at, station) SELECT key1, ?, ? FROM (SELECT key1, "
                "row_number() OVER (PARTITION BY key1 ORDER BY k) AS nth FROM mirel_lines WHERE key1 <> '') l "
                "WHERE nth > 1 OR EXISTS (SELECT 1 FROM reg_issued i WHERE i.code = l.key1)"),
            {nowText(), m_station});
        ServerRows codes = run(QStringLiteral("SELECT count(*) FROM mirel_lines WHERE key1 <> ''"));
        codes.next();
        const std::int64_t withCode = codes.value(0).toLongLong();
        ServerRows issued = run(QStringLiteral("INSERT INTO reg_issued (code, issued_at, origin, station) "
                                               "SELECT DISTINCT key1, ?, 'import', ? FROM mirel_lines WHERE key1 <> '' "
                                               "ON CONFLICT (code) DO NOTHING"),
                                {nowText(), m_station});
        // Lines with a code minus the new codes inserted. This counts repeated lines in the file
        // as well as codes issued before. For example, 10 coded lines with 9 distinct codes, one
        // of them old, insert 8 codes and give 2.
        report.alreadyIssued = withCode - issued.numRowsAffected();
        run(QStringLiteral("DELETE FROM reg WHERE station = ?"), {m_station});
        // Line k gets ID firstId + k, and the NO and keys come from the file as they are.
        run(QStringLiteral("INSERT INTO reg (ID, NO, key0, key1, station) SELECT ? + k, no, key0, key1, ? "
                           "FROM mirel_lines ORDER BY k"),
            {QVariant::fromValue<qlonglong>(firstId), m_station});
        if (progress && !progress(total, total))
            return false;
        fresh.flush();
        return true;
    });
    if (done) {
        list = std::move(fresh);
        m_import = std::move(report);
    }
    return done;
}

} // namespace mirel::codes
