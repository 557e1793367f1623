/*
 * Serves the code grid's cells from a small cache of row windows read from the store. Qt asks
 * data() for each visible cell, and record() finds the row in a cached window or reads the 256-row
 * window that holds it. setStore, suspend and resume reset the model and empty the cache. A failed
 * read marks the store unreadable, retries through readAgain a second later, and tells listeners
 * once through unreadable().
 */
#include "app/CodeGridModel.h"

#include "core/Encoding.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>

namespace mirel::app {
namespace {

// A window is a few screens of rows; a handful of them cover scrolling back and
// forth around one place without rereading.
constexpr std::int64_t kWindowRows = 256;
// At most 8 windows of 256 rows, so no more than 2,048 records are held at once.
constexpr size_t kWindowsKept = 8;
// How soon the grid reads again after the store could not be read.
constexpr int kRetryMs = 1000;

} // namespace

CodeGridModel::CodeGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void CodeGridModel::setStore(const codes::CodeStore* store) {
    beginResetModel();
    m_store = store;
    m_windows.clear();
    m_rows = 0;
    // Qt models count rows in int, so a larger store is cut to INT_MAX rows; while suspended or
    // closed, no count is read.
    if (m_store && !m_suspended && m_store->isOpen())
        m_rows = static_cast<int>(std::min<std::int64_t>(m_store->count(), INT_MAX));
    endResetModel();
}

void CodeGridModel::readAgain() {
    // Cleared first, so the next record() call tries the store again; while suspended, resume()
    // resets the model instead.
    m_unreadable = false;
    if (!m_suspended)
        setStore(m_store);
}

void CodeGridModel::suspend() {
    // Without this guard, a second suspend would reset the model again.
    if (m_suspended)
        return;
    beginResetModel();
    m_suspended = true;
    m_windows.clear();
    m_rows = 0;
    endResetModel();
}

void CodeGridModel::resume() {
    m_suspended = false;
    setStore(m_store);
}

int CodeGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int CodeGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::size(codes::kCodeFieldNames));
}

const codes::CodeRecord* CodeGridModel::record(std::int64_t row) const {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (row >= it->first && row < it->first + static_cast<std::int64_t>(it->records.size())) {
            // Moving a hit to the front keeps the list most-recent-first, so pop_back drops the
            // least recently used window.
            m_windows.splice(m_windows.begin(), m_windows, it);
            return &m_windows.front().records[static_cast<size_t>(row - m_windows.front().first)];
        }
    }
    if (!m_store || m_suspended || m_unreadable || !m_store->isOpen())
        return nullptr;
    Window window;
    // Windows start on multiples of 256: row 1000 reads rows 768 to 1023.
    window.first = row - row % kWindowRows;
    try {
        window.records = m_store->records(window.first, kWindowRows);
    } catch (const std::exception& e) {
        // The store went away under the grid (closed for a backup, a failed
        // reopen) or another program holds it: the cells stay empty, and the
        // grid reads again a moment later instead of waiting in a repaint.
        m_unreadable = true;
        // record() is const because data() calls it, but the timers need a non-const receiver.
        auto* self = const_cast<CodeGridModel*>(this);
        QTimer::singleShot(kRetryMs, self, &CodeGridModel::readAgain);
        if (!m_saidUnreadable) {
            m_saidUnreadable = true;
            const QString reason = QString::fromUtf8(e.what());
            // The signal goes out from the event loop, not from inside data() during a repaint.
            QTimer::singleShot(0, self, [self, reason] { emit self->unreadable(reason); });
        }
        return nullptr;
    }
    // A read that works after a failure sends an empty reason, which hides the note over the grid.
    if (m_saidUnreadable) {
        m_saidUnreadable = false;
        auto* self = const_cast<CodeGridModel*>(this);
        QTimer::singleShot(0, self, [self] { emit self->unreadable(QString()); });
    }
    m_recordsRead += static_cast<std::int64_t>(window.records.size());
    // A store now shorter than m_rows returns a short window; a row past its end shows empty, and
    // that window is not cached.
    if (row - window.first >= static_cast<std::int64_t>(window.records.size()))
        return nullptr;
    m_windows.push_front(std::move(window));
    if (m_windows.size() > kWindowsKept)
        m_windows.pop_back();
    return &m_windows.front().records[static_cast<size_t>(row - m_windows.front().first)];
}

QVariant CodeGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const codes::CodeRecord* r = record(index.row());
    if (!r)
        return {};
    if (index.column() == 0)
        return QString::number(r->id);
    return core::toUnicode(codes::codeFieldText(*r, index.column()));
}

QVariant CodeGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // An empty vertical header shows no row numbers.
    if (orientation == Qt::Vertical)
        return QString();
    if (section < 0 || section >= columnCount())
        return {};
    return QString::fromLatin1(codes::kCodeFieldNames[section].data(),
                               static_cast<qsizetype>(codes::kCodeFieldNames[section].size()));
}

Qt::ItemFlags CodeGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace mirel::app
