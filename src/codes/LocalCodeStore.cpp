#include "codes/LocalCodeStore.h"

#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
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

namespace detail {

// A reader's prepared SELECT. The store ends it (finalizes the statement) before
// any command and before closing, so a forgotten reader never blocks a write or
// keeps the file open.
struct ReaderStatement final : ReaderSource {
    sqlite3_stmt* stmt = nullptr;
    QString path;
    void rewind() override {
        if (stmt)
            sqlite3_reset(stmt);
    }
    bool fetch(CodeRecord& record) override;
    void end() override {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    bool ended() const override { return stmt == nullptr; }
    ~ReaderStatement() override { end(); }
};

} // namespace detail

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS reg (ID INTEGER PRIMARY KEY, NO TEXT, key0 TEXT, key1 TEXT)";
// The register of issued codes, beside table reg: every code issued from this
// store (generated or imported) once, keyed by the code itself; every print and
// every check of a code. Times are UTC, ISO 8601 with milliseconds.
constexpr const char* kCreateRegister =
    "CREATE TABLE IF NOT EXISTS reg_issued (code TEXT PRIMARY KEY, issued_at TEXT NOT NULL, "
    "origin TEXT NOT NULL, seed TEXT, block INTEGER, start INTEGER, station TEXT);"
    "CREATE INDEX IF NOT EXISTS reg_issued_seed ON reg_issued (seed, block);"
    "CREATE TABLE IF NOT EXISTS reg_printed (code TEXT NOT NULL, printed_at TEXT NOT NULL, "
    "job TEXT, output TEXT, station TEXT, copies INTEGER NOT NULL DEFAULT 1, blank INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS reg_printed_code ON reg_printed (code);"
    "CREATE TABLE IF NOT EXISTS reg_reissued (code TEXT NOT NULL, imported_at TEXT NOT NULL, station TEXT);"
    "CREATE TABLE IF NOT EXISTS reg_pending (code TEXT NOT NULL, holder TEXT NOT NULL, host TEXT, pid INTEGER, "
    "reserved_at TEXT);"
    "CREATE INDEX IF NOT EXISTS reg_pending_code ON reg_pending (code);"
    "CREATE INDEX IF NOT EXISTS reg_pending_holder ON reg_pending (holder);"
    "CREATE INDEX IF NOT EXISTS reg_reissued_code ON reg_reissued (code);"
    "CREATE TABLE IF NOT EXISTS reg_checked (code TEXT NOT NULL, checked_at TEXT NOT NULL, station TEXT, client TEXT);"
    "CREATE INDEX IF NOT EXISTS reg_checked_code ON reg_checked (code);";

constexpr const char* kSelectColumns = "SELECT ID, NO, key0, key1 FROM reg";

// An import names this many of the codes it found issued before.
constexpr size_t kImportExamples = 5;

// Progress is reported every this many records: a few milliseconds of work.
constexpr std::int64_t kProgressStep = 4096;

// How long a command waits for another program that holds the store, unless
// the store's owner decides (LocalCodeStore::setBusyWait).
constexpr std::int64_t kDefaultBusyWaitMs = 5000;
constexpr int kBusyPollMs = 20;

// SQLite's message, with the system's reason where a file operation failed
// ("database or disk is full (No space left on device)").
QString sqliteMessage(sqlite3* db) {
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    switch (sqlite3_errcode(db)) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        // SQLite keeps no error number for a full disk: it is ENOSPC.
        if (const int error = sqlite3_system_errno(db); error != 0 || sqlite3_errcode(db) == SQLITE_FULL)
            text += QStringLiteral(" (") + core::systemError(error != 0 ? error : ENOSPC) + QLatin1Char(')');
        break;
    default: break;
    }
    return text;
}

[[noreturn]] void throwFor(const QString& path, const QString& what) {
    throw CodeStoreError((path + QStringLiteral(": ") + what).toStdString());
}

QString inUse(const QString& path) { return path + QStringLiteral(" is in use by another program"); }

