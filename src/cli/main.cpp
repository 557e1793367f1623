#include "cli/Cli.h"

#include "barcode/TfrBarCodeView.h"
#include "core/HomeFolder.h"
#include "core/Runtime.h"
#include "matrix/TfrMatrixCodeView.h"
#include "pdf417/Tfr2BarCodePDFView.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Whether an argument after the command begins with one of `prefixes`.
bool hasOption(int argc, char** argv, std::initializer_list<const char*> prefixes) {
    for (int i = 2; i < argc; ++i)
        for (const char* prefix : prefixes)
            if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
                return true;
    return false;
}

// Whether the output (-o FILE, --output FILE, --output=FILE) is a PNG image.
bool writesPng(int argc, char** argv) {
    const auto png = [](const char* path) {
        const size_t n = std::strlen(path);
        return n >= 4 && strcasecmp(path + n - 4, ".png") == 0;
    };
    for (int i = 2; i < argc; ++i) {
        if ((std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "--output") == 0) && i + 1 < argc)
            return png(argv[i + 1]);
        if (std::strncmp(argv[i], "--output=", 9) == 0)
            return png(argv[i] + 9);
    }
    return false;
}

// Whether the command line draws text (labels, pages, a symbol with its
// human-readable text), which needs the fonts of a QGuiApplication: its
// platform plugin and the font configuration. Everything else (--version,
// --help, the code store, the text tools, templates as JSON, the job log's
// lists, a PDF417 image and a linear symbol drawn --no-text as a PNG image,
// which have no text) starts on a plain QCoreApplication; images are painted
// without a QGuiApplication.
bool paints(int argc, char** argv) {
    if (argc < 2)
        return false;
    const char* command = argv[1];
    const auto is = [&](const char* name) { return std::strcmp(command, name) == 0; };
    const auto sub = [&](const char* name) { return argc > 2 && std::strcmp(argv[2], name) == 0; };
    if (is("print") || is("check") || is("render"))
        return true;
    if (is("barcode"))
        return sub("render") && !(hasOption(argc, argv, {"--no-text"}) && writesPng(argc, argv));
    if (is("log"))
        return sub("reprint");
    if (is("calibrate"))
        return hasOption(argc, argv, {"--page"});
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // No window is ever shown: without a display, draw on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Started by the lean mirel-cli in its place: its files are where that one lies.
    if (const QByteArray folder = qgetenv("MIREL_CLI_FOLDER"); !folder.isEmpty()) {
        mirel::core::setExecutableFolder(QFile::decodeName(folder));
        qunsetenv("MIREL_CLI_FOLDER");
    }
    mirel::core::ensureRuntimeFolder();
    std::unique_ptr<QCoreApplication> app;
    if (paints(argc, argv))
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIREL_VERSION));
    // Templates and prepared reports name the barcode objects by class.
    mirel::barcode::registerBarcodeObjects();
    mirel::pdf417::registerPdf417Objects();
    mirel::matrix::registerMatrixObjects();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return mirel::cli::runCli(args);
}
