/*
 * Holds the parts of the code store that do not depend on the database: field lookup and field
 * text for records, quantity parsing, the CodeReader that walks a ReaderSource up to an optional
 * limit, the check that keeps binary files out of an import, export through a reader, and reading
 * and opening a store location. importFile reads the whole file and checks it before importBytes
 * runs, so a read error or a binary file leaves the store untouched. openCodeStore picks
 * LocalCodeStore or ServerCodeStore by driver and applies the station afterwards.
 */
#include "codes/CodeStore.h"

#include "codes/CodeLines.h"
#include "codes/LocalCodeStore.h"
#include "codes/ServerCodeStore.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Numbers.h"

#include <QSysInfo>
#include <cerrno>
#include <csignal>

namespace mirel::codes {

bool detail::processRunning(std::int64_t pid) {
    // With kill, pid 0 or a negative pid would address a process group, so such a holder is never
    // counted as running.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists but
    // belongs to another user, so it still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int codeFieldIndex(std::string_view name) {
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Compares against all four names ignoring case: "Key1" gives 3, "id" gives 0, and "key2"
    // gives -1.
    for (int i = 0; i < 4; ++i)
        if (wanted.compare(QLatin1String(kCodeFieldNames[i].data(), static_cast<qsizetype>(kCodeFieldNames[i].size())),
                           Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

AnsiString codeFieldText(const CodeRecord& record, int index) {
    switch (index) {
    case 0: return std::to_string(record.id);
    case 1: return record.no;
    case 2: return record.key0;
    case 3: return record.key1;
    default: return {};
    }
}

std::int64_t parseQuantity(std::string_view text) {
    const auto value = core::tryParseInteger(text);
    // An unparsable or negative text is refused here, before the caller touches the store.
    if (!value || *value < 0)
        throw CodeStoreError("'" + std::string(text) + "' is not a valid quantity: a whole number of 0 or more");
    return *value;
}

// --- CodeReader -------------------------------------------------------------

CodeReader::CodeReader(std::shared_ptr<detail::ReaderSource> source, std::int64_t limit)
    : m_source(std::move(source)), m_limit(limit) {
    // Positions on the first record, so current() is valid right after construction unless the
    // reader is already at its end.
    first();
}

CodeReader::CodeReader(CodeReader&&) noexcept = default;
CodeReader& CodeReader::operator=(CodeReader&&) noexcept = default;
CodeReader::~CodeReader() = default;

void CodeReader::first() {
    // An ended source (the store ran a command or closed) is not rewound, and the reader stays at
    // its end.
    if (m_source && !m_source->ended())
        m_source->rewind();
    m_counter = 0;
    fetch();
}

bool CodeReader::atEnd() const { return m_atEnd || !m_source || m_source->ended(); }

void CodeReader::next() {
    if (atEnd())
        return;
    ++m_counter;
    fetch();
}

void CodeReader::fetch() {
    // Set before fetching, so a source that throws leaves the reader at its end rather than on a
    // stale record.
    m_atEnd = true;
    // The limit counts records handed out: with limit 2, counters 0 and 1 fetch, and at counter 2
    // the source is not read again; -1 sets no bound.
    if (!m_source || m_source->ended() || (m_limit >= 0 && m_counter >= m_limit))
        return;
    m_atEnd = !m_source->fetch(m_current);
}

void checkImportText(std::string_view fileBytes, const QString& name) {
    const auto refuse = [&](const char* what) {
        throw CodeStoreError(core::format(QStringLiteral("%1 is %2, not a text file of codes; nothing was imported"),
                                          name, QLatin1String(what))
                                 .toStdString());
    };
    // The 16-byte SQLite header includes its NUL, so it is tested before the NUL test to name a
    // database rather than binary data.
    if (fileBytes.starts_with(std::string_view("SQLite format 3\0", 16)))
        refuse("an SQLite database");
    if (fileBytes.find('\0') != std::string_view::npos)
        refuse("binary data (it holds NUL bytes)");
}

bool CodeStore::importFile(const QString& file, CodeList& list, const Progress& progress) {
    std::string bytes;
    try {
        bytes = core::readFileBytes(file);
    } catch (const core::FileError& e) {
        // Rethrown as CodeStoreError so that callers handle a single error type.
        throw CodeStoreError(e.what());
    }
    checkImportText(bytes, file);
    return importBytes(bytes, list, progress);
}

// --- CodeStore ----------------------------------------------------------------

CodeStore::CodeStore(QString path) : m_path(std::move(path)), m_station(defaultStation()) {}

CodeStore::~CodeStore() = default;

void CodeStore::exportTo(const QString& file) const {
    std::string out;
    // Every line is built in memory first, so the file is written only after the whole store has
    // been read.
    for (CodeReader r = reader(); !r.atEnd(); r.next())
        appendExportLine(out, r.current().no, r.current().key0, r.current().key1);
    try {
        core::writeFileAtomically(file, out);
    } catch (const core::FileError& e) {
        throw CodeStoreError(e.what());
    }
}

std::optional<StoreLocation> parseStoreLocation(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A missing colon, or a colon at position 0 (empty driver), is refused; only the first colon
    // splits, so "qsqlite:/a:b" gives driver QSQLITE and connection "/a:b".
    if (colon <= 0)
        return std::nullopt;
    StoreLocation location{text.left(colon).toUpper(), text.mid(colon + 1)};
    if (location.connection.isEmpty())
        return std::nullopt;
    if (location.driver != QLatin1String("QSQLITE") && location.driver != QLatin1String("QPSQL"))
        return std::nullopt;
    return location;
}

std::unique_ptr<CodeStore> openCodeStore(const StoreLocation& location, const QString& station,
                                         const StoreWaiting& waiting) {
    std::unique_ptr<CodeStore> store;
    if (location.isLocal())
        store = std::make_unique<LocalCodeStore>(location.connection, waiting);
    else
        store = std::make_unique<ServerCodeStore>(location.connection, station, waiting);
    // An empty station keeps the host name that CodeStore's constructor set through
    // defaultStation.
    if (!station.isEmpty())
        store->setStation(station);
    return store;
}

QString defaultStation() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

} // namespace mirel::codes
