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

core::SqliteStatement localstore::prepare(sqlite3* db, const QString& path, const char* sql) {
    return core::SqliteStatement(db, sql, [db, path] { throwSqlite(db, path); });
}

using namespace localstore;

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

// Progress is reported every this many records: a few milliseconds of work.
constexpr std::int64_t kProgressStep = 4096;

constexpr int kBusyPollMs = 20;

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
