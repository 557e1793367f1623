#include "codes/ServerCodeStore.h"

#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeSnapshot.h"
#include "core/Text.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <atomic>
#include <charconv>
#include <libpq-fe.h>
#include <set>
#include <unistd.h>

namespace mirel::codes {

namespace {

std::atomic<int> connectionCounter{0};

// The schema, made once by whichever station connects first; an advisory lock
// keeps two stations from making it at the same moment.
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
    "ALTER TABLE reg_printed ADD COLUMN IF NOT EXISTS copies INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE reg_printed ADD COLUMN IF NOT EXISTS blank INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE IF NOT EXISTS reg_reissued (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, imported_at TEXT NOT NULL, "
    "station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_reissued_code ON reg_reissued (code)",
    "CREATE TABLE IF NOT EXISTS reg_pending (code TEXT NOT NULL, holder TEXT NOT NULL, host TEXT, pid BIGINT, "
    "reserved_at TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_pending_code ON reg_pending (code)",
    "CREATE INDEX IF NOT EXISTS reg_pending_holder ON reg_pending (holder)",
    "CREATE TABLE IF NOT EXISTS reg_checked (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, checked_at TEXT NOT NULL, "
    "station TEXT)",
    "CREATE INDEX IF NOT EXISTS reg_checked_code ON reg_checked (code)",
};

// Codes are drawn, sent and checked against the register this many at a time.
constexpr std::int64_t kChunk = 65536;
// A transaction the server aborted for a conflict is tried this many times.
constexpr int kTries = 5;
constexpr size_t kImportExamples = 5;

// SQLSTATEs of conflicts that running the transaction again resolves.
bool isConflict(const QString& state) {
    return state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("23505");
}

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

// The connection's parts: "Host=/tmp/pg;Port=5432;User=mirel;Database=postgres".
struct ConnectionParts {
    QString host, user, password, database;
    int port = -1;
};

ConnectionParts parseConnection(const QString& text) {
    ConnectionParts parts;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = item.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("host") || key == QLatin1String("server"))
            parts.host = value;
        else if (key == QLatin1String("port"))
            parts.port = value.toInt();
        else if (key == QLatin1String("user") || key == QLatin1String("user id") || key == QLatin1String("uid"))
            parts.user = value;
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            parts.password = value;
        else if (key == QLatin1String("database") || key == QLatin1String("dbname"))
            parts.database = value;
    }
    return parts;
}

// The connection as messages name it: without the password.
QString publicName(const QString& text) {
    QStringList kept;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (key != QLatin1String("password") && key != QLatin1String("pwd"))
            kept << item.trimmed();
    }
    return QStringLiteral("QPSQL:") + kept.join(QLatin1Char(';'));
}

CodeRecord rowRecord(const QSqlQuery& q) {
    return CodeRecord{q.value(0).toLongLong(), ansiOf(q.value(1)), ansiOf(q.value(2)), ansiOf(q.value(3))};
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

ServerCodeStore::ServerCodeStore(const QString& connection, const QString& station)
    : SqlCodeStore(publicName(connection), QStringLiteral("QPSQL"), QStringLiteral("PostgreSQL"),
                   QStringLiteral("mirel-server-codes-%1").arg(++connectionCounter)),
      m_settings(connection) {
    if (!station.isEmpty())
        m_station = station;
    open();
}

ServerCodeStore::~ServerCodeStore() = default;

QString ServerCodeStore::description() const {
    const ConnectionParts parts = parseConnection(m_settings);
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
    const ConnectionParts parts = parseConnection(m_settings);
    db.setHostName(parts.host);
    if (parts.port > 0)
        db.setPort(parts.port);
    db.setUserName(parts.user);
    db.setPassword(parts.password);
    db.setDatabaseName(parts.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db.open())
        fail(QStringLiteral("cannot connect to the PostgreSQL server (%1)").arg(db.lastError().text().simplified()));
    try {
        run(QStringLiteral("SET client_min_messages = warning"));
        run(QStringLiteral("SELECT pg_advisory_lock(?)"), {QVariant::fromValue<qlonglong>(kSchemaLock)});
        try {
            for (const char* sql : kCreateSchema)
                run(QString::fromLatin1(sql));
        } catch (...) {
            run(QStringLiteral("SELECT pg_advisory_unlock(?)"), {QVariant::fromValue<qlonglong>(kSchemaLock)});
            throw;
        }
        run(QStringLiteral("SELECT pg_advisory_unlock(?)"), {QVariant::fromValue<qlonglong>(kSchemaLock)});
        refreshCount();
    } catch (...) {
        db.close();
        throw;
    }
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
        fail(text.simplified());
    }
    return query;
}

