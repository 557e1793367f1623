#include "codes/ServerCodeStore.h"

#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
#include "core/Secrets.h"
#include "core/SharedLibrary.h"
#include "core/Text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <libpq-fe.h>
#include <set>
#include <unistd.h>

namespace mirel::codes {

namespace {

std::atomic<int> connectionCounter{0};

// The schema carries its version in table mirel_schema. Opening a store only
// reads it: no statement that opening runs waits for another station. A
// store of an older version (or an empty database) is brought up to date once,
// in one transaction, by the first program of this version that opens it,
// under an advisory lock so that two stations never do it at the same time.
// Version 1 is the schema from before the version was kept.
constexpr int kSchemaVersion = 3;
constexpr std::int64_t kSchemaLock = 0x6d6972656c01; // "mirel" 1
const char* const kCreateSchema[] = {
    "CREATE TABLE IF NOT EXISTS reg (ID BIGSERIAL PRIMARY KEY, NO TEXT, key0 TEXT, key1 TEXT, "
    "station TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS reg_station ON reg (station, ID)",
    "CREATE TABLE IF NOT EXISTS reg_issued (code TEXT PRIMARY KEY, issued_at TEXT NOT NULL, origin TEXT NOT NULL, "
    "seed TEXT, block BIGINT, start INTEGER, station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_issued_seed ON reg_issued (seed, block)",
    "CREATE TABLE IF NOT EXISTS reg_printed (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, printed_at TEXT NOT NULL, "
    "job TEXT, output TEXT, station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_printed_code ON reg_printed (code)",
    "CREATE TABLE IF NOT EXISTS reg_checked (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, checked_at TEXT NOT NULL, "
    "station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_checked_code ON reg_checked (code)",
    // Version 2: generations in short transactions. Each generation is a run;
    // the codes it enters go into the register with its run, and count as
    // issued once the run is done. A run that is cut off (its station killed)
    // is found by the next generation (its advisory lock is free) and its
    // codes taken out again. reg_blocks: the blocks of a seed that running
    // generations have claimed, so that stations generating at once draw
    // from different blocks.
    "ALTER TABLE reg_issued ADD COLUMN IF NOT EXISTS run BIGINT",
    "CREATE INDEX IF NOT EXISTS reg_issued_run ON reg_issued (run)",
    "CREATE TABLE IF NOT EXISTS reg_runs (id BIGSERIAL PRIMARY KEY, station TEXT, seed TEXT, started TEXT NOT NULL, "
    "state TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS reg_blocks (seed TEXT NOT NULL, block BIGINT NOT NULL, run BIGINT NOT NULL, "
    "PRIMARY KEY (seed, block))",
    // Version 3: each print's copies and blank symbols; codes imported again
    // after they were issued; the codes running jobs hold.
    "ALTER TABLE reg_printed ADD COLUMN IF NOT EXISTS copies INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE reg_printed ADD COLUMN IF NOT EXISTS blank INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE IF NOT EXISTS reg_reissued (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, imported_at TEXT NOT NULL, "
    "station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_reissued_code ON reg_reissued (code)",
    "CREATE TABLE IF NOT EXISTS reg_pending (code TEXT NOT NULL, holder TEXT NOT NULL, host TEXT, pid BIGINT, "
    "reserved_at TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_pending_code ON reg_pending (code)",
    "CREATE INDEX IF NOT EXISTS reg_pending_holder ON reg_pending (holder)",
    "CREATE TABLE IF NOT EXISTS mirel_schema (version INTEGER NOT NULL)",
    "DELETE FROM mirel_schema",
};

// The advisory lock (class, run) a generation holds while it runs.
constexpr int kRunLockClass = 0x6d72; // "mr"
// The advisory lock under which the IDs of a station's new records are
// reserved, so that each station's records keep consecutive IDs.
constexpr std::int64_t kIdLock = 0x6d6972656c02; // "mirel" 2
// Blocks a generation claims at a time.
constexpr std::int64_t kClaimBlocks = 16;
// A code of the register counts as issued: entered by no run, or by one that is done.
constexpr const char* kIssuedRow =
    "(i.run IS NULL OR EXISTS (SELECT 1 FROM reg_runs r WHERE r.id = i.run AND r.state = 'done'))";

// Codes are drawn, sent and checked against the register this many at a time.
constexpr std::int64_t kChunk = 65536;
// How long a wait lasts unless the store's owner says (setBusyWait).
constexpr std::int64_t kDefaultWaitMs = 5000;
// A transaction the server aborted for a conflict is tried this many times.
constexpr int kTries = 5;
constexpr size_t kImportExamples = 5;

// SQLSTATEs of conflicts that running the transaction again resolves.
bool isConflict(const QString& state) {
    return state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("23505");
}

// The SQLSTATE of a lock not granted within lock_timeout.
bool isLockTimeout(const QString& state) { return state == QLatin1String("55P03"); }

struct ConflictError : CodeStoreError {
    using CodeStoreError::CodeStoreError;
};

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString utf8(std::string_view ansi) { return QString::fromStdString(core::toUtf8(ansi)); }
AnsiString ansiOf(const QVariant& value) { return core::fromUtf8(value.toString().toStdString()); }

// A field in COPY's text form: backslash, TAB and line breaks escaped.
void appendCopyField(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void appendNumber(std::string& out, std::int64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

ServerConnection checkedConnection(const QString& text) {
    try {
        return parseServerConnection(text);
    } catch (const ConnectionError& e) {
        throw CodeStoreError(e.what());
    }
}

CodeRecord rowRecord(const QSqlQuery& q) {
    return CodeRecord{q.value(0).toLongLong(), ansiOf(q.value(1)), ansiOf(q.value(2)), ansiOf(q.value(3))};
}

// libpq for COPY, loaded by the first bulk write: the QPSQL driver has it
// loaded by then, and programs that never reach a server do without it.
struct PqLibrary {
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    QString error; // empty when every function is there
};

const PqLibrary& libpq() {
    static const PqLibrary library = [] {
        core::SharedLibrary so({"libpq.so.5", "libpq.so"});
        PqLibrary api;
        bool all = so.Loaded();
        all = all && so.Resolve(api.PQresultErrorField, "PQresultErrorField");
        all = all && so.Resolve(api.PQerrorMessage, "PQerrorMessage");
        all = all && so.Resolve(api.PQclear, "PQclear");
        all = all && so.Resolve(api.PQexec, "PQexec");
        all = all && so.Resolve(api.PQresultStatus, "PQresultStatus");
        all = all && so.Resolve(api.PQputCopyData, "PQputCopyData");
        all = all && so.Resolve(api.PQputCopyEnd, "PQputCopyEnd");
        all = all && so.Resolve(api.PQgetResult, "PQgetResult");
        if (!all)
            api.error = so.Error();
        return api;
    }();
    return library;
}

} // namespace

namespace detail {

// A reader over a server store: the records in pages of a few thousand by
// their ID, so a print run over a million codes holds one page at a time.
struct PagedReader final : ReaderSource {
    const ServerCodeStore* store = nullptr;
    std::vector<CodeRecord> page;
    size_t index = 0;
    std::int64_t lastId = 0;
    bool over = false;

    void rewind() override {
        page.clear();
        index = 0;
        lastId = 0;
    }
    bool fetch(CodeRecord& record) override {
        if (over)
            return false;
        if (index >= page.size()) {
            page = store->recordsAfter(lastId, 4096);
            index = 0;
            if (page.empty())
                return false;
        }
        record = page[index++];
        lastId = record.id;
        return true;
    }
    void end() override {
        over = true;
        page.clear();
    }
    bool ended() const override { return over; }
};

} // namespace detail

ServerCodeStore::ServerCodeStore(const QString& connection, const QString& station, const StoreWaiting& waiting)
    : SqlCodeStore(publicConnection(checkedConnection(connection)), QStringLiteral("QPSQL"),
                   QStringLiteral("PostgreSQL"), QStringLiteral("mirel-server-codes-%1").arg(++connectionCounter)),
      m_server(checkedConnection(connection)) {
    if (!station.isEmpty())
        m_station = station;
    CodeStore::setBusyWait(waiting.wait, waiting.limitMs);
    m_notice = waiting.notice;
    open();
}

void ServerCodeStore::setBusyWait(BusyWait wait, std::int64_t limitMs) {
    CodeStore::setBusyWait(std::move(wait), limitMs);
    if (isOpen())
        applyLockTimeout();
}

std::int64_t ServerCodeStore::waitLimitMs() const { return m_waitLimitMs >= 0 ? m_waitLimitMs : kDefaultWaitMs; }

void ServerCodeStore::applyLockTimeout() const {
    // Every lock the server would wait for is waited for this long at most
    // (0 would mean for ever to the server: 1 ms gives up at once).
    run(QStringLiteral("SET lock_timeout = %1").arg(std::max<std::int64_t>(1, waitLimitMs())));
}

void ServerCodeStore::waitForAdvisoryLock(const QString& lockSql, const QVariantList& values,
                                          const QString& waitingFor) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QSqlQuery q = run(lockSql, values);
        if (q.next() && q.value(0).toBool())
            return;
        const std::int64_t waited = clock.elapsed();
        bool more = false;
        try {
            more = m_busyWait ? m_busyWait(waited, waitingFor) && waited < waitLimitMs() : waited < waitLimitMs();
        } catch (...) {
            more = false;
        }
        if (!more)
            fail(QStringLiteral("is in use by another program: gave up waiting for %1 after %2 s")
                     .arg(waitingFor)
                     .arg(waited / 1000.0, 0, 'f', 1),
                 CodeStoreError::Kind::InUse);
        QThread::msleep(20);
    }
}

ServerCodeStore::~ServerCodeStore() = default;

QString ServerCodeStore::description() const {
    const ServerConnection& parts = m_server;
    QString where = parts.host.isEmpty() ? QStringLiteral("localhost") : parts.host;
    if (parts.port > 0)
        where += QLatin1Char(':') + QString::number(parts.port);
    if (!parts.database.isEmpty())
        where += QLatin1Char('/') + parts.database;
    return QStringLiteral("PostgreSQL 服务器 %1（工位 %2）").arg(where, m_station);
}

void ServerCodeStore::fail(const QString& what, CodeStoreError::Kind kind) const {
    throw CodeStoreError((m_path + QStringLiteral(": ") + what).toStdString(), kind);
}

void ServerCodeStore::open() {
    close();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const ServerConnection& parts = m_server;
    db.setHostName(parts.host);
    if (parts.port > 0)
        db.setPort(parts.port);
    db.setUserName(parts.user);
    db.setPassword(parts.password);
    db.setDatabaseName(parts.database);
    // libpq waits at least 2 s for a connection.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1").arg(std::clamp<std::int64_t>((waitLimitMs() + 999) / 1000, 2, 10)));
    if (!db.open())
        fail(QStringLiteral("cannot connect to the PostgreSQL server (%1)")
                 .arg(core::withoutSecrets(db.lastError().text().simplified(), {parts.password})));
    try {
        run(QStringLiteral("SET client_min_messages = warning"));
        applyLockTimeout();
        if (schemaVersion() != kSchemaVersion)
            migrate();
        refreshCount();
    } catch (...) {
        db.close();
        throw;
    }
}

int ServerCodeStore::schemaVersion() const {
    QSqlQuery exists = run(QStringLiteral("SELECT to_regclass('mirel_schema') IS NOT NULL"));
    if (!exists.next() || !exists.value(0).toBool())
        return 0;
    QSqlQuery version = run(QStringLiteral("SELECT coalesce(max(version), 0) FROM mirel_schema"));
    return version.next() ? version.value(0).toInt() : 0;
}

void ServerCodeStore::migrate() {
    const int found = schemaVersion();
    if (found > kSchemaVersion)
        fail(QStringLiteral("the tables are of version %1, made by a newer mirel; this program knows version %2 "
                            "and changes nothing")
                 .arg(found)
                 .arg(kSchemaVersion));
    waitForAdvisoryLock(QStringLiteral("SELECT pg_try_advisory_lock(?)"), {QVariant::fromValue<qlonglong>(kSchemaLock)},
                        QStringLiteral("another station bringing the tables up to date"));
    const auto unlock = [&] {
        run(QStringLiteral("SELECT pg_advisory_unlock(?)"), {QVariant::fromValue<qlonglong>(kSchemaLock)});
    };
    try {
        // Another station may have done it while this one waited.
        const int before = schemaVersion();
        if (before < kSchemaVersion) {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (!db.transaction())
                fail(QStringLiteral("cannot begin a transaction (%1)").arg(db.lastError().text().simplified()));
            try {
                for (const char* sql : kCreateSchema)
                    run(QString::fromLatin1(sql));
                run(QStringLiteral("INSERT INTO mirel_schema (version) VALUES (?)"), {kSchemaVersion});
                if (!db.commit())
                    fail(QStringLiteral("cannot commit (%1)").arg(db.lastError().text().simplified()));
            } catch (...) {
                db.rollback();
                throw;
            }
            if (m_notice)
                m_notice(before == 0 ? QStringLiteral("%1: the code store's tables were made (version %2)")
                                           .arg(m_path)
                                           .arg(kSchemaVersion)
                                     : QStringLiteral("%1: the code store's tables were brought from version %2 to "
                                                      "version %3, once for every station")
                                           .arg(m_path)
                                           .arg(before)
                                           .arg(kSchemaVersion));
        }
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
}

QSqlQuery ServerCodeStore::run(const QString& sql, const QVariantList& values) const {
    requireOpen();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        if (isConflict(error.nativeErrorCode()))
            throw ConflictError((m_path + QStringLiteral(": ") + text.simplified()).toStdString(),
                                CodeStoreError::Kind::InUse);
        if (isLockTimeout(error.nativeErrorCode()))
            fail(QStringLiteral("is in use by another program: gave up waiting %1 s (--wait) for a lock another "
                                "station holds (%2)")
                     .arg(waitLimitMs() / 1000.0, 0, 'f', 1)
                     .arg(text.simplified()),
                 CodeStoreError::Kind::InUse);
        fail(text.simplified());
    }
    return query;
}

void ServerCodeStore::copyIn(const char* sql, const std::string& rows) const {
    const QVariant handle = QSqlDatabase::database(m_connection, false).driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        fail(QStringLiteral("the QPSQL driver gave no PostgreSQL handle (%1)").arg(QLatin1String(handle.typeName())));
    const PqLibrary& pq = libpq();
    if (!pq.error.isEmpty())
        fail(pq.error);
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    const auto serverError = [&](PGresult* result) {
        const char* state = result ? pq.PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString text = QString::fromUtf8(pq.PQerrorMessage(conn)).simplified();
        const bool conflict = state && isConflict(QString::fromLatin1(state));
        pq.PQclear(result);
        if (conflict)
            throw ConflictError((m_path + QStringLiteral(": ") + text).toStdString(), CodeStoreError::Kind::InUse);
        fail(text);
    };
    PGresult* start = pq.PQexec(conn, sql);
    if (pq.PQresultStatus(start) != PGRES_COPY_IN)
        serverError(start);
    pq.PQclear(start);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < rows.size(); at += kPiece) {
        const size_t n = std::min(kPiece, rows.size() - at);
        if (pq.PQputCopyData(conn, rows.data() + at, static_cast<int>(n)) != 1)
            serverError(nullptr);
    }
    if (pq.PQputCopyEnd(conn, nullptr) != 1)
        serverError(nullptr);
    PGresult* end = pq.PQgetResult(conn);
    const bool ok = pq.PQresultStatus(end) == PGRES_COMMAND_OK;
    if (!ok)
        serverError(end);
    pq.PQclear(end);
    while (PGresult* more = pq.PQgetResult(conn))
        pq.PQclear(more);
}

