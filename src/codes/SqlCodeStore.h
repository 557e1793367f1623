#pragma once
// What the local and the server code store share: a Qt Sql connection of the
// store's own, and the readers it has handed out.

#include "codes/CodeStore.h"

#include <memory>
#include <vector>

namespace mirel::codes {

class SqlCodeStore : public CodeStore {
public:
    ~SqlCodeStore() override;

    bool isOpen() const override;
    void close() override;

protected:
    // Adds the connection `name` on Qt's `driver` (e.g. "QSQLITE"). Throws
    // CodeStoreError naming `driverName` when Qt has no such driver. The
    // connection is removed by this destructor, also when a derived constructor
    // throws after this one.
    SqlCodeStore(QString path, const QString& driver, const QString& driverName, QString name);

    // Keeps `reader` so that it can be ended before the next command changes the
    // store, and before the store closes.
    void keepReader(const std::shared_ptr<detail::ReaderSource>& reader) const;
    void endReaders() const;
    // Throws CodeStoreError when the store is not open.
    void requireOpen() const;

    QString m_connection; // this object's own Qt Sql connection name
    mutable std::int64_t m_firstId = 0;
    mutable bool m_dense = true; // IDs are m_firstId .. m_firstId + m_count - 1

private:
    mutable std::vector<std::weak_ptr<detail::ReaderSource>> m_readers;
};

} // namespace mirel::codes
