/*
 * Reads the store section of a station's INI file line by line and turns its driver, connection
 * and station keys into StoreSettings. Whenever the section does not name a usable server, it
 * falls back to the local file dbno.csh beside the INI file.
 */
#include "codes/StoreSettings.h"

#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Text.h"

#include <QFileInfo>

namespace mirel::codes {

StoreSettings storeSettings(const QString& iniPath) {
    StoreSettings settings;
    std::string bytes;
    if (QFileInfo(iniPath).isFile()) {
        try {
            bytes = core::readFileBytes(iniPath);
        } catch (const core::FileError&) {
            bytes.clear();
        }
    }
    QString driver, connection;
    bool inSection = false;
    const AnsiString text = core::textFileToAnsi(bytes);
    for (std::string_view raw : core::splitLines(text)) {
        const QString line = core::toUnicode(AnsiString(raw)).trimmed();
        // Each section header decides, for the lines that follow it, whether they belong to the
        // store section, compared without regard to case.
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.mid(1, line.indexOf(QLatin1Char(']')) - 1)
                            .trimmed()
                            .compare(QLatin1String(kStoreSection), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines outside the section, lines with no '=' or nothing before it, and ';'
        // comments.
        if (!inSection || eq <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // A value quoted as "x" or 'x' loses its quotes; a value opened with one kind of quote and
        // closed with the other keeps both.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // A key given again replaces its earlier value.
        if (key == QLatin1String("driver"))
            driver = value.toUpper();
        else if (key == QLatin1String("connection"))
            connection = value;
        else if (key == QLatin1String("station"))
            settings.station = value;
    }
    // For example, driver=QPSQL without a connection, or driver=QMYSQL, gives the local dbno.csh,
    // while driver=QSQLITE with a connection uses that connection as the file.
    if (driver == QLatin1String("QPSQL") && !connection.isEmpty())
        settings.location = StoreLocation{driver, connection};
    else
        settings.location = StoreLocation{QStringLiteral("QSQLITE"),
                                          connection.isEmpty() || driver != QLatin1String("QSQLITE")
                                              ? QFileInfo(iniPath).absolutePath() + QStringLiteral("/dbno.csh")
                                              : connection};
    return settings;
}

} // namespace mirel::codes
