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

namespace {

std::atomic<int> connectionCounter{0};

// The schema carries its version in table mirel_schema. Opening a store only
// reads it: no statement that opening runs waits for another station. A
// store of an older version (or an empty database) is brought up to date once,
// in one transaction, by the first program of this version that opens it,
// under an advisory lock so that two stations never do it at the same time.
// Version 1 is the schema from before the version was kept.
constexpr int kSchemaVersion = 4;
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
    // Version 4: the checks of the verification service name their client by
    // a salted hash of its address.
    "ALTER TABLE reg_checked ADD COLUMN IF NOT EXISTS client TEXT",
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

CodeRecord rowRecord(const ServerRows& q) {
    return CodeRecord{q.value(0).toLongLong(), ansiOf(q.value(1)), ansiOf(q.value(2)), ansiOf(q.value(3))};
}

// libpq, loaded by the first statement: the QPSQL driver has it loaded by
// then, and programs that never reach a server do without it. Statements go
// through it rather than QSqlQuery, so that a statement that waits for a
// lock lets this thread go on (to say so, and to cancel it).
struct PqLibrary {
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
            quote = c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++mark);
            continue;
        }
        out += c;
    }
    return out;
}

// A value of a column, by the column's type.
QVariant columnValue(const char* text, unsigned type) {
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
constexpr int kApplicationNameBytes = 63;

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

bool ServerRows::next() {
    if (!m_result || m_row + 1 >= libpq().PQntuples(m_result.get()))
        return false;
    ++m_row;
    return true;
}

QVariant ServerRows::value(int column) const {
    const PqLibrary& pq = libpq();
    if (!m_result || m_row < 0 || pq.PQgetisnull(m_result.get(), m_row, column))
        return {};
    return columnValue(pq.PQgetvalue(m_result.get(), m_row, column), pq.PQftype(m_result.get(), column));
}

std::int64_t ServerRows::numRowsAffected() const {
    return m_result ? std::strtoll(libpq().PQcmdTuples(m_result.get()), nullptr, 10) : 0;
}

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
      m_server(checkedConnection(connection)), m_watchConnection(m_connection + QStringLiteral("-locks")) {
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
        ServerRows q = run(lockSql, values);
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

ServerCodeStore::~ServerCodeStore() {
    if (QSqlDatabase::contains(m_watchConnection)) {
        QSqlDatabase::database(m_watchConnection, false).close();
        QSqlDatabase::removeDatabase(m_watchConnection);
    }
}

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

void ServerCodeStore::requireOpen() const {
    if (!isOpen())
        fail(QStringLiteral("the code store is not open"));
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
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=%2")
                             .arg(std::clamp<std::int64_t>((waitLimitMs() + 999) / 1000, 2, 10))
                             .arg(QString::fromLatin1(applicationName(m_station))));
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
    ServerRows exists = run(QStringLiteral("SELECT to_regclass('mirel_schema') IS NOT NULL"));
    if (!exists.next() || !exists.value(0).toBool())
        return 0;
    ServerRows version = run(QStringLiteral("SELECT coalesce(max(version), 0) FROM mirel_schema"));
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

namespace {

// How soon, and how often after that, a statement still running is looked
// at for a lock it waits for.
constexpr std::int64_t kFirstLockLookMs = 500;
constexpr std::int64_t kLockLookMs = 1000;
// How often the BusyWait is asked while a statement waits for a lock.
constexpr int kWaitTickMs = 20;

PGconn* pgConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace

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
    while (pq.PQisBusy(conn) != 0) {
        const std::int64_t waited = clock.elapsed();
        pollfd socket{pq.PQsocket(conn), POLLIN, 0};
        const int timeout = !waitingFor.isEmpty() || gaveUp
                                ? kWaitTickMs
                                : static_cast<int>(std::clamp<std::int64_t>(nextLook - waited, 1, kLockLookMs));
        if (::poll(&socket, 1, timeout) < 0 && errno != EINTR)
            break;
        if (pq.PQconsumeInput(conn) != 1)
            break; // the connection failed: PQgetResult says how
        if (gaveUp || pq.PQisBusy(conn) == 0)
            continue;
        const std::int64_t now = clock.elapsed();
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
            more = m_busyWait ? m_busyWait(now, waitingFor) && now < waitLimitMs() : now < waitLimitMs();
        } catch (...) {
            more = false;
        }
        if (!more) {
            gaveUp = true;
            if (PGcancel* cancel = pq.PQgetCancel(conn)) {
                char error[256];
                pq.PQcancel(cancel, error, sizeof error);
                pq.PQfreeCancel(cancel);
            }
        }
    }
    ServerRows rows;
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
    if (application.startsWith(kApplicationPrefix))
        who = QStringLiteral("station %1")
                  .arg(QString::fromUtf8(
                      QByteArray::fromPercentEncoding(application.mid(kApplicationPrefix.size()).toLatin1())));
    else if (!application.isEmpty())
        who = QStringLiteral("%1 (user %2)").arg(application, q.value(3).toString());
    else
        who = QStringLiteral("a program of user %1").arg(q.value(3).toString());
    QString how = QStringLiteral("server process %1").arg(q.value(1).toLongLong());
    if (!q.value(4).isNull() && !q.value(4).toString().isEmpty())
        how += QStringLiteral(", %1 for %2 s").arg(q.value(4).toString()).arg(q.value(5).toLongLong());
    const std::int64_t holders = q.value(6).toLongLong();
    if (holders > 1)
        how += QStringLiteral(", and %1 more").arg(holders - 1);
    return QStringLiteral("%1 that %2 holds (%3)").arg(what, who, how);
}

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
    ServerRows q = run(QStringLiteral("SELECT count(*), min(ID), max(ID) FROM reg WHERE station = ?"), {m_station});
    q.next();
    m_count = q.value(0).toLongLong();
    m_firstId = q.value(1).toLongLong();
    m_dense = m_count == 0 || q.value(2).toLongLong() - m_firstId + 1 == m_count;
}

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

std::optional<CodeRecord> ServerCodeStore::longestCode() const {
    ServerRows q = run(QStringLiteral("SELECT ID, NO, key0, key1 FROM reg WHERE station = ? "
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
    ServerRows runs = run(QStringLiteral("SELECT id FROM reg_runs WHERE state = 'running'"));
    std::vector<std::int64_t> open;
    while (runs.next())
        open.push_back(runs.value(0).toLongLong());
    for (const std::int64_t id : open) {
        const QVariantList lock{kRunLockClass, static_cast<int>(id)};
        ServerRows free = run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), lock);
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
            ServerRows made = run(QStringLiteral("INSERT INTO reg_runs (station, seed, started, state) "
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
            ServerRows q = run(QStringLiteral("SELECT ID FROM reg WHERE station = ? ORDER BY ID LIMIT 1 OFFSET ?"),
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

std::int64_t ServerCodeStore::highestJob() const {
    // Fifteen digits at most: no job text can make the number overflow.
    ServerRows q =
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
    check.checks = q.value(1).toLongLong() + 1;
    check.firstCheckedAt = q.value(2).isNull() ? now : q.value(2).toString();
    return check;
}

} // namespace mirel::codes