bool ServerCodeStore::inTransaction(const std::function<bool()>& work, bool refresh) {
    requireOpen();
    endReaders();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    for (int attempt = 1;; ++attempt) {
        if (!db.transaction())
            fail(QStringLiteral("cannot begin a transaction (%1)").arg(db.lastError().text().simplified()));
        try {
            const bool done = work();
            if (!done) {
                db.rollback();
                if (refresh)
                    refreshCount();
                return false;
            }
            if (!db.commit()) {
                const QSqlError error = db.lastError();
                db.rollback();
                if (isConflict(error.nativeErrorCode()) && attempt < kTries)
                    continue;
                fail(QStringLiteral("cannot commit (%1)").arg(error.text().simplified()));
            }
            if (refresh)
                refreshCount();
            return true;
        } catch (const ConflictError&) {
            db.rollback();
            if (attempt >= kTries) {
                if (refresh)
                    refreshCount();
                throw;
            }
        } catch (...) {
            db.rollback();
            if (refresh)
                refreshCount();
            throw;
        }
    }
}

void ServerCodeStore::refreshCount() const {
    QSqlQuery q = run(QStringLiteral("SELECT count(*), min(ID), max(ID) FROM reg WHERE station = ?"), {m_station});
    q.next();
    m_count = q.value(0).toLongLong();
    m_firstId = q.value(1).toLongLong();
    m_dense = m_count == 0 || q.value(2).toLongLong() - m_firstId + 1 == m_count;
}

