#pragma once
// The rows of the external table on page "wbsj": a read-only table model that
// reads only the windows of rows the grid shows, so a table of a million rows
// attaches and scrolls at once and holds a few screens of rows. The row count
// is the database's COUNT(*); the rows come in the order a print job reads
// them (the primary key's, when the table has one).

#include <QAbstractTableModel>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace mirel::engine {
class CsvFile;
}

namespace mirel::app {

class ExternalGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ExternalGridModel(QObject* parent = nullptr);
    ~ExternalGridModel() override;

    // Shows `table` of the open connection `connectionName` (borrowed: the
    // model reads through it until clear()). False, with the database's
    // message in `error`, when the table cannot be read; the model is then
    // empty.
    bool setTable(const QString& connectionName, const QString& table, QString* error);
    // Shows the rows of a CSV file (engine::CsvFile, checked whole first).
    // False, with the file, line and fault in `error`, when it cannot be read
    // as label data; the model is then empty.
    bool setCsv(const QString& path, QString* error);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows read from the database so far (for tests and the benchmark).
    std::int64_t rowsRead() const { return m_rowsRead; }

private:
    struct Window {
        std::int64_t first = 0;
        std::vector<std::vector<QVariant>> rows;
    };
    const std::vector<QVariant>* row(std::int64_t index) const;
    bool readWindow(Window& window) const;

    std::unique_ptr<engine::CsvFile> m_csv;
    QString m_connection;
    QString m_driver;
    QString m_select; // SELECT * FROM <table> [ORDER BY <key>]
    QSqlRecord m_fields;
    int m_rows = 0;
    // The last few windows read, most recent first.
    mutable std::list<Window> m_windows;
    mutable std::int64_t m_rowsRead = 0;
};

} // namespace mirel::app
