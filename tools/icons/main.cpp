// mirel-make-icons: draws the program icon at every size of kIconDesigns into
// DIR/NxN/apps/mirel.png (data/icons/hicolor; commit the result).
//   mirel-make-icons DIR

#include "icons/IconDesigns.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

// Draws each design of kIconDesigns into DIR/NxN/apps/mirel.png, N being its size, in table order.
// The first design whose bars overrun its label, or whose folder or PNG cannot be written, ends
// the run with status 1, and the sizes already saved stay in place.
int main(int argc, char** argv) {
    // Set before QGuiApplication is built so the tool runs without a display; a platform the
    // caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 1) {
        std::fputs("usage: mirel-make-icons DIR\n", stderr);
        return 2;
    }
    for (const mirel::icons::IconDesign& design : mirel::icons::kIconDesigns) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[0]).arg(design.size);
        const QString file = folder + QStringLiteral("/mirel.png");
        if (design.barsX + mirel::icons::barsWidth(design) > design.labelX + design.labelW) {
            std::fprintf(stderr, "mirel-make-icons: the bars of the %d px icon run past its label\n", design.size);
            return 1;
        }
        if (!QDir().mkpath(folder) || !mirel::icons::drawIcon(design).save(file, "PNG")) {
            std::fprintf(stderr, "mirel-make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
