// mirel-make-templates [FOLDER]: writes the default label templates into
// FOLDER (default: the source tree's data/模板).

#include "templates/DefaultTemplates.h"

#include "core/Files.h"
#include "template/TfrReport.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// Writes each template of defaultTemplates() into FOLDER and prints its path once written, all
// stamped with one last-saved time taken before the loop. --help or -h anywhere wins over the
// other checks. Two or more arguments, or an empty one, or one starting with '-', gives status 2.
// A failed mkpath or write gives status 1, and files written before it stay.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf("Usage: mirel-make-templates [FOLDER]\n\n"
                    "Writes the default label templates (infoNO.frf, 卷标60x40.frf and their variants\n"
                    "with a Digital Link QR Code, infoNO手机查询.frf, 卷标60x40手机查询.frf) into FOLDER,\n"
                    "default: the source tree's data/模板. Prints the files written.\n");
        return 0;
    }
    // A folder named like an option is a mistyped option, not a folder to fill.
    if (args.size() > 1 || (!args.isEmpty() && (args[0].isEmpty() || args[0].startsWith(QLatin1Char('-'))))) {
        std::fprintf(stderr, "mirel-make-templates: unexpected argument '%s' (see mirel-make-templates --help)\n",
                     qPrintable(args.value(args.size() > 1 ? 1 : 0)));
        return 2;
    }
    // MIREL_SOURCE_DIR is pasted in at compile time, so the default folder is in the source tree
    // the tool was built from.
    const QString folder = !args.isEmpty() ? args[0] : QStringLiteral(MIREL_SOURCE_DIR "/data/模板");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mirel-make-templates: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const double now = mirel::tmpl::storedNow();
    for (const mirel::tools::DefaultTemplate& t : mirel::tools::defaultTemplates()) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(t.fileName));
        try {
            mirel::core::writeFileAtomically(path, t.make(now));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mirel-make-templates: %s\n", e.what());
            return 1;
        }
        // toLocal8Bit so the Chinese file names print in the console's own encoding.
        std::printf("%s\n", path.toLocal8Bit().constData());
    }
    return 0;
}
