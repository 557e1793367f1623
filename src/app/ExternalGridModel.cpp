/*
 * Presents a CSV file or a database table as a flat, read-only table model and reads rows lazily,
 * in windows of kWindowRows rows. It keeps at most kWindowsKept windows, with the most recently
 * used first. setCsv and setTable reset the model and count the rows up front, clamped to INT_MAX.
 * data asks row() for a row. row() moves a cached window to the front, or reads a new aligned
 * window through readWindow and drops the oldest one. Cells that cannot be read, because the file
 * changed, the connection is closed or the table shrank, come back empty instead of failing.
 */
#include "app/ExternalGridModel.h"

#include "core/Encoding.h"
#include "engine/CsvFile.h"
#include "engine/SqlTableDataset.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <climits>

namespace mirel::app {
namespace {

// A window is a few screens of rows; a handful of them cover scrolling back
// and forth around one place without reading again.
constexpr std::int64_t kWindowRows = 256;
// At most 8 × 256 = 2048 rows are held in memory at once.
constexpr size_t kWindowsKept = 8;

// An empty driver text is replaced, so a failure message always carries some reason.
QString driverMessage(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Drivers whose SQL takes LIMIT and OFFSET; the others are read forward to
// the window.
bool takesLimit(const QString& driver) {
    // The match is a case-insensitive prefix, so any driver name that begins with one of these
    // counts.
    for (const char* d : {"QSQLITE", "QPSQL", "QMYSQL", "QMARIADB"})
        if (driver.startsWith(QLatin1String(d), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

ExternalGridModel::ExternalGridModel(QObject* parent) : QAbstractTableModel(parent) {}

ExternalGridModel::~ExternalGridModel() = default;

bool ExternalGridModel::setCsv(const QString& path, QString* error) {
    // Everything is cleared before the new source is tried, so a failure leaves an empty model
    // with no rows and no columns.
    beginResetModel();
    m_windows.clear();
    m_rows = 0;
    m_fields = QSqlRecord();
    m_connection.clear();
    m_csv.reset();
    bool ok = false;
    try {
        m_csv = std::make_unique<engine::CsvFile>(path);
        // Views count rows in int: a file of 3,000,000,000 rows shows INT_MAX rows.
        m_rows = static_cast<int>(std::clamp<std::int64_t>(m_csv->rows(), 0, INT_MAX));
        ok = true;
    } catch (const engine::CsvError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    endResetModel();
    return ok;
}

bool ExternalGridModel::setTable(const QString& connectionName, const QString& table, QString* error) {
    beginResetModel();
    m_windows.clear();
    m_rows = 0;
    m_fields = QSqlRecord();
    m_connection.clear();
    m_csv.reset();
    bool ok = false;
    {
        // Passing false takes the connection as it is without opening it; a closed connection
        // makes the queries below fail.
        const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        const QString quoted = engine::quotedTableName(db.driverName(), table);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // WHERE 1=0 returns no rows and only yields the column layout.
        if (!query.exec(QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" WHERE 1=0"))) {
            if (error)
                *error = driverMessage(query.lastError());
        } else {
            m_fields = query.record();
            QStringList keys;
            // With primary keys, every window query sorts the same way, so an offset names the
            // same row each time. Without keys there is no ORDER BY, and the order is whatever the
            // database returns.
            for (const QString& field : engine::primaryKeyFields(db, table, m_fields))
                keys << engine::quotedFieldName(db.driverName(), field);
            m_select = QStringLiteral("SELECT * FROM ") + quoted;
            if (!keys.isEmpty())
                m_select += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
            QSqlQuery count(db);
            count.setForwardOnly(true);
            // The model is marked ok only when the count succeeds. Otherwise m_connection stays
            // empty and the fields are dropped, so row() reads nothing.
            if (count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoted) && count.next()) {
                m_rows = static_cast<int>(std::clamp<qlonglong>(count.value(0).toLongLong(), 0, INT_MAX));
                m_connection = connectionName;
                m_driver = db.driverName();
                ok = true;
            } else {
                if (error)
                    *error = driverMessage(count.lastError());
                m_fields = QSqlRecord();
            }
        }
    }
    endResetModel();
    return ok;
}

void ExternalGridModel::clear() {
    beginResetModel();
    m_windows.clear();
    m_rows = 0;
    m_fields = QSqlRecord();
    m_connection.clear();
    m_csv.reset();
    endResetModel();
}

// A flat table: only the invisible root has rows.
int ExternalGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ExternalGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // A CSV file's columns come from its field names; a table's columns come from the record read
    // in setTable.
    return m_csv ? static_cast<int>(m_csv->fieldNames().size()) : m_fields.count();
}

// Fills the window from row window.first, up to kWindowRows rows, and adds the rows it read to
// m_rowsRead. It returns false only when the source could not be read at all.
bool ExternalGridModel::readWindow(Window& window) const {
    if (m_csv) {
        try {
            // The CSV reader starts at the window's first row.
            engine::CsvFile::Reader reader = m_csv->read(window.first);
            std::vector<AnsiString> fields;
            while (static_cast<std::int64_t>(window.rows.size()) < kWindowRows && reader.next(fields)) {
                std::vector<QVariant>& values = window.rows.emplace_back();
                values.reserve(fields.size());
                for (const AnsiString& field : fields)
                    values.emplace_back(core::toUnicode(field));
            }
        } catch (const engine::CsvError&) {
            // A file changed since it was checked: the cells stay empty.
            return false;
        }
        m_rowsRead += static_cast<std::int64_t>(window.rows.size());
        return true;
    }
    // Passing false keeps a closed connection closed; its cells then stay empty.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool limited = takesLimit(m_driver);
    const QString sql =
        limited ? m_select + QStringLiteral(" LIMIT %1 OFFSET %2").arg(kWindowRows).arg(window.first) : m_select;
    if (!query.exec(sql))
        return false;
    // Without LIMIT the rows before the window are read and passed over.
    for (std::int64_t skipped = 0; !limited && skipped < window.first; ++skipped)
        if (!query.next())
            return true;
    const int columns = m_fields.count();
    while (static_cast<std::int64_t>(window.rows.size()) < kWindowRows && query.next()) {
        std::vector<QVariant>& values = window.rows.emplace_back();
        values.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            values.push_back(query.value(c));
    }
    m_rowsRead += static_cast<std::int64_t>(window.rows.size());
    return true;
}

const std::vector<QVariant>* ExternalGridModel::row(std::int64_t index) const {
    // A linear search over at most kWindowsKept windows; a hit is spliced to the front, so the
    // back always holds the least recently used window.
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (index >= it->first && index < it->first + static_cast<std::int64_t>(it->rows.size())) {
            m_windows.splice(m_windows.begin(), m_windows, it);
            return &m_windows.front().rows[static_cast<size_t>(index - m_windows.front().first)];
        }
    }
    // No source is attached, so there is nothing to read.
    if (m_connection.isEmpty() && !m_csv)
        return nullptr;
    Window window;
    // Windows are aligned: index 700 gives first = 700 − 700 % 256 = 512.
    window.first = index - index % kWindowRows;
    // A table that shrank since it was counted, or a connection gone: the
    // cells stay empty.
    if (!readWindow(window) || index - window.first >= static_cast<std::int64_t>(window.rows.size()))
        return nullptr;
    // The new window goes in front, and the oldest is dropped once more than kWindowsKept are
    // held.
    m_windows.push_front(std::move(window));
    if (m_windows.size() > kWindowsKept)
        m_windows.pop_back();
    return &m_windows.front().rows[static_cast<size_t>(index - m_windows.front().first)];
}

QVariant ExternalGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    // Every cell goes through row(), so the cells of one row cost one cache lookup each and one
    // read at most.
    const std::vector<QVariant>* values = row(index.row());
    if (!values || index.column() >= static_cast<int>(values->size()))
        return {};
    const QVariant& value = (*values)[static_cast<size_t>(index.column())];
    // Bytes stored by a program of the code page era read as code page text.
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return core::toUnicode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    return value;
}

QVariant ExternalGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers are 1-based: section 0 shows "1".
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    // A section outside the columns gets an empty header.
    if (m_csv)
        return section >= 0 && section < m_csv->fieldNames().size() ? m_csv->fieldNames()[section] : QVariant();
    return section >= 0 && section < m_fields.count() ? m_fields.fieldName(section) : QVariant();
}

Qt::ItemFlags ExternalGridModel::flags(const QModelIndex& index) const {
    // Cells are never editable; views can only select them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace mirel::app