// The failure of the last call on `db`: another program holding the store is
// said so; anything else in SQLite's words.
[[noreturn]] void throwSqlite(sqlite3* db, const QString& path) {
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw CodeStoreError(inUse(path).toStdString(), CodeStoreError::Kind::InUse);
    if (code == SQLITE_FULL)
        throw CodeStoreError((path + QStringLiteral(": ") + sqliteMessage(db)).toStdString(),
                             CodeStoreError::Kind::NoRoom);
    throwFor(path, sqliteMessage(db));
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// A prepared statement whose failures are thrown as the store's error.
core::SqliteStatement prepare(sqlite3* db, const QString& path, const char* sql) {
    return core::SqliteStatement(db, sql, [db, path] { throwSqlite(db, path); });
}

// A stored field back to code page bytes: UTF-8 text converted, a BLOB (bytes
// that were not valid code page text) as it is, NULL as empty, numbers that
// another tool stored as their decimal text.
AnsiString columnAnsi(sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_BLOB) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return AnsiString(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return core::fromUtf8(std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
}

CodeRecord rowRecord(sqlite3_stmt* stmt) {
    return CodeRecord{sqlite3_column_int64(stmt, 0), columnAnsi(stmt, 1), columnAnsi(stmt, 2), columnAnsi(stmt, 3)};
}

// Everything that can be wrong with an existing SQLite file as a code store, or
// an empty text when it is usable. Only reads, so nothing is written to a file
// that turns out to be foreign (beyond rolling back a write that was cut off,
// which SQLite does as the file is first read).
QString schemaProblem(sqlite3* db, const QString& path) {
    {
        core::SqliteStatement type =
            prepare(db, path, "SELECT type FROM sqlite_master WHERE name = 'reg' COLLATE NOCASE");
        if (!type.step())
            return QStringLiteral("an SQLite database without table reg, not a code store");
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(type.get(), 0));
        const QString kind = QString::fromUtf8(text ? text : "");
        if (kind != QLatin1String("table"))
            return QStringLiteral("reg is a %1, not a table").arg(kind);
    }
    core::SqliteStatement columns = prepare(db, path, "PRAGMA table_info(reg)");
    bool id = false, no = false, key0 = false, key1 = false;
    int keyColumns = 0;
    auto textOf = [&](int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), column));
        return QString::fromUtf8(text ? text : "");
    };
    while (columns.step()) {
        const QString name = textOf(1);
        const bool primaryKey = sqlite3_column_int(columns.get(), 5) > 0;
        keyColumns += primaryKey ? 1 : 0;
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            id = primaryKey && textOf(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        no = no || name.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
        key0 = key0 || name.compare(QLatin1String("key0"), Qt::CaseInsensitive) == 0;
        key1 = key1 || name.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0;
    }
    if (!(id && keyColumns == 1 && no && key0 && key1))
        return QStringLiteral("table reg lacks the columns ID INTEGER PRIMARY KEY, NO, key0 and key1");
    return {};
}

// Reads the first bytes of an existing file: an SQLite database begins with
// "SQLite format 3" and a NUL.
QString headerProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read (%1)").arg(file.errorString());
    const QByteArray header = file.read(16);
    if (header != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("not an SQLite database");
    return {};
}

// Binds code page bytes in their stored form: ASCII as it is, other valid code
// page text as UTF-8 (in `scratch`), anything else as a BLOB of the bytes. The
// bytes must stay valid until the statement has run.
void bindStored(sqlite3_stmt* stmt, int index, std::string_view ansi, std::string& scratch) {
    if (isAscii(ansi)) {
        sqlite3_bind_text(stmt, index, ansi.empty() ? "" : ansi.data(), static_cast<int>(ansi.size()), SQLITE_STATIC);
        return;
    }
    scratch = core::toUtf8(ansi);
    if (core::fromUtf8(scratch) == ansi)
        sqlite3_bind_text(stmt, index, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    else
        sqlite3_bind_blob(stmt, index, ansi.data(), static_cast<int>(ansi.size()), SQLITE_STATIC);
}

void bindText(sqlite3_stmt* stmt, int index, const QByteArray& utf8) {
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text ? text : "");
}

// The register's INSERT of one issued code: ignored when the register holds the
// code already (its primary key), which step() then says.
class RegisterInsert {
public:
    RegisterInsert(sqlite3* db, const QString& path, std::string_view origin, const QString& station)
        : m_db(db),
          m_statement(prepare(db, path,
                              "INSERT OR IGNORE INTO reg_issued (code, issued_at, origin, seed, block, start, station) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)")) {
        bindText(m_statement.get(), 2, nowText().toUtf8());
        sqlite3_bind_text(m_statement.get(), 3, origin.data(), static_cast<int>(origin.size()), SQLITE_TRANSIENT);
        m_statement.bind(7, station);
    }
    // The seed of a generation (its block and start go with each code).
    void setSeed(std::string_view seed) { bindStored(m_statement.get(), 4, m_seed.assign(seed), m_seedScratch); }

    // True when the code was not in the register and now is.
    bool add(std::string_view code, std::optional<std::pair<std::int64_t, int>> blockStart = {}) {
        sqlite3_stmt* stmt = m_statement.get();
        bindStored(stmt, 1, code, m_codeScratch);
        if (blockStart) {
            sqlite3_bind_int64(stmt, 5, blockStart->first);
            sqlite3_bind_int(stmt, 6, blockStart->second);
        } else {
            sqlite3_bind_null(stmt, 5);
            sqlite3_bind_null(stmt, 6);
        }
        m_statement.step();
        sqlite3_reset(stmt);
        return sqlite3_changes(m_db) > 0;
    }

private:
    sqlite3* m_db;
    core::SqliteStatement m_statement;
    std::string m_seed, m_seedScratch, m_codeScratch;
};