std::vector<CodeRecord> ServerCodeStore::records(std::int64_t position, std::int64_t limit) const {
    if (position < 0 || limit <= 0)
        return {};
    QSqlQuery q =
        m_dense
            ? run(QStringLiteral(
                      "SELECT ID, NO, key0, key1 FROM reg WHERE station = ? AND ID >= ? ORDER BY ID LIMIT ?"),
                  {m_station, QVariant::fromValue<qlonglong>(m_firstId + position),
                   QVariant::fromValue<qlonglong>(limit)})
            : run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? ORDER BY ID LIMIT ? OFFSET ?"),
                  {m_station, QVariant::fromValue<qlonglong>(limit), QVariant::fromValue<qlonglong>(position)});
    std::vector<CodeRecord> rows;
    while (q.next())
        rows.push_back(rowRecord(q));
    return rows;
}

std::vector<CodeRecord> ServerCodeStore::recordsAfter(std::int64_t afterId, std::int64_t limit) const {
    if (limit <= 0)
        return {};
    QSqlQuery q =
        run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? AND ID > ? ORDER BY ID LIMIT ?"),
            {m_station, QVariant::fromValue<qlonglong>(afterId), QVariant::fromValue<qlonglong>(limit)});
    std::vector<CodeRecord> rows;
    while (q.next())
        rows.push_back(rowRecord(q));
    return rows;
}

