/*
 * Keeps the code register of one station in a PostgreSQL database, beside other stations' rows in
 * the same tables, filtered by the station column. The constructor parses the connection text and
 * calls open(), which connects through Qt's QPSQL driver, sets lock_timeout and, when the stored
 * schema version differs, runs migrate() under an advisory lock. Every later statement goes
 * through run(), which drives libpq directly on the driver's connection. While a statement waits,
 * run() uses lockWait() on a second connection to find who holds the lock and asks the BusyWait
 * whether to keep waiting. inTransaction() wraps work in a transaction that is retried on
 * conflicts; refreshCount() sets m_count, m_firstId and m_dense, which records() relies on.
 */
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

namespace {

// Numbered into each store's Qt connection name, so that several stores in one process get
// distinct QSqlDatabase names.
std::atomic<int> connectionCounter{0};

// The schema carries its version in table mirel_schema. Opening a store only
// reads it: no statement that opening runs waits for another station. A
// store of an older version (or an empty database) is brought up to date once,
// in one transaction, by the first program of this version that opens it,
// under an advisory lock so that two stations never do it at the same time.
// Version 1 is the schema from before the version was kept.
constexpr int kSchemaVersion = 4;
// Key passed to pg_try_advisory_lock by migrate(); every program of this schema uses the same key,
// so only one of them migrates at a time.
constexpr std::int64_t kSchemaLock = 0x6d6972656c01; // "mirel" 1
// Run in this order inside migrate()'s one transaction. Every statement is IF NOT EXISTS or ADD
// COLUMN IF NOT EXISTS, so running the whole list over a store of any older version, or over an
// empty database, only adds what is missing. The final DELETE empties mirel_schema so that the
// version row migrate() inserts next is the only one.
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
    // Version 4: the checks of the verification service name their client by
    // a salted hash of its address.
    "ALTER TABLE reg_checked ADD COLUMN IF NOT EXISTS client TEXT",
    "CREATE TABLE IF NOT EXISTS mirel_schema (version INTEGER NOT NULL)",
    "DELETE FROM mirel_schema",
};

// Turns a ConnectionError into a CodeStoreError, so the constructor's callers see one error type
// for a bad connection text as for a failed connection.
ServerConnection checkedConnection(const QString& text) {
    try {
        return parseServerConnection(text);
    } catch (const ConnectionError& e) {
        throw CodeStoreError(e.what());
    }
}

// libpq, loaded by the first statement: the QPSQL driver has it loaded by
// then, and programs that never reach a server do without it. Statements go
// through it rather than QSqlQuery, so that a statement that waits for a
// lock lets this thread go on (to say so, and to cancel it).
struct PqLibrary {
    // Each member has the exact type of the libpq function of the same name and is filled by
    // libpq(); a function that was not resolved leaves its pointer null.
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQgetCancel) PQgetCancel = nullptr;
    decltype(&::PQcancel) PQcancel = nullptr;
    decltype(&::PQfreeCancel) PQfreeCancel = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQbackendPID) PQbackendPID = nullptr;
    QString error; // empty when every function is there
};

// Built once per process: a function-local static is initialised only once, even across threads.
// Because the checks are joined with &&, lookup stops at the first missing symbol, leaves the
// later pointers null and stores the loader's message in error; run() and copyIn() test error
// before calling any pointer.
const PqLibrary& libpq() {
    static const PqLibrary library = [] {
        core::SharedLibrary so({"libpq.so.5", "libpq.so"});
        PqLibrary api;
        bool all = so.Loaded();
        all = all && so.Resolve(api.PQresultErrorField, "PQresultErrorField");
        all = all && so.Resolve(api.PQresultErrorMessage, "PQresultErrorMessage");
        all = all && so.Resolve(api.PQerrorMessage, "PQerrorMessage");
        all = all && so.Resolve(api.PQclear, "PQclear");
        all = all && so.Resolve(api.PQexec, "PQexec");
        all = all && so.Resolve(api.PQresultStatus, "PQresultStatus");
        all = all && so.Resolve(api.PQputCopyData, "PQputCopyData");
        all = all && so.Resolve(api.PQputCopyEnd, "PQputCopyEnd");
        all = all && so.Resolve(api.PQgetResult, "PQgetResult");
        all = all && so.Resolve(api.PQsendQueryParams, "PQsendQueryParams");
        all = all && so.Resolve(api.PQconsumeInput, "PQconsumeInput");
        all = all && so.Resolve(api.PQisBusy, "PQisBusy");
        all = all && so.Resolve(api.PQsocket, "PQsocket");
        all = all && so.Resolve(api.PQgetCancel, "PQgetCancel");
        all = all && so.Resolve(api.PQcancel, "PQcancel");
        all = all && so.Resolve(api.PQfreeCancel, "PQfreeCancel");
        all = all && so.Resolve(api.PQntuples, "PQntuples");
        all = all && so.Resolve(api.PQgetvalue, "PQgetvalue");
        all = all && so.Resolve(api.PQgetisnull, "PQgetisnull");
        all = all && so.Resolve(api.PQftype, "PQftype");
        all = all && so.Resolve(api.PQcmdTuples, "PQcmdTuples");
        all = all && so.Resolve(api.PQbackendPID, "PQbackendPID");
        if (!all)
            api.error = so.Error();
        return api;
    }();
    return library;
}