// The register's note of a code imported again after it had been issued.
class ReissuedInsert {
public:
    ReissuedInsert(sqlite3* db, const QString& path, const QString& station)
        : m_statement(prepare(db, path, "INSERT INTO reg_reissued (code, imported_at, station) VALUES (?, ?, ?)")) {
        bindText(m_statement.get(), 2, nowText().toUtf8());
        m_statement.bind(3, station);
    }
    void add(std::string_view code) {
        bindStored(m_statement.get(), 1, code, m_scratch);
        m_statement.step();
        m_statement.reset();
    }

private:
    core::SqliteStatement m_statement;
    std::string m_scratch;
};

// A write transaction, rolled back unless committed: a failure, an exception
// from a callback or a cancel anywhere inside leaves the file as it was.
class Transaction {
public:
    Transaction(sqlite3* db, const QString& path) : m_db(db), m_path(path) { run("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() { run("COMMIT"); }

private:
    void run(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwSqlite(m_db, m_path);
    }
    sqlite3* m_db;
    const QString& m_path;
};

// A read transaction: one state of the store for every statement inside,
// which never waits for a writer (write-ahead log).
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : m_db(db) { sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr); }
    ~ReadTransaction() {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
};

std::atomic<int> connectionCounter{0};

} // namespace

// The prepared INSERT of the bulk commands, bound and stepped once per record
// through the SQLite C API on the Qt connection's own handle: per-row binding
// through QSqlQuery costs several times as much for a million codes.
struct LocalCodeStore::Insert {
    Insert(sqlite3* db, const QString& path)
        : statement(prepare(db, path, "INSERT INTO reg (NO, key0, key1) VALUES (?, ?, ?)")) {}

    // Binds code page bytes in their stored form: ASCII as it is, other valid
    // code page text as UTF-8, anything else as a BLOB of the bytes. The bytes
    // must stay valid until add() returns.
    void bind(int index, std::string_view ansi) { bindStored(statement.get(), index, ansi, scratch[index - 1]); }

    void add(std::string_view no, std::string_view key0, std::string_view key1) {
        bind(1, no);
        bind(2, key0);
        bind(3, key1);
        statement.step();
        statement.reset();
    }

    core::SqliteStatement statement;
    std::string scratch[3];
};

namespace detail {

bool ReaderStatement::fetch(CodeRecord& record) {
    if (!stmt)
        return false;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        record = rowRecord(stmt);
        return true;
    }
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(stmt);
    const int code = sqlite3_errcode(db);
    const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    const QString message = busy ? inUse(path) : path + QStringLiteral(": ") + sqliteMessage(db);
    end();
    throw CodeStoreError(message.toStdString(), busy ? CodeStoreError::Kind::InUse : CodeStoreError::Kind::Other);
}

} // namespace detail

// --- LocalCodeStore ------------------------------------------------------------

LocalCodeStore::LocalCodeStore(const QString& path, const StoreWaiting& waiting)
    : SqlCodeStore(path, QStringLiteral("QSQLITE"), QStringLiteral("SQLite"),
                   QStringLiteral("mirel-codes-%1").arg(++connectionCounter)) {
    setBusyWait(waiting.wait, waiting.limitMs);
    m_notice = waiting.notice;
    open();
}

LocalCodeStore::~LocalCodeStore() = default;

QString LocalCodeStore::description() const {
    return QStringLiteral("本地 %1").arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()));
}

void LocalCodeStore::fail(const QString& what) const { throwFor(m_path, what); }

void LocalCodeStore::requireOpen() const {
    if (!isOpen())
        fail(QStringLiteral("the code store is not open"));
}

sqlite3* LocalCodeStore::handle() const {
    requireOpen();
    const QVariant v = QSqlDatabase::database(m_connection, false).driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        fail(QStringLiteral("the QSQLITE driver gave no SQLite handle"));
    sqlite3* db = *static_cast<sqlite3* const*>(v.constData());
    if (!db)
        fail(QStringLiteral("the code store is not open"));
    return db;
}

void LocalCodeStore::execute(const char* sql) const {
    sqlite3* db = handle();
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSqlite(db, m_path);
}

