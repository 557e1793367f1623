#pragma once
// Both kinds of code store for the same test: the local SQLite file in a
// temporary folder, and a fresh database on the test binary's own PostgreSQL
// server.

#include "codes/CodeStore.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace mirel::test {

enum class StoreKind { Local, Server };

std::string storeKindName(StoreKind kind);

// A store of `kind` for one test: each test gets a file or database of its own.
class StoreFixture {
public:
    // Empty location and a reason when the server cannot run here.
    explicit StoreFixture(StoreKind kind);
    // The --store argument of the command line for this store.
    const QString& storeArgument() const { return m_argument; }
    const QString& problem() const { return m_problem; }
    std::unique_ptr<codes::CodeStore> open(const QString& station = QStringLiteral("test")) const;
    // Opens a Qt Sql connection `name` of the test's own to the store's file or
    // database, beside the program's; false when it cannot.
    bool openConnection(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QString m_argument;
    QString m_problem;
};

// Skips the running test when its store cannot be made here (no PostgreSQL
// server), saying why; under CI, where the server must run, fails it instead.
// Called from SetUp, the test's body then does not run.
void requireStore(const StoreFixture& fixture);

} // namespace mirel::test
