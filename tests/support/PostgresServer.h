#pragma once
// A real PostgreSQL server for the tests of a test binary: started the first
// time a test asks for it (scripts/pg-server.sh: initdb into a private
// temporary folder, a socket of its own, no TCP port) and stopped when the
// binary ends.

#include <QString>

class QSqlDatabase;

namespace mirel::test {

// The connection of the server, as mirel's external tables take it:
// "Host=<socket folder>;Port=5432;User=mirel;Database=postgres". Empty when
// the server could not be started; `postgresProblem()` then says why.
const QString& postgresConnection();
const QString& postgresProblem();

// Opens a Qt Sql connection `name` (QPSQL) to the server's database; false
// when it cannot.
bool openPostgres(const QString& name);

// Sets host, port, user and database of a QPSQL connection from a connection
// text of that form.
void applyPostgresConnection(QSqlDatabase& db, const QString& connection);

} // namespace mirel::test