int LocalCodeStore::busyHandler(void* store, int attempt) {
    auto* self = static_cast<LocalCodeStore*>(store);
    if (attempt == 0)
        self->m_busyClock.start();
    const std::int64_t waited = self->m_busyClock.elapsed();
    // A callback that throws must not unwind through SQLite: it gives up instead.
    bool more = false;
    try {
        more = self->m_busyWait ? self->m_busyWait(waited, QStringLiteral("another program writing to it"))
                                : waited < kDefaultBusyWaitMs;
    } catch (...) {
        more = false;
    }
    if (!more)
        return 0;
    ::usleep(kBusyPollMs * 1000);
    return 1;
}

void LocalCodeStore::open() {
    close();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("not a file"));
    // A missing or empty file is a new store; anything else must already be one.
    const bool fresh = !info.exists() || info.size() == 0;
    if (!fresh) {
        if (const QString problem = headerProblem(m_path); !problem.isEmpty())
            fail(problem + QStringLiteral("; the file was left unchanged"));
    }
    // Opened for writing from the start: a write that was cut off (a killed
    // program, a full disk, a power cut) left a journal beside the file, which
    // SQLite rolls back as the file is first read, so every command finds the
    // store as it was before that write. A connection that may only read
    // cannot roll back, and would refuse the store for good.
    db.setConnectOptions();
    db.setDatabaseName(m_path);
    if (!db.open())
        fail(QStringLiteral("cannot open the code store (%1)").arg(db.lastError().databaseText()));
    try {
        sqlite3_busy_handler(handle(), &LocalCodeStore::busyHandler, this);
        // The register's key is the code, which comes in random order: a
        // larger page cache keeps a million-code run from rereading its pages.
        execute("PRAGMA cache_size = -65536");
        if (fresh) {
            execute(kCreateTable);
        } else if (const QString problem = schemaProblem(handle(), m_path); !problem.isEmpty()) {
            fail(problem + QStringLiteral("; the file was left unchanged"));
        }
        // A store from before the register gets its tables on first open, one
        // from before copies and blank symbols were registered their columns.
        execute(kCreateRegister);
        execute(PendingChecks::kRegisterTable);
        // Write-ahead logging: a command that reads (count, list, export, a
        // print's records) never waits for one that writes, however long the
        // write, and a write cut off is left out of the file as before. The
        // mode stays with the file; dbno.csh-wal and dbno.csh-shm lie beside
        // it while it is in use.
        execute("PRAGMA journal_mode = WAL");
        bool copiesColumn = false;
        {
            core::SqliteStatement columns = prepare(handle(), m_path, "PRAGMA table_info(reg_printed)");
            while (columns.step())
                copiesColumn = copiesColumn || columnText(columns.get(), 1) == QLatin1String("copies");
        }
        if (!copiesColumn)
            execute("ALTER TABLE reg_printed ADD COLUMN copies INTEGER NOT NULL DEFAULT 1;"
                    "ALTER TABLE reg_printed ADD COLUMN blank INTEGER NOT NULL DEFAULT 0");
        // The verification service's checks name their client (a salted hash
        // of its address); older files get the column.
        bool clientColumn = false;
        {
            core::SqliteStatement columns = prepare(handle(), m_path, "PRAGMA table_info(reg_checked)");
            while (columns.step())
                clientColumn = clientColumn || columnText(columns.get(), 1) == QLatin1String("client");
        }
        if (!clientColumn)
            execute("ALTER TABLE reg_checked ADD COLUMN client TEXT");
        refreshCount();
    } catch (...) {
        db.close();
        throw;
    }
}

void LocalCodeStore::refreshCount() const {
    // Three subqueries, so that SQLite answers each from the table's B-tree
    // (count from its pages, min and max from its ends) without reading rows.
    core::SqliteStatement query = prepare(
        handle(), m_path, "SELECT (SELECT count(*) FROM reg), (SELECT min(ID) FROM reg), (SELECT max(ID) FROM reg)");
    query.step();
    m_count = query.integer(0);
    m_firstId = query.integer(1);
    m_dense = m_count == 0 || query.integer(2) - m_firstId + 1 == m_count;
}

std::vector<CodeRecord> LocalCodeStore::select(const char* sql, std::int64_t a, std::int64_t b) const {
    core::SqliteStatement query = prepare(handle(), m_path, sql);
    query.bind(1, a);
    query.bind(2, b);
    std::vector<CodeRecord> rows;
    while (query.step())
        rows.push_back(rowRecord(query.get()));
    return rows;
}

std::vector<CodeRecord> LocalCodeStore::records(std::int64_t position, std::int64_t limit) const {
    if (position < 0 || limit <= 0)
        return {};
    // With IDs that have no gaps the row at a position is found through the
    // primary key; otherwise OFFSET steps over the rows before it.
    if (m_dense)
        return select("SELECT ID, NO, key0, key1 FROM reg WHERE ID >= ?1 ORDER BY ID LIMIT ?2", m_firstId + position,
                      limit);
    return select("SELECT ID, NO, key0, key1 FROM reg ORDER BY ID LIMIT ?2 OFFSET ?1", position, limit);
}

