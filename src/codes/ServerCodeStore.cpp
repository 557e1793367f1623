#include "codes/ServerCodeStore.h"

#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
#include "codes/ServerStoreRows.h"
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

using namespace server;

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

// How long a wait lasts unless the store's owner says (setBusyWait).
constexpr std::int64_t kDefaultWaitMs = 5000;
// A transaction the server aborted for a conflict is tried this many times.
constexpr int kTries = 5;

// SQLSTATEs of conflicts that running the transaction again resolves.
bool isConflict(const QString& state) {
    return state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("23505");
}

// The SQLSTATE of a lock not granted within lock_timeout.
bool isLockTimeout(const QString& state) { return state == QLatin1String("55P03"); }

struct ConflictError : CodeStoreError {
    using CodeStoreError::CodeStoreError;
};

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

void ServerCodeStore::backupTo(const QString& target) {
    throw CodeStoreError((target + QStringLiteral(": backup failed: the code store is on a PostgreSQL server (") +
                          m_path + QStringLiteral("); back it up there with pg_dump"))
                             .toStdString());
}

} // namespace mirel::codes
