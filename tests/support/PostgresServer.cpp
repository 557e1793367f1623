/*
 * Starts one PostgreSQL server per process on first use: the function-local static Server runs
 * scripts/pg-server.sh start in a temporary folder and keeps the connection text the script
 * prints, or the reason it failed. Both postgresConnection and postgresProblem trigger that start.
 * openPostgres turns the text into a QPSQL connection through applyPostgresConnection.
 */
#include "support/PostgresServer.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace mirel::test {
namespace {

struct Server {
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QString connection;
    QString problem;

    Server() {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid()) {
            problem = QStringLiteral("no temporary folder for the server");
            return;
        }
        folder = dir->filePath(QStringLiteral("pg"));
        QProcess start;
        start.start(QStringLiteral(MIREL_SOURCE_DIR "/scripts/pg-server.sh"), {QStringLiteral("start"), folder});
        // Waits up to 120 seconds; a timeout, a crash or a nonzero exit all count as failure.
        if (!start.waitForFinished(120000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
            problem = QStringLiteral("scripts/pg-server.sh start failed: ") +
                      QString::fromLocal8Bit(start.readAllStandardError()).trimmed();
            return;
        }
        // The script's trimmed standard output is the whole connection text; if it prints nothing,
        // the connection stays empty.
        connection = QString::fromLocal8Bit(start.readAllStandardOutput()).trimmed();
    }

    ~Server() {
        // An empty folder means the temporary folder could not be made. Once it is set, stop runs
        // even when start failed.
        if (folder.isEmpty())
            return;
        // The application may be gone by now: a plain child process.
        const QByteArray command =
            QFile::encodeName(QStringLiteral("'" MIREL_SOURCE_DIR "/scripts/pg-server.sh' stop '%1'").arg(folder));
        if (std::system(command.constData()) != 0)
            return;
    }
};

Server& server() {
    // Built on the first call and destroyed at program exit, which is when the server is stopped.
    static Server s;
    return s;
}

} // namespace

const QString& postgresConnection() { return server().connection; }
const QString& postgresProblem() { return server().problem; }

bool openPostgres(const QString& name) {
    const QString& connection = postgresConnection();
    // Without a server, no connection named `name` is added.
    if (connection.isEmpty())
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    applyPostgresConnection(db, connection);
    return db.open();
}

void applyPostgresConnection(QSqlDatabase& db, const QString& connection) {
    // Example: "Port=5432" splits at its first '=' only, so a value may itself hold '='. Unknown
    // keys are ignored, and a port that is not a number becomes 0.
    for (const QString& part : connection.split(QLatin1Char(';'))) {
        const QString key = part.section(QLatin1Char('='), 0, 0);
        const QString value = part.section(QLatin1Char('='), 1);
        if (key == QLatin1String("Host"))
            db.setHostName(value);
        else if (key == QLatin1String("Port"))
            db.setPort(value.toInt());
        else if (key == QLatin1String("User"))
            db.setUserName(value);
        else if (key == QLatin1String("Database"))
            db.setDatabaseName(value);
    }
}

} // namespace mirel::test