std::vector<CodeRecord> LocalCodeStore::recordsAfter(std::int64_t afterId, std::int64_t limit) const {
    if (limit <= 0)
        return {};
    return select("SELECT ID, NO, key0, key1 FROM reg WHERE ID > ?1 ORDER BY ID LIMIT ?2", afterId, limit);
}

std::optional<CodeRecord> LocalCodeStore::longestCode() const {
    std::vector<CodeRecord> rows =
        select("SELECT ID, NO, key0, key1 FROM reg WHERE ?1 = ?2 ORDER BY length(key1) DESC, ID LIMIT 1", 0, 0);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

CodeReader LocalCodeStore::reader(std::int64_t limit) const {
    auto statement = std::make_shared<detail::ReaderStatement>();
    statement->path = m_path;
    sqlite3* db = handle();
    const std::string sql = std::string(kSelectColumns) + " ORDER BY ID";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement->stmt, nullptr) != SQLITE_OK)
        throwSqlite(db, m_path);
    keepReader(statement);
    return CodeReader(std::move(statement), limit);
}

bool LocalCodeStore::deleteAll(const Progress& progress) {
    requireOpen();
    endReaders();
    const std::int64_t total = m_count;
    if (progress && !progress(0, total))
        return false;
    // One statement in its own transaction: SQLite drops the table's pages
    // without visiting rows, well under a second for a million codes.
    execute("DELETE FROM reg");
    refreshCount();
    if (progress)
        progress(total, total);
    return true;
}

bool LocalCodeStore::replaceRecords(std::int64_t total, CodeList& list, const Progress& progress,
                                    const std::function<void(Insert&, std::int64_t)>& row) {
    requireOpen();
    endReaders();
    if (progress && !progress(0, total))
        return false;
    sqlite3* db = handle();
    try {
        Transaction transaction(db, m_path);
        {
            core::SqliteStatement clear = prepare(db, m_path, "DELETE FROM reg");
            clear.step();
            Insert insert(db, m_path);
            for (std::int64_t k = 0; k < total; ++k) {
                row(insert, k);
                if (progress && (k + 1) % kProgressStep == 0 && k + 1 < total && !progress(k + 1, total))
                    return false;
            }
        }
        if (progress && !progress(total, total))
            return false;
        // The list is on the disk before the store changes: a full disk fails
        // the command with the store as it was.
        list.flush();
        transaction.commit();
    } catch (const core::FileError& e) {
        refreshCount();
        const bool full = std::string_view(e.what()).ends_with(core::systemError(ENOSPC).toStdString());
        throw CodeStoreError(e.what(), full ? CodeStoreError::Kind::NoRoom : CodeStoreError::Kind::Other);
    }
    refreshCount();
    return true;
}

void LocalCodeStore::checkRoom(std::int64_t rows, std::uint64_t rowBytes, const CodeList& list,
                               std::uint64_t lineBytes) const {
    // A row of table reg takes its text, about a dozen bytes of record and key,
    // and a quarter more for the part-filled pages of the table; the journal
    // keeps the old pages until the command commits. Counted in double, so
    // that no quantity the operator types can wrap the sum round.
    constexpr double kRowOverhead = 12;
    const double count = static_cast<double>(std::max<std::int64_t>(rows, 0));
    const double storeBytes =
        count * (static_cast<double>(rowBytes) + kRowOverhead) * 1.25 + static_cast<double>(QFileInfo(m_path).size());
    const double listBytes = list.discards() ? 0.0 : count * static_cast<double>(lineBytes);
    struct Need {
        QString where;
        double bytes;
    };
    std::vector<Need> needs = {{QFileInfo(m_path).absolutePath(), storeBytes}};
    const std::optional<std::uint64_t> storeDisk = core::fileSystemOf(m_path);
    if (!list.discards()) {
        if (storeDisk && storeDisk == core::fileSystemOf(list.folder()))
            needs.front().bytes += listBytes;
        else
            needs.push_back({list.folder(), listBytes});
    }
    for (const Need& need : needs) {
        const std::optional<std::uint64_t> free = core::freeSpace(need.where);
        if (free && need.bytes > static_cast<double>(*free)) {
            const auto megabytes = [](double bytes) { return QString::number(std::ceil(bytes / (1 << 20)), 'f', 0); };
            throw CodeStoreError((m_path + QStringLiteral(": ") +
                                  core::format(QStringLiteral("%1 codes need about %2 MB on the disk of %3, which has "
                                                              "%4 MB free (%5); nothing was changed"),
                                               rows, megabytes(need.bytes), need.where,
                                               megabytes(static_cast<double>(*free)), core::systemError(ENOSPC)))
                                     .toStdString(),
                                 CodeStoreError::Kind::NoRoom);
        }
    }
}

