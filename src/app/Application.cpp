#include "app/Application.h"

#include "app/EngineLabelJobRunner.h"
#include "app/SingleInstance.h"
#include "app/StartUp.h"
#include "app/TForm1.h"
#include "core/HomeFolder.h"
#include "core/Runtime.h"
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace mirel::app {
namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// A request to end the program (SIGTERM at log-out, SIGINT, SIGHUP) closes the
// main window as the close picture would, so system.ini is written.
void closeOnTermination(QWidget& window) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int runApplication(int argc, char** argv) {
    // Answered before any window system is asked for, so they work anywhere.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: mirel [--help] [--version]\n\n"
                        "mirel label designer and printer: the main window \"%s\".\n"
                        "Its files live in the home folder: the folder of the program, MIREL_HOME when set,\n"
                        "or ~/.local/share/mirel. mirel-cli runs the same jobs without a window.\n",
                        kApplicationTitle);
            return 0;
        }
        if (arg == "--version") {
            std::printf("mirel %s\n", MIREL_VERSION);
            return 0;
        }
    }
    core::ensureRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirel"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(MIREL_VERSION));
    // Qt took the arguments it knows (-platform, -style, ...); the program takes none.
    if (const QStringList rest = QApplication::arguments().mid(1); !rest.isEmpty()) {
        std::fprintf(stderr, "mirel: unexpected argument '%s' (see mirel --help)\n", rest.front().toLocal8Bit().constData());
        return 2;
    }
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    const SingleInstance instance(QString::fromUtf8(kApplicationTitle));
    if (!instance.acquired()) {
        const QString text = QStringLiteral("软件已经运行!");
        std::fprintf(stderr, "mirel: %s\n", text.toUtf8().constData());
        // Without a screen nobody could answer the box.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            ui::dialogs().message(nullptr, text, QStringLiteral("重复运行"));
        return 1;
    }

    startEngine();
    prepareHomeFolder(core::homeFolder(), core::executableFolder() + QStringLiteral("/模板"));
    TForm1 form(std::make_unique<EngineLabelJobRunner>());
    QApplication::setFont(form.font());
    closeOnTermination(form);
    form.show();
    return app.exec();
}

} // namespace mirel::app