std::optional<CodeRecord> ServerCodeStore::longestCode() const {
    QSqlQuery q = run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? "
                                     "ORDER BY length(key1) DESC, ID LIMIT 1"),
                      {m_station});
    if (!q.next())
        return std::nullopt;
    return rowRecord(q);
}

CodeReader ServerCodeStore::reader(std::int64_t limit) const {
    requireOpen();
    auto source = std::make_shared<detail::PagedReader>();
    source->store = this;
    keepReader(source);
    return CodeReader(std::move(source), limit);
}

bool ServerCodeStore::deleteAll(const Progress& progress) {
    requireOpen();
    const std::int64_t total = m_count;
    if (progress && !progress(0, total))
        return false;
    inTransaction([&] {
        run(QStringLiteral("DELETE FROM reg WHERE station = ?"), {m_station});
        return true;
    });
    if (progress)
        progress(total, total);
    return true;
}

void ServerCodeStore::clearDeadRuns() {
    // A run whose advisory lock is free has no station left: its codes were
    // never issued. (The lock of a run is taken in the transaction that
    // writes it, so a live run is never seen without its lock.)
    QSqlQuery runs = run(QStringLiteral("SELECT id FROM reg_runs WHERE state = 'running'"));
    std::vector<std::int64_t> open;
    while (runs.next())
        open.push_back(runs.value(0).toLongLong());
    for (const std::int64_t id : open) {
        const QVariantList lock{kRunLockClass, static_cast<int>(id)};
        QSqlQuery free = run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), lock);
        if (!free.next() || !free.value(0).toBool())
            continue;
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