// Codes entered into the register at a time by a generation.
constexpr std::int64_t kRegisterBatch = 1 << 16;

bool LocalCodeStore::generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress) {
    if (count < 0)
        fail(QStringLiteral("cannot generate %1 codes: the quantity must be 0 or more").arg(count));
    requireOpen();
    // Line "k code": the number, a space, the code (two characters a seed
    // byte and two for the start, in every block), CR LF.
    requireSeedRoom(seed, count);
    const std::uint64_t digits = std::to_string(count).size();
    const std::uint64_t codeLength = 2 + 2 * seed.size();
    checkRoom(count, digits + codeLength, list, digits + 1 + codeLength + 2);
    CodeList fresh = list.renewed();
    char number[24];
    std::string line;
    std::optional<CodeDraw> draw;
    std::optional<RegisterInsert> issue;
    std::vector<DrawnCode> batch;
    size_t next = 0;
    const bool done = replaceRecords(count, fresh, progress, [&](Insert& insert, std::int64_t k) {
        if (!draw) {
            // Inside the command's write transaction: no other program issues
            // codes between this look at the register and the commit.
            sqlite3* db = handle();
            std::map<std::int64_t, int> used;
            core::SqliteStatement blocks =
                prepare(db, m_path,
                        "SELECT block, count(*) FROM reg_issued WHERE seed = ? AND block IS NOT NULL GROUP BY block");
            std::string scratch;
            bindStored(blocks.get(), 1, seed, scratch);
            std::int64_t issuedBefore = 0;
            while (blocks.step()) {
                used[blocks.integer(0)] = sqlite3_column_int(blocks.get(), 1);
                issuedBefore += sqlite3_column_int(blocks.get(), 1);
            }
            requireSeedRoom(seed, count, issuedBefore);
            draw.emplace(seed, std::move(used), [this, seed](std::int64_t block) {
                core::SqliteStatement starts =
                    prepare(handle(), m_path, "SELECT start FROM reg_issued WHERE seed = ? AND block = ?");
                std::string scratch;
                bindStored(starts.get(), 1, seed, scratch);
                starts.bind(2, block);
                std::vector<int> taken;
                while (starts.step())
                    taken.push_back(sqlite3_column_int(starts.get(), 0));
                return taken;
            });
            issue.emplace(db, m_path, "generate", m_station);
            issue->setSeed(seed);
        }
        if (next == batch.size()) {
            // Codes are drawn a batch at a time and entered into the register
            // in the order of the codes: its index takes sorted keys many
            // times faster than random ones. A code the register holds
            // (imported, or made from another seed whose block meets this
            // one) is passed over and another drawn in its place.
            const auto want = static_cast<size_t>(std::min<std::int64_t>(kRegisterBatch, count - k));
            batch.clear();
            next = 0;
            while (batch.size() < want) {
                std::vector<DrawnCode> drawnNow;
                for (size_t i = batch.size(); i < want; ++i)
                    drawnNow.push_back(draw->next());
                std::vector<size_t> order(drawnNow.size());
                std::iota(order.begin(), order.end(), size_t(0));
                std::sort(order.begin(), order.end(),
                          [&](size_t x, size_t y) { return drawnNow[x].code < drawnNow[y].code; });
                std::vector<char> issued(drawnNow.size(), 0);
                for (const size_t i : order)
                    issued[i] = issue->add(drawnNow[i].code, std::pair{drawnNow[i].block, drawnNow[i].start});
                for (size_t i = 0; i < drawnNow.size(); ++i)
                    if (issued[i])
                        batch.push_back(std::move(drawnNow[i]));
            }
        }
        const DrawnCode& drawn = batch[next++];
        const auto end = std::to_chars(number, number + sizeof number, k + 1).ptr;
        const std::string_view no(number, static_cast<size_t>(end - number));
        insert.add(no, {}, drawn.code);
        line.assign(no);
        line += ' ';
        line += drawn.code;
        fresh.append(line);
    });
    if (done) {
        list = std::move(fresh);
        m_generation = GenerationReport{count};
        if (draw && !draw->blocks().empty())
            m_generation = GenerationReport{count, static_cast<std::int64_t>(draw->blocks().size()),
                                            draw->blocks().front(), draw->blocks().back()};
    }
    return done;
}