// `sql` with its `?` marks numbered as the server wants them ($1, $2, ...);
// a `?` inside quotes is text.
QByteArray numberedMarks(const QString& sql) {
    // Example: "SELECT ? WHERE a = '?' AND b = ?" becomes "SELECT $1 WHERE a = '?' AND b = $2". A
    // doubled quote inside a literal closes the quote and opens it again at once, so its contents
    // stay quoted.
    QByteArray out;
    const QByteArray in = sql.toUtf8();
    out.reserve(in.size() + 16);
    int mark = 0;
    char quote = 0;
    for (const char c : in) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            // The opening quote character is remembered, so the other kind of quote inside it does
            // not end it.
            quote = c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++mark);
            // Skips appending the '?' itself, which the $n has replaced.
            continue;
        }
        out += c;
    }
    return out;
}

// A value of a column, by the column's type.
QVariant columnValue(const char* text, unsigned type) {
    // PostgreSQL type OIDs as PQftype reports them. Results come back in text form (run() asks for
    // format 0), so a bool arrives as "t" or "f". Every other type, numeric and timestamp
    // included, becomes a QString.
    constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23;
    switch (type) {
    case kBool: return QVariant(text[0] == 't');
    case kInt8: return QVariant::fromValue<qlonglong>(std::strtoll(text, nullptr, 10));
    case kInt2:
    case kInt4: return QVariant(static_cast<int>(std::strtol(text, nullptr, 10)));
    default: return QVariant(QString::fromUtf8(text));
    }
}

// The application name a station's connections carry: "mirel:" and the
// station in percent-encoded UTF-8 (the server keeps only printable ASCII,
// 63 bytes of it), so that another station waiting for one of its locks can
// name it.
constexpr QLatin1StringView kApplicationPrefix("mirel:");
// Limit in bytes for the whole name, prefix included.
constexpr int kApplicationNameBytes = 63;

// Example: station "A 1" gives "mirel:A%201". When the name is longer than 63 bytes, the cut moves
// back to a '%' at byte 61 or 62, so no partial %XX triple is left at the end. lockWait() turns
// the name back into the station.
QByteArray applicationName(const QString& station) {
    QByteArray name =
        QByteArray(kApplicationPrefix.data(), kApplicationPrefix.size()) + station.toUtf8().toPercentEncoding();
    if (name.size() > kApplicationNameBytes) {
        int cut = kApplicationNameBytes;
        // Not inside a %XX triple.
        for (int i = cut - 2; i < cut; ++i)
            if (name[i] == '%')
                cut = i;
        name.truncate(cut);
    }
    return name;
}

} // namespace

// Moves to the following row of the held result. With no result, or past the last row, it returns
// false and leaves the position unchanged, so callers loop with while (q.next()).
bool ServerRows::next() {
    if (!m_result || m_row + 1 >= libpq().PQntuples(m_result.get()))
        return false;
    ++m_row;
    return true;
}

// A NULL column, a missing result, or a read before the first next() gives an invalid QVariant;
// read with toLongLong or toInt, it gives 0.
QVariant ServerRows::value(int column) const {
    const PqLibrary& pq = libpq();
    if (!m_result || m_row < 0 || pq.PQgetisnull(m_result.get(), m_row, column))
        return {};
    return columnValue(pq.PQgetvalue(m_result.get(), m_row, column), pq.PQftype(m_result.get(), column));
}