std::int64_t ServerCodeStore::reserveIds(std::int64_t count) {
    std::int64_t first = 0;
    inTransaction(
        [&] {
            waitForAdvisoryLock(QStringLiteral("SELECT pg_try_advisory_xact_lock(?)"),
                                {QVariant::fromValue<qlonglong>(kIdLock)},
                                QStringLiteral("another station numbering its new records"));
            QSqlQuery next = run(QStringLiteral("SELECT nextval(pg_get_serial_sequence('reg', 'id'))"));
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

bool ServerCodeStore::generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress) {
    if (count < 0)
        fail(QStringLiteral("cannot generate %1 codes: the quantity must be 0 or more").arg(count));
    requireOpen();
    requireSeedRoom(seed, count);
    if (progress && !progress(0, count))
        return false;
    endReaders();
    clearDeadRuns();
    const QString seedText = utf8(seed);
    // The run: written with its advisory lock taken, so that it is never seen
    // without it while its station lives.
    std::int64_t runId = 0;
    inTransaction(
        [&] {
            QSqlQuery made = run(QStringLiteral("INSERT INTO reg_runs (station, seed, started, state) "
                                                "VALUES (?, ?, ?, 'running') RETURNING id"),
                                 {m_station, seedText, nowText()});
            made.next();
            runId = made.value(0).toLongLong();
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
    CodeList fresh = list.renewed();
    std::vector<std::int64_t> blocks;
    try {
        std::map<std::int64_t, int> used;
        std::int64_t issuedBefore = 0;
        {
            QSqlQuery usage = run(QStringLiteral("SELECT block, count(*) FROM reg_issued WHERE seed = ? AND "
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
                QSqlQuery q = run(QStringLiteral("SELECT start FROM reg_issued WHERE seed = ? AND block = ?"),
                                  {seedText, QVariant::fromValue<qlonglong>(block)});
                std::vector<int> taken;
                while (q.next())
                    taken.push_back(q.value(0).toInt());
                return taken;
            },
            [&](std::int64_t block) {
                if (block > claimedUpTo) {
                    const std::int64_t last = block + kClaimBlocks - 1;
                    QSqlQuery q = run(QStringLiteral("INSERT INTO reg_blocks (seed, block, run) SELECT ?, b, ? FROM "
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
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS mirel_stage (k BIGINT, code TEXT, block BIGINT, "
                           "start INTEGER)"));
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS mirel_kept (k BIGINT, code TEXT)"));
        run(QStringLiteral("TRUNCATE mirel_kept"));
        std::int64_t k = 0;    // draw order, kept in the tables
        std::int64_t kept = 0; // codes of the run so far
        std::string rows, line;
        std::vector<std::pair<std::int64_t, std::string>> chunk, drawnNow;
        const QString now = nowText();
        while (kept < count) {
            chunk.clear();
            std::int64_t wanted = std::min(kChunk, count - kept);
            while (wanted > 0) {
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
                        accepted.clear();
                        run(QStringLiteral("TRUNCATE mirel_stage"));
                        copyIn("COPY mirel_stage (k, code, block, start) FROM STDIN", rows);
                        QSqlQuery in =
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
                for (auto& entry : drawnNow)
                    if (accepted.contains(entry.first))
                        chunk.push_back(std::move(entry));
                wanted -= static_cast<std::int64_t>(accepted.size());
            }
            for (const auto& [unused, code] : chunk) {
                line.assign(std::to_string(++kept));
                line += ' ';
                line += code;
                fresh.append(line);
            }
            if (progress && kept < count && !progress(kept, count)) {
                abandon();
                return false;
            }
        }
        const std::int64_t firstId = count > 0 ? reserveIds(count) : 0;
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
        if (!done) {
            abandon();
            return false;
        }
        release();
        blocks = draw.blocks();
    } catch (...) {
        abandon();
        refreshCount();
        throw;
    }
    list = std::move(fresh);
    m_generation = GenerationReport{count};
    if (!blocks.empty())
        m_generation = GenerationReport{count, static_cast<std::int64_t>(blocks.size()), blocks.front(), blocks.back()};
    return true;
}

bool ServerCodeStore::importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress) {
    requireOpen();
    checkImportText(fileBytes, QStringLiteral("the import text"));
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
        fresh = list.renewed();
        report = ImportReport{total};
        run(QStringLiteral("CREATE TEMP TABLE mirel_lines (k BIGINT, no TEXT, key0 TEXT, key1 TEXT) ON COMMIT DROP"));
        std::string rows;
        for (std::int64_t k = 0; k < total; ++k) {
            const std::string_view line = lines[static_cast<size_t>(k)];
            const ImportFields fields = splitImportLine(line);
            appendNumber(rows, k);
            for (std::string_view field : {fields.no, fields.key0, fields.key1}) {
                rows += '\t';
                appendCopyField(rows, core::toUtf8(field));
            }
            rows += '\n';
            fresh.append(line);
        }
        copyIn("COPY mirel_lines (k, no, key0, key1) FROM STDIN", rows);
        QSqlQuery before = run(QStringLiteral("SELECT key1 FROM mirel_lines l WHERE key1 <> '' AND EXISTS "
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
        QSqlQuery codes = run(QStringLiteral("SELECT count(*) FROM mirel_lines WHERE key1 <> ''"));
        codes.next();
        const std::int64_t withCode = codes.value(0).toLongLong();
        QSqlQuery issued = run(QStringLiteral("INSERT INTO reg_issued (code, issued_at, origin, station) "
                                              "SELECT DISTINCT key1, ?, 'import', ? FROM mirel_lines WHERE key1 <> '' "
                                              "ON CONFLICT (code) DO NOTHING"),
                               {nowText(), m_station});
        report.alreadyIssued = withCode - issued.numRowsAffected();
        run(QStringLiteral("DELETE FROM reg WHERE station = ?"), {m_station});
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

void ServerCodeStore::backupTo(const QString& target) {
    throw CodeStoreError((target + QStringLiteral(": backup failed: the code store is on a PostgreSQL server (") +
                          m_path + QStringLiteral("); back it up there with pg_dump"))
                             .toStdString());
}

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
        run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        std::int64_t lastId = 0;
        std::int64_t taken = 0;
        std::int64_t toSkip = std::max<std::int64_t>(skip, 0);
        if (toSkip > 0) {
            QSqlQuery q = run(QStringLiteral("SELECT ID FROM reg WHERE station = ? ORDER BY ID LIMIT 1 OFFSET ?"),
                              {m_station, QVariant::fromValue<qlonglong>(toSkip - 1)});
            if (!q.next()) {
                db.commit();
                return;
            }
            lastId = q.value(0).toLongLong();
        }
        for (;;) {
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

PrintedBefore ServerCodeStore::findPrinted(const QString& holder) const {
    PrintedBefore found;
    if (!holder.isEmpty()) {
        QSqlQuery held = run(QStringLiteral("SELECT c.code, count(*) OVER () FROM mirel_job_codes c WHERE EXISTS "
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
    QSqlQuery q = run(
        QStringLiteral("SELECT c.code, (SELECT p.job FROM reg_printed p WHERE p.code = c.code ORDER BY p.id DESC "
                       "LIMIT 1), count(*) OVER () FROM mirel_job_codes c WHERE EXISTS (SELECT 1 FROM reg_printed p "
                       "WHERE p.code = c.code) OR EXISTS (SELECT 1 FROM reg_reissued r WHERE r.code = c.code) "
                       "ORDER BY c.k LIMIT ?"),
        {static_cast<int>(kImportExamples)});
    while (q.next()) {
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

void ServerCodeStore::releaseDead() {
    QSqlQuery q = run(QStringLiteral("SELECT DISTINCT holder, pid FROM reg_pending WHERE host = ?"),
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
        for (const std::int64_t k : print.blank) {
            appendNumber(blank, k);
            blank += '\n';
        }
        run(QStringLiteral("CREATE TEMP TABLE mirel_job_blank (k BIGINT) ON COMMIT DROP"));
        if (!blank.empty())
            copyIn("COPY mirel_job_blank (k) FROM STDIN", blank);
        run(QStringLiteral("INSERT INTO reg_printed (code, printed_at, job, output, station, copies, blank) "
                           "SELECT c.code, ?, ?, ?, ?, ?, CASE WHEN EXISTS (SELECT 1 FROM mirel_job_blank b "
                           "WHERE b.k = c.k) THEN 1 ELSE 0 END FROM mirel_job_codes c ORDER BY c.k"),
            {nowText(), print.job, print.output, m_station, std::max(print.copies, 1)});
        if (!print.holder.isEmpty())
            run(QStringLiteral("DELETE FROM reg_pending WHERE holder = ?"), {print.holder});
        return true;
    });
}

JobPrints ServerCodeStore::jobPrints(const QString& job) const {
    QSqlQuery q =
        run(QStringLiteral("SELECT count(*), min(id), max(id) FROM reg_printed WHERE job = ? AND station = ?"),
            {job, m_station});
    JobPrints prints;
    if (!q.next() || q.value(0).toLongLong() == 0)
        return prints;
    prints.codes = q.value(0).toLongLong();
    const QVariant firstId = q.value(1), lastId = q.value(2);
    QSqlQuery first = run(QStringLiteral("SELECT code FROM reg_printed WHERE id = ?"), {firstId});
    if (first.next())
        prints.firstCode = ansiOf(first.value(0));
    QSqlQuery last = run(QStringLiteral("SELECT code FROM reg_printed WHERE id = ?"), {lastId});
    if (last.next())
        prints.lastCode = ansiOf(last.value(0));
    return prints;
}

std::int64_t ServerCodeStore::highestJob() const {
    // Fifteen digits at most: no job text can make the number overflow.
    QSqlQuery q =
        run(QStringLiteral("SELECT coalesce(max(substring(job from '^[0-9]{1,15}')::bigint), 0) FROM reg_printed"));
    q.next();
    return q.value(0).toLongLong();
}

CodeHistory ServerCodeStore::verify(std::string_view code, bool record) {
    requireOpen();
    const QString text = utf8(code);
    CodeHistory history;
    // One statement, its own transaction: the check is recorded and the
    // register read at once (the inserted check is not yet visible to the
    // statement, so it is counted apart). The prints are asked for only when
    // there are any.
    QSqlQuery q = run(QStringLiteral("WITH checked AS (INSERT INTO reg_checked (code, checked_at, station) "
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
        if (!q.value(7).isNull()) {
            history.seed = ansiOf(q.value(6));
            history.block = q.value(7).toLongLong();
            history.start = q.value(8).toInt();
        }
    }
    if (history.printed > 0) {
        QSqlQuery prints = run(QStringLiteral("SELECT printed_at, job, output, station, copies, blank FROM reg_printed "
                                              "WHERE code = ? ORDER BY id DESC LIMIT 100"),
                               {text});
        while (prints.next())
            history.prints.push_back(CodePrint{prints.value(0).toString(), prints.value(1).toString(),
                                               prints.value(2).toString(), prints.value(3).toString(),
                                               prints.value(4).toInt(), prints.value(5).toInt() != 0});
    }
    return history;
}

} // namespace mirel::codes