bool LocalCodeStore::importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress) {
    requireOpen();
    checkImportText(fileBytes, QStringLiteral("the import text"));
    const AnsiString text = core::textFileToAnsi(fileBytes);
    const std::vector<std::string_view> lines = core::splitLines(text);
    const std::uint64_t lineBytes = text.size() / std::max<size_t>(lines.size(), 1) + 1;
    checkRoom(static_cast<std::int64_t>(lines.size()), lineBytes, list, lineBytes + 2);
    CodeList fresh = list.renewed();
    ImportReport report{static_cast<std::int64_t>(lines.size())};
    std::optional<RegisterInsert> issue;
    std::optional<ReissuedInsert> reissued;
    const bool done =
        replaceRecords(static_cast<std::int64_t>(lines.size()), fresh, progress, [&](Insert& insert, std::int64_t k) {
            if (!issue) {
                issue.emplace(handle(), m_path, "import", m_station);
                reissued.emplace(handle(), m_path, m_station);
            }
            const std::string_view line = lines[static_cast<size_t>(k)];
            const ImportFields fields = splitImportLine(line);
            insert.add(fields.no, fields.key0, fields.key1);
            if (!fields.key1.empty() && !issue->add(fields.key1)) {
                // Issued before: a print of it is a second label with that code.
                reissued->add(fields.key1);
                ++report.alreadyIssued;
                if (report.examples.size() < kImportExamples)
                    report.examples.emplace_back(fields.key1);
            }
            fresh.append(line);
        });
    if (done) {
        list = std::move(fresh);
        m_import = std::move(report);
    }
    return done;
}

void LocalCodeStore::snapshot(CodeSnapshot& into, std::int64_t skip, std::int64_t limit) const {
    if (limit == 0)
        return;
    // One statement: SQLite reads it from one state of the file.
    core::SqliteStatement query =
        prepare(handle(), m_path, "SELECT ID, NO, key0, key1 FROM reg ORDER BY ID LIMIT ?1 OFFSET ?2");
    query.bind(1, limit < 0 ? -1 : limit);
    query.bind(2, std::max<std::int64_t>(skip, 0));
    while (query.step())
        into.add(rowRecord(query.get()));
}

PrintedBefore LocalCodeStore::printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const {
    return findPrinted(codes, first, count, {});
}