// PQcmdTuples gives the count as text, and an empty string for commands that report none; strtoll
// turns that empty string into 0.
std::int64_t ServerRows::numRowsAffected() const {
    return m_result ? std::strtoll(libpq().PQcmdTuples(m_result.get()), nullptr, 10) : 0;
}

namespace detail {

// A reader over a server store: the records in pages of a few thousand by
// their ID, so a print run over a million codes holds one page at a time.
struct PagedReader final : ReaderSource {
    // Not owned: the store must outlive the reader, whose fetch() calls recordsAfter() on it.
    const ServerCodeStore* store = nullptr;
    std::vector<CodeRecord> page;
    size_t index = 0;
    // ID of the last record handed out; the next page starts after it.
    std::int64_t lastId = 0;
    bool over = false;

    // Starts again from the first ID but leaves over as it is, so a reader that end() stopped
    // stays stopped.
    void rewind() override {
        page.clear();
        index = 0;
        lastId = 0;
    }
    bool fetch(CodeRecord& record) override {
        if (over)
            return false;
        if (index >= page.size()) {
            // Keyset paging: recordsAfter() selects this station's rows with ID > lastId in ID
            // order. A page stays correct even when IDs have gaps or rows change between pages,
            // which OFFSET paging would not do.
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

// The connection text is parsed twice: the base class gets publicConnection() of it, and m_server
// keeps the full parse, which open() and lockWait() use to connect. The lock-watching connection
// is named after m_connection with "-locks". An empty station leaves m_station as the base class
// set it. The base setBusyWait is enough here because open() below sets lock_timeout itself.
ServerCodeStore::ServerCodeStore(const QString& connection, const QString& station, const StoreWaiting& waiting)
    : SqlCodeStore(publicConnection(checkedConnection(connection)), QStringLiteral("QPSQL"),
                   QStringLiteral("PostgreSQL"), QStringLiteral("mirel-server-codes-%1").arg(++connectionCounter)),
      m_server(checkedConnection(connection)), m_watchConnection(m_connection + QStringLiteral("-locks")) {
    if (!station.isEmpty())
        m_station = station;
    CodeStore::setBusyWait(waiting.wait, waiting.limitMs);
    m_notice = waiting.notice;
    open();
}

// Once connected, the new limit is also sent to the server session, because lock_timeout is a
// session setting.
void ServerCodeStore::setBusyWait(BusyWait wait, std::int64_t limitMs) {
    CodeStore::setBusyWait(std::move(wait), limitMs);
    if (isOpen())
        applyLockTimeout();
}

// A negative limit means none was given, and kDefaultWaitMs applies.
std::int64_t ServerCodeStore::waitLimitMs() const { return m_waitLimitMs >= 0 ? m_waitLimitMs : kDefaultWaitMs; }

void ServerCodeStore::applyLockTimeout() const {
    // Every lock the server would wait for is waited for this long at most
    // (0 would mean for ever to the server: 1 ms gives up at once).
    run(QStringLiteral("SET lock_timeout = %1").arg(std::max<std::int64_t>(1, waitLimitMs())));
}

// Polls a try-lock statement every 20 ms instead of blocking in pg_advisory_lock, so the BusyWait
// can be asked and the wait stays bounded. The loop gives up when the BusyWait says no, when it
// throws, or when waitLimitMs() has passed. Example: with a 5000 ms limit, it throws InUse with
// "after 5.0 s".
void ServerCodeStore::waitForAdvisoryLock(const QString& lockSql, const QVariantList& values,
                                          const QString& waitingFor) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        ServerRows q = run(lockSql, values);
        if (q.next() && q.value(0).toBool())
            return;
        const std::int64_t waited = clock.elapsed();
        bool more = false;
        try {
            // Without a BusyWait only the limit counts; with one, the callback and the limit must
            // both allow more waiting.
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

// Only the lock-watching connection that lockWait() may have added is closed and removed here; the
// main connection is not touched.
ServerCodeStore::~ServerCodeStore() {
    if (QSqlDatabase::contains(m_watchConnection)) {
        QSqlDatabase::database(m_watchConnection, false).close();
        QSqlDatabase::removeDatabase(m_watchConnection);
    }
}

// Example: empty host, port 5433, database "codes", station "S1" gives "PostgreSQL 服务器
// localhost:5433/codes（工位 S1）". User and password are not shown.
QString ServerCodeStore::description() const {
    const ServerConnection& parts = m_server;
    QString where = parts.host.isEmpty() ? QStringLiteral("localhost") : parts.host;
    if (parts.port > 0)
        where += QLatin1Char(':') + QString::number(parts.port);
    if (!parts.database.isEmpty())
        where += QLatin1Char('/') + parts.database;
    return QStringLiteral("PostgreSQL 服务器 %1（工位 %2）").arg(where, m_station);
}

// Every message starts with m_path, so errors name the store they came from.
void ServerCodeStore::fail(const QString& what, CodeStoreError::Kind kind) const {
    throw CodeStoreError((m_path + QStringLiteral(": ") + what).toStdString(), kind);
}

void ServerCodeStore::requireOpen() const {
    if (!isOpen())
        fail(QStringLiteral("the code store is not open"));
}

// close() first, so opening again starts from a fresh connection.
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
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=%2")
                             .arg(std::clamp<std::int64_t>((waitLimitMs() + 999) / 1000, 2, 10))
                             .arg(QString::fromLatin1(applicationName(m_station))));
    // The driver's message is passed through core::withoutSecrets with the password, so the
    // password is kept out of the error text.
    if (!db.open())
        fail(QStringLiteral("cannot connect to the PostgreSQL server (%1)")
                 .arg(core::withoutSecrets(db.lastError().text().simplified(), {parts.password})));
    try {
        // Keeps the server from sending notices, such as those that IF NOT EXISTS statements raise
        // when the object already exists.
        run(QStringLiteral("SET client_min_messages = warning"));
        applyLockTimeout();
        // Any difference, a newer version included, goes to migrate(), which refuses a newer one.
        if (schemaVersion() != kSchemaVersion)
            migrate();
        refreshCount();
    } catch (...) {
        db.close();
        throw;
    }
}

// to_regclass gives NULL for a missing table instead of raising an error, so an empty database
// reads as version 0.
int ServerCodeStore::schemaVersion() const {
    ServerRows exists = run(QStringLiteral("SELECT to_regclass('mirel_schema') IS NOT NULL"));
    if (!exists.next() || !exists.value(0).toBool())
        return 0;
    ServerRows version = run(QStringLiteral("SELECT coalesce(max(version), 0) FROM mirel_schema"));
    return version.next() ? version.value(0).toInt() : 0;
}

// The version is read before taking the lock, so a newer store is refused without waiting, and
// read again once the lock is held. The advisory lock is session-level, so it lasts across the
// transaction and must be released on both the normal and the exception path.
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
            // db.transaction() sends BEGIN on the same server connection that run() uses through
            // libpq, so every CREATE and ALTER belongs to this transaction. PostgreSQL DDL is
            // transactional, so a failure part-way rolls back to the old version.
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
            // m_notice is optional; without it the change happens silently.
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

namespace {

// How soon, and how often after that, a statement still running is looked
// at for a lock it waits for.
constexpr std::int64_t kFirstLockLookMs = 500;
constexpr std::int64_t kLockLookMs = 1000;
// How often the BusyWait is asked while a statement waits for a lock.
constexpr int kWaitTickMs = 20;

// The QPSQL driver's handle is a QVariant holding the libpq connection pointer, under either type
// name; anything else gives null, and run() then fails.
PGconn* pgConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace

// The single path for statements. Each '?' in sql is bound to the value at the same place in
// values: a null QVariant is sent as SQL NULL, a bool as the text true or false, and anything else
// as its string in UTF-8. The server infers the parameter types, and results come back as text.
ServerRows ServerCodeStore::run(const QString& sql, const QVariantList& values) const {
    requireOpen();
    const PqLibrary& pq = libpq();
    if (!pq.error.isEmpty())
        fail(pq.error);
    PGconn* conn = pgConnection(QSqlDatabase::database(m_connection, false));
    if (!conn)
        fail(QStringLiteral("the QPSQL driver gave no PostgreSQL handle"));
    const QByteArray statement = numberedMarks(sql);
    std::vector<QByteArray> texts;
    // Reserving texts up front means push_back never reallocates, so the constData() pointers
    // stored in params stay valid until the statement is sent.
    texts.reserve(static_cast<size_t>(values.size()));
    std::vector<const char*> params;
    for (const QVariant& value : values) {
        if (value.isNull()) {
            params.push_back(nullptr);
            continue;
        }
        texts.push_back(value.typeId() == QMetaType::Bool ? QByteArray(value.toBool() ? "true" : "false")
                                                          : value.toString().toUtf8());
        params.push_back(texts.back().constData());
    }
    if (pq.PQsendQueryParams(conn, statement.constData(), static_cast<int>(params.size()), nullptr, params.data(),
                             nullptr, nullptr, 0) != 1)
        fail(QString::fromUtf8(pq.PQerrorMessage(conn)).simplified());

    // The answer, while this thread looks whether the statement waits for a
    // lock and, when it does, asks the BusyWait whether to go on waiting.
    QElapsedTimer clock;
    clock.start();
    std::int64_t nextLook = kFirstLockLookMs;
    QString waitingFor;
    bool gaveUp = false;
    // Until a lock wait is seen, poll sleeps up to the next lockWait() look, clamped to 1..1000
    // ms. Example: 120 ms in, with the next look at 500 ms, the timeout is 380. While waiting for
    // a lock, or after giving up, the tick is 20 ms, so the BusyWait is asked often.
    while (pq.PQisBusy(conn) != 0) {
        const std::int64_t waited = clock.elapsed();
        pollfd socket{pq.PQsocket(conn), POLLIN, 0};
        const int timeout = !waitingFor.isEmpty() || gaveUp
                                ? kWaitTickMs
                                : static_cast<int>(std::clamp<std::int64_t>(nextLook - waited, 1, kLockLookMs));
        // A poll error other than an interrupted call leaves the loop; PQgetResult below then
        // reports the state of the connection.
        if (::poll(&socket, 1, timeout) < 0 && errno != EINTR)
            break;
        if (pq.PQconsumeInput(conn) != 1)
            break; // the connection failed: PQgetResult says how
        // After giving up, the loop only drains input until the server answers the cancel.
        if (gaveUp || pq.PQisBusy(conn) == 0)
            continue;
        const std::int64_t now = clock.elapsed();
        // The first look is at 500 ms, then one every 1000 ms. An empty answer clears waitingFor,
        // so the BusyWait is not asked while the statement merely works.
        if (now >= nextLook) {
            const QString found = lockWait();
            if (!found.isEmpty())
                waitingFor = found;
            else if (!waitingFor.isEmpty())
                waitingFor.clear(); // granted; the statement is still at work
            nextLook = now + kLockLookMs;
        }
        if (waitingFor.isEmpty())
            continue;
        bool more = false;
        try {
            // now is the time since the statement was sent, not since the lock wait was first
            // seen.
            more = m_busyWait ? m_busyWait(now, waitingFor) && now < waitLimitMs() : now < waitLimitMs();
        } catch (...) {
            more = false;
        }
        if (!more) {
            gaveUp = true;
            // PQcancel sends the request over a separate connection. The statement then ends with
            // an error, unless it finished first, in which case its result stands.
            if (PGcancel* cancel = pq.PQgetCancel(conn)) {
                char error[256];
                pq.PQcancel(cancel, error, sizeof error);
                pq.PQfreeCancel(cancel);
            }
        }
    }
    ServerRows rows;
    // Drains every result, so the connection is ready for the next statement. The first result is
    // kept unless a later one is a fatal error, which replaces it, so a multi-result answer
    // reports its error. ServerRows frees the kept result with PQclear.
    while (PGresult* result = pq.PQgetResult(conn))
        if (!rows.m_result || pq.PQresultStatus(result) == PGRES_FATAL_ERROR)
            rows.m_result.reset(result, pq.PQclear);
        else
            pq.PQclear(result);
    const ExecStatusType status = rows.m_result ? pq.PQresultStatus(rows.m_result.get()) : PGRES_FATAL_ERROR;
    // A statement done before the cancel reached it stands.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return rows;
    const char* field = rows.m_result ? pq.PQresultErrorField(rows.m_result.get(), PG_DIAG_SQLSTATE) : nullptr;
    const QString state = QString::fromLatin1(field ? field : "");
    const QString text =
        QString::fromUtf8(rows.m_result ? pq.PQresultErrorMessage(rows.m_result.get()) : pq.PQerrorMessage(conn))
            .simplified();
    // The order matters. A cancel this thread sent is reported as giving up; a conflict becomes a
    // ConflictError, which inTransaction() retries; the server's own lock_timeout is reported with
    // the --wait limit; any other error keeps the server's text.
    if (gaveUp)
        fail(QStringLiteral("is in use by another program: gave up waiting for %1 after %2 s")
                 .arg(waitingFor)
                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1),
             CodeStoreError::Kind::InUse);
    if (isConflict(state))
        throw ConflictError((m_path + QStringLiteral(": ") + text).toStdString(), CodeStoreError::Kind::InUse);
    if (isLockTimeout(state))
        fail(QStringLiteral("is in use by another program: gave up waiting %1 s (--wait) for %2")
                 .arg(waitLimitMs() / 1000.0, 0, 'f', 1)
                 .arg(waitingFor.isEmpty() ? QStringLiteral("a lock another station holds") : waitingFor),
             CodeStoreError::Kind::InUse);
    fail(text);
}

// Uses a second connection, made on the first call and kept for later ones with its own 2 s
// connect timeout, because the main connection is busy with the waiting statement. Any failure
// returns an empty string, which run() takes as "not waiting for a lock". The query names the
// first blocker, by pid, of the main connection's server process, the lock that process has not
// been granted, and with count(*) OVER () how many processes block it.
QString ServerCodeStore::lockWait() const {
    const PqLibrary& pq = libpq();
    PGconn* conn = pgConnection(QSqlDatabase::database(m_connection, false));
    if (!conn)
        return {};
    QSqlDatabase watch = QSqlDatabase::database(m_watchConnection, false);
    if (!watch.isValid()) {
        watch = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_watchConnection);
        const ServerConnection& parts = m_server;
        watch.setHostName(parts.host);
        if (parts.port > 0)
            watch.setPort(parts.port);
        watch.setUserName(parts.user);
        watch.setPassword(parts.password);
        watch.setDatabaseName(parts.database);
        watch.setConnectOptions(QStringLiteral("connect_timeout=2;application_name=") +
                                QString::fromLatin1(applicationName(m_station)));
    }
    if (!watch.isOpen() && !watch.open())
        return {};
    // The lock this connection's statement waits for, and who holds it: the
    // first of the programs pg_blocking_pids names.
    QSqlQuery q(watch);
    q.setForwardOnly(true);
    const int pid = pq.PQbackendPID(conn);
    if (!q.prepare(QStringLiteral(
            "SELECT (SELECT l.locktype || ' ' || coalesce(l.relation::regclass::text, '') FROM pg_locks l "
            "WHERE l.pid = ? AND NOT l.granted LIMIT 1), a.pid, a.application_name, a.usename, a.state, "
            "extract(epoch FROM now() - coalesce(a.state_change, a.query_start))::bigint, "
            "count(*) OVER () FROM pg_stat_activity a WHERE a.pid = ANY (pg_blocking_pids(?)) ORDER BY a.pid LIMIT 1")))
        return {};
    q.addBindValue(pid);
    q.addBindValue(pid);
    if (!q.exec() || !q.next())
        return {};
    const QString lock = q.value(0).toString();
    // Example: "relation reg" gives locktype "relation" and relation "reg", described as "a lock
    // on table reg"; "transactionid " is described as "a row".
    const QString locktype = lock.section(QLatin1Char(' '), 0, 0);
    const QString relation = lock.section(QLatin1Char(' '), 1);
    QString what;
    if (locktype == QLatin1String("relation") && !relation.isEmpty())
        what = QStringLiteral("a lock on table %1").arg(relation);
    else if (locktype == QLatin1String("transactionid") || locktype == QLatin1String("tuple"))
        what = QStringLiteral("a row");
    else
        what = QStringLiteral("a lock");
    const QString application = q.value(2).toString();
    QString who;
    // Turns a name made by applicationName() back into its station. Example: "mirel:A%201" gives
    // "station A 1".
    if (application.startsWith(kApplicationPrefix))
        who = QStringLiteral("station %1")
                  .arg(QString::fromUtf8(
                      QByteArray::fromPercentEncoding(application.mid(kApplicationPrefix.size()).toLatin1())));
    else if (!application.isEmpty())
        who = QStringLiteral("%1 (user %2)").arg(application, q.value(3).toString());
    else
        who = QStringLiteral("a program of user %1").arg(q.value(3).toString());
    QString how = QStringLiteral("server process %1").arg(q.value(1).toLongLong());
    // The blocker's state, such as "idle in transaction", and the seconds since it entered that
    // state.
    if (!q.value(4).isNull() && !q.value(4).toString().isEmpty())
        how += QStringLiteral(", %1 for %2 s").arg(q.value(4).toString()).arg(q.value(5).toLongLong());
    const std::int64_t holders = q.value(6).toLongLong();
    if (holders > 1)
        how += QStringLiteral(", and %1 more").arg(holders - 1);
    // Example: "a row that station S2 holds (server process 4711, idle in transaction for 12 s,
    // and 1 more)".
    return QStringLiteral("%1 that %2 holds (%3)").arg(what, who, how);
}

// Sends rows, already in COPY text form, to the COPY ... FROM STDIN statement in sql. serverError
// never returns: it frees the result it is given and throws, a ConflictError when the SQLSTATE is
// a conflict, so inTransaction() can retry. This path does not go through run(), so it has no
// lock-wait watching.
void ServerCodeStore::copyIn(const char* sql, const std::string& rows) const {
    const PqLibrary& pq = libpq();
    if (!pq.error.isEmpty())
        fail(pq.error);
    PGconn* conn = pgConnection(QSqlDatabase::database(m_connection, false));
    if (!conn)
        fail(QStringLiteral("the QPSQL driver gave no PostgreSQL handle"));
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
    // Sent in pieces of 1 MiB: 2.5 MiB of rows go as 1, 1 and 0.5 MiB. Any return other than 1
    // from PQputCopyData is treated as an error.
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
    // Leftover results are cleared so the connection is free for the next statement.
    while (PGresult* more = pq.PQgetResult(conn))
        pq.PQclear(more);
}

// Ends open readers first, so no paged reader carries on across the transaction. A ConflictError
// from work(), or a commit that fails with a conflict code, rolls back and runs work() again, up
// to kTries attempts. When work() returns false, the transaction is rolled back and false is
// returned. With refresh set, the cached count is read again after every outcome, since the rows
// may have changed or been rolled back.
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

// m_dense is true when this station's IDs form a run with no gaps. Example: count 5, min 10, max
// 14 gives 14 - 10 + 1 = 5, so dense; a max of 20 is not dense. No rows counts as dense.
void ServerCodeStore::refreshCount() const {
    ServerRows q = run(QStringLiteral("SELECT count(*), min(ID), max(ID) FROM reg WHERE station = ?"), {m_station});
    q.next();
    m_count = q.value(0).toLongLong();
    m_firstId = q.value(1).toLongLong();
    m_dense = m_count == 0 || q.value(2).toLongLong() - m_firstId + 1 == m_count;
}

// position is a 0-based index among this station's rows in ID order. When dense, it maps straight
// to an ID: with m_firstId 10 and position 3, reading starts at ID 13 using the index. Otherwise
// OFFSET makes the server step over position rows. Either way the result is only as current as the
// last refreshCount().
std::vector<CodeRecord> ServerCodeStore::records(std::int64_t position, std::int64_t limit) const {
    if (position < 0 || limit <= 0)
        return {};
    ServerRows q =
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
    ServerRows q =
        run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? AND ID > ? ORDER BY ID LIMIT ?"),
            {m_station, QVariant::fromValue<qlonglong>(afterId), QVariant::fromValue<qlonglong>(limit)});
    std::vector<CodeRecord> rows;
    while (q.next())
        rows.push_back(rowRecord(q));
    return rows;
}

// Picks the longest key1; among equally long ones, the lowest ID.
std::optional<CodeRecord> ServerCodeStore::longestCode() const {
    ServerRows q = run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? "
                                      "ORDER BY length(key1) DESC, ID LIMIT 1"),
                       {m_station});
    if (!q.next())
        return std::nullopt;
    return rowRecord(q);
}

// keepReader() registers the source, so endReaders(), which inTransaction() calls, can stop it.
// The reader holds a plain pointer to this store.
CodeReader ServerCodeStore::reader(std::int64_t limit) const {
    requireOpen();
    auto source = std::make_shared<detail::PagedReader>();
    source->store = this;
    keepReader(source);
    return CodeReader(std::move(source), limit);
}

// total is the count as last refreshed. Progress is reported as (0, total) before and (total,
// total) after; a false from the first call stops the delete before anything is removed. Only this
// station's rows are deleted.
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

// Always throws: a store on a server is not backed up to a local target here, and the message
// points to pg_dump.
void ServerCodeStore::backupTo(const QString& target) {
    throw CodeStoreError((target + QStringLiteral(": backup failed: the code store is on a PostgreSQL server (") +
                          m_path + QStringLiteral("); back it up there with pg_dump"))
                             .toStdString());
}

} // namespace mirel::codes