void ServerCodeStore::copyIn(const char* sql, const std::string& rows) const {
    const QVariant handle = QSqlDatabase::database(m_connection, false).driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        fail(QStringLiteral("the QPSQL driver gave no PostgreSQL handle (%1)").arg(QLatin1String(handle.typeName())));
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    const auto serverError = [&](PGresult* result) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        const bool conflict = state && isConflict(QString::fromLatin1(state));
        PQclear(result);
        if (conflict)
            throw ConflictError((m_path + QStringLiteral(": ") + text).toStdString(), CodeStoreError::Kind::InUse);
        fail(text);
    };
    PGresult* start = PQexec(conn, sql);
    if (PQresultStatus(start) != PGRES_COPY_IN)
        serverError(start);
    PQclear(start);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < rows.size(); at += kPiece) {
        const size_t n = std::min(kPiece, rows.size() - at);
        if (PQputCopyData(conn, rows.data() + at, static_cast<int>(n)) != 1)
            serverError(nullptr);
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        serverError(nullptr);
    PGresult* end = PQgetResult(conn);
    const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
    if (!ok)
        serverError(end);
    PQclear(end);
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
}

bool ServerCodeStore::inTransaction(const std::function<bool()>& work) {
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
            refreshCount();
            return true;
        } catch (const ConflictError&) {
            db.rollback();
            if (attempt >= kTries) {
                refreshCount();
                throw;
            }
        } catch (...) {
            db.rollback();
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

bool ServerCodeStore::generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress) {
    if (count < 0)
        fail(QStringLiteral("cannot generate %1 codes: the quantity must be 0 or more").arg(count));
    requireOpen();
    if (progress && !progress(0, count))
        return false;
    const QString seedText = utf8(seed);
    CodeList fresh = list.renewed();
    std::vector<std::int64_t> blocks;
    const bool done = inTransaction([&] {
        fresh = list.renewed();
        // Only one generation or import at a time issues codes, on every
        // station: the lock is held to the commit, readers are not held up.
        run(QStringLiteral("LOCK TABLE reg_issued IN SHARE ROW EXCLUSIVE MODE"));
        std::map<std::int64_t, int> used;
        QSqlQuery usage =
            run(QStringLiteral("SELECT block, count(*) FROM reg_issued WHERE seed = ? AND block IS NOT NULL "
                               "GROUP BY block"),
                {seedText});
        while (usage.next())
            used[usage.value(0).toLongLong()] = usage.value(1).toInt();
        CodeDraw draw(seed, std::move(used), [&](std::int64_t block) {
            QSqlQuery q = run(QStringLiteral("SELECT start FROM reg_issued WHERE seed = ? AND block = ?"),
                              {seedText, QVariant::fromValue<qlonglong>(block)});
            std::vector<int> taken;
            while (q.next())
                taken.push_back(q.value(0).toInt());
            return taken;
        });
        run(QStringLiteral(
            "CREATE TEMP TABLE mirel_fresh (k BIGINT, code TEXT, block BIGINT, start INTEGER) ON COMMIT DROP"));
        std::int64_t k = 0;    // draw order, kept in the table
        std::int64_t kept = 0; // codes of the run so far
        std::string rows, line;
        std::vector<std::pair<std::int64_t, std::string>> chunk;
        while (kept < count) {
            const std::int64_t firstK = k;
            chunk.clear();
            std::int64_t wanted = std::min(kChunk, count - kept);
            while (wanted > 0) {
                rows.clear();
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
                    chunk.emplace_back(k++, drawn.code);
                }
                copyIn("COPY mirel_fresh (k, code, block, start) FROM STDIN", rows);
                // Codes the register holds already (imported, or from a seed
                // that ends like a block number) are passed over.
                QSqlQuery taken = run(QStringLiteral("DELETE FROM mirel_fresh f USING reg_issued i "
                                                     "WHERE f.k >= ? AND i.code = f.code RETURNING f.k"),
                                      {QVariant::fromValue<qlonglong>(firstK)});
                std::set<std::int64_t> gone;
                while (taken.next())
                    gone.insert(taken.value(0).toLongLong());
                std::erase_if(chunk, [&](const auto& entry) { return gone.contains(entry.first); });
                wanted = static_cast<std::int64_t>(gone.size());
            }
            for (const auto& [unused, code] : chunk) {
                line.assign(std::to_string(++kept));
                line += ' ';
                line += code;
                fresh.append(line);
            }
            if (progress && kept < count && !progress(kept, count))
                return false;
        }
        const QString now = nowText();
        run(QStringLiteral("INSERT INTO reg_issued (code, issued_at, origin, seed, block, start, station) "
                           "SELECT code, ?, 'generate', ?, block, start, ? FROM mirel_fresh"),
            {now, seedText, m_station});
        run(QStringLiteral("DELETE FROM reg WHERE station = ?"), {m_station});
        run(QStringLiteral("INSERT INTO reg (NO, key0, key1, station) "
                           "SELECT (row_number() OVER (ORDER BY k))::text, '', code, ? FROM mirel_fresh ORDER BY k"),
            {m_station});
        if (progress && !progress(count, count))
            return false;
        fresh.flush();
        blocks = draw.blocks();
        return true;
    });
    if (done) {
        list = std::move(fresh);
        m_generation = GenerationReport{count};
        if (!blocks.empty())
            m_generation =
                GenerationReport{count, static_cast<std::int64_t>(blocks.size()), blocks.front(), blocks.back()};
    }
    return done;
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
    const bool done = inTransaction([&] {
        fresh = list.renewed();
        report = ImportReport{total};
        run(QStringLiteral("LOCK TABLE reg_issued IN SHARE ROW EXCLUSIVE MODE"));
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
        run(QStringLiteral(
                "INSERT INTO reg (NO, key0, key1, station) SELECT no, key0, key1, ? FROM mirel_lines ORDER BY k"),
            {m_station});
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

CodeHistory ServerCodeStore::verify(std::string_view code, bool record) {
    const QString text = utf8(code);
    CodeHistory history;
    inTransaction([&] {
        history = CodeHistory{};
        if (record)
            run(QStringLiteral("INSERT INTO reg_checked (code, checked_at, station) VALUES (?, ?, ?)"),
                {text, nowText(), m_station});
        QSqlQuery issued = run(QStringLiteral("SELECT issued_at, origin, station, seed, block, start FROM reg_issued "
                                              "WHERE code = ?"),
                               {text});
        if (issued.next()) {
            history.issued = true;
            history.issuedAt = issued.value(0).toString();
            history.origin = issued.value(1).toString();
            history.station = issued.value(2).toString();
            if (!issued.value(4).isNull()) {
                history.seed = ansiOf(issued.value(3));
                history.block = issued.value(4).toLongLong();
                history.start = issued.value(5).toInt();
            }
        }
        QSqlQuery prints =
            run(QStringLiteral("SELECT printed_at, job, output, station, count(*) OVER (), copies, blank "
                               "FROM reg_printed WHERE code = ? ORDER BY id DESC LIMIT 100"),
                {text});
        while (prints.next()) {
            history.printed = prints.value(4).toLongLong();
            history.prints.push_back(CodePrint{prints.value(0).toString(), prints.value(1).toString(),
                                               prints.value(2).toString(), prints.value(3).toString(),
                                               prints.value(5).toInt(), prints.value(6).toInt() != 0});
        }
        QSqlQuery checks = run(QStringLiteral("SELECT count(*) FROM reg_checked WHERE code = ?"), {text});
        checks.next();
        history.checks = checks.value(0).toLongLong();
        return true;
    });
    return history;
}

} // namespace mirel::codes