PrintedBefore LocalCodeStore::findPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                          const QString& holder) const {
    PrintedBefore found;
    sqlite3* db = handle();
    core::SqliteStatement printed =
        prepare(db, m_path, "SELECT job FROM reg_printed WHERE code = ?1 ORDER BY rowid DESC LIMIT 1");
    core::SqliteStatement reissued = prepare(db, m_path, "SELECT 1 FROM reg_reissued WHERE code = ?1 LIMIT 1");
    core::SqliteStatement held =
        prepare(db, m_path, "SELECT 1 FROM reg_pending WHERE code = ?1 AND holder <> ?2 LIMIT 1");
    const QByteArray holderText = holder.toUtf8();
    std::string scratch;
    const std::int64_t end = std::min(codes.size(), first + count);
    std::vector<AnsiString> runningExamples;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
        const CodeRecord record = codes.at(i);
        if (record.key1.empty())
            continue;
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
        const QString job = wasPrinted ? columnText(printed.get(), 0) : QString();
        printed.reset();
        bool again = wasPrinted;
        if (!again) {
            bindStored(reissued.get(), 1, record.key1, scratch);
            again = reissued.step();
            reissued.reset();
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
        core::SqliteStatement insert = prepare(
            db, m_path, "INSERT INTO reg_pending (code, holder, host, pid, reserved_at) VALUES (?, ?, ?, ?, ?)");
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
        core::SqliteStatement remove = prepare(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
        remove.bind(1, holder);
        remove.step();
    }
    transaction.commit();
}

void LocalCodeStore::releaseDead() {
    std::vector<std::pair<QString, std::int64_t>> holders;
    {
        core::SqliteStatement query =
            prepare(handle(), m_path, "SELECT DISTINCT holder, pid FROM reg_pending WHERE host = ?");
        bindText(query.get(), 1, QSysInfo::machineHostName().toUtf8());
        while (query.step())
            holders.emplace_back(columnText(query.get(), 0), query.integer(1));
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
        core::SqliteStatement insert =
            prepare(db, m_path,
                    "INSERT INTO reg_printed (code, printed_at, job, output, station, copies, blank) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
        bindText(insert.get(), 2, nowText().toUtf8());
        insert.bind(3, print.job);
        insert.bind(4, print.output);
        insert.bind(5, m_station);
        insert.bind(6, std::max(print.copies, 1));
        if (!print.holder.isEmpty()) {
            core::SqliteStatement release = prepare(db, m_path, "DELETE FROM reg_pending WHERE holder = ?");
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
        sqlite3_busy_handler(db, nullptr, nullptr);
        try {
            transaction.emplace(db, m_path);
        } catch (const CodeStoreError& e) {
            if (e.kind() != CodeStoreError::Kind::InUse) {
                sqlite3_busy_handler(db, &LocalCodeStore::busyHandler, this);
                throw;
            }
        }
        sqlite3_busy_handler(db, &LocalCodeStore::busyHandler, this);
        if (transaction) {
            const std::int64_t moved = pending.moveInto(db, m_path);
            core::SqliteStatement check =
                prepare(db, m_path, "INSERT INTO reg_checked (code, checked_at, station) VALUES (?, ?, ?)");
            bindCode(check.get(), 1);
            bindText(check.get(), 2, nowText().toUtf8());
            check.bind(3, m_station);
            check.step();
            transaction->commit();
            core::stopPoint("checks-taken-in");
            pending.forget(moved);
        } else {
            const std::int64_t waitMs = m_waitLimitMs >= 0 ? m_waitLimitMs : kDefaultBusyWaitMs;
            pending.add(bindCode, nowText(), m_station, static_cast<int>(std::min<std::int64_t>(waitMs, INT_MAX)));
        }
    }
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
            if (sqlite3_column_type(issued.get(), 4) != SQLITE_NULL) {
                history.seed = columnAnsi(issued.get(), 3);
                history.block = issued.integer(4);
                history.start = sqlite3_column_int(issued.get(), 5);
            }
        }
    }
    {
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
        answer.checks = checks.integer(0) + (record ? 0 : 1);
        answer.firstCheckedAt = answer.checks > 1 || record ? columnText(checks.get(), 1) : now;
    }
    transaction.commit();
    return answer;
}

void LocalCodeStore::exportTo(const QString& file) const {
    core::SqliteStatement query = prepare(handle(), m_path, "SELECT NO, key0, key1 FROM reg ORDER BY ID");
    std::string out;
    out.reserve(static_cast<size_t>(m_count) * 24);
    while (query.step())
        appendExportLine(out, columnAnsi(query.get(), 0), columnAnsi(query.get(), 1), columnAnsi(query.get(), 2));
    try {
        core::writeFileAtomically(file, out);
    } catch (const core::FileError& e) {
        throw CodeStoreError(e.what());
    }
}

void LocalCodeStore::backupTo(const QString& target) {
    // An existing file is never written over, and a backup appears under its
    // name only complete and on the disk: the copy goes to a temporary file
    // beside it, which takes the name at the end (a killed backup leaves no
    // file under the target's name; its temporary file is removed by the next
    // write into that folder).
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throwFor(target, QStringLiteral("backup failed: the file already exists"));
    // Checks that waited beside the store go into it first, so that the
    // backup holds them.
    if (isOpen()) {
        PendingChecks pending(m_path);
        if (QFileInfo::exists(pending.path())) {
            Transaction transaction(handle(), m_path);
            const std::int64_t moved = pending.moveInto(handle(), m_path);
            transaction.commit();
            pending.forget(moved);
        }
    }
    endReaders();
    sqlite3* source = handle();
    QString problem;
    try {
        core::AtomicFile copy(target);
        // SQLite's own backup copies the store as one read transaction sees
        // it: what another station or program commits meanwhile is either
        // wholly in the copy or not at all, also what waits in the
        // write-ahead log. The copy keeps no journal beside it (a killed
        // backup leaves only the temporary file); it is put on the disk
        // through the temporary file before it takes the name.
        sqlite3* copied = nullptr;
        const QByteArray temporary = QFile::encodeName(copy.temporaryPath());
        QString why;
        if (sqlite3_open_v2(temporary.constData(), &copied, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(copied, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            why = copied ? QString::fromUtf8(sqlite3_errmsg(copied)) : QStringLiteral("out of memory");
        } else if (sqlite3_backup* backup = sqlite3_backup_init(copied, "main", source, "main"); !backup) {
            why = QString::fromUtf8(sqlite3_errmsg(copied));
        } else {
            // A store another program holds a moment (its recovery) is
            // waited for up to ten seconds.
            int rc = SQLITE_BUSY;
            for (int tries = 0; tries < 500; ++tries) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(20);
            }
            core::stopPoint("backup-copying");
            if (sqlite3_backup_finish(backup) != SQLITE_OK || rc != SQLITE_DONE)
                why = rc == SQLITE_DONE ? QString::fromUtf8(sqlite3_errmsg(copied))
                                        : QString::fromUtf8(sqlite3_errstr(rc));
        }
        if (sqlite3_close(copied) != SQLITE_OK && why.isEmpty())
            why = QStringLiteral("the copy cannot be closed");
        if (!why.isEmpty())
            throw core::FileError(QStringLiteral("cannot copy %1 (%2)").arg(m_path, why).toStdString());
        copy.flush();
        core::stopPoint("backup-copied");
        copy.commitNew();
    } catch (const core::FileError& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty())
        throwFor(target, QStringLiteral("backup failed: ") + problem);
}

} // namespace mirel::codes
