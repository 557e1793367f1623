#include "app/Application.h"

#include "app/EngineLabelJobRunner.h"
#include "app/SingleInstance.h"
#include "app/StartUp.h"
#include "app/TForm1.h"
#include "core/HomeFolder.h"
#include "core/Runtime.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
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

const char kUsage[] = "用法：mirel [选项] [文件]\n"
                      "mirel标签设计：条码标签的设计与打印，防伪序列号的生成。不带选项时打开主窗口。\n"
                      "\n"
                      "选项：\n"
                      "  -h, --help      显示本说明后退出\n"
                      "  -v, --version   显示版本后退出\n"
                      "\n"
                      "参数：\n"
                      "  文件            标签模板（.frf）：作为当前模板，在标签设计中打开；\n"
                      "                  预览文件（.frp）：在预览中打开\n"
                      "\n"
                      "设置 system.ini、防伪码数据库 dbno.csh、模板文件夹“模板”和备份文件夹 db 都在主文件夹里：\n"
                      "环境变量 MIREL_HOME 指定的文件夹；否则程序所在的文件夹（可写且不是安装目录时）；\n"
                      "否则 $XDG_DATA_HOME/mirel（默认 ~/.local/share/mirel）。\n"
                      "不开窗口的批量工作（生成防伪码、打印到 PDF 等）请用 mirel-cli（mirel-cli --help）。\n";

// The file `mirel FILE` names: empty without one; nothing, after one line on
// stderr, for more arguments, an option Qt did not take, or a file that is no
// label template (.frf) or prepared report (.frp).
std::optional<QString> fileArgument(const QStringList& rest) {
    if (rest.isEmpty())
        return QString();
    const QString& given = rest.front();
    if (rest.size() > 1 || given.startsWith(QLatin1Char('-'))) {
        const QString& wrong = given.startsWith(QLatin1Char('-')) ? given : rest[1];
        std::fprintf(stderr, "mirel: unexpected argument '%s' (see mirel --help)\n", wrong.toLocal8Bit().constData());
        return std::nullopt;
    }
    const QString suffix = QFileInfo(given).suffix().toLower();
    if (suffix != QLatin1String("frf") && suffix != QLatin1String("frp")) {
        std::fprintf(stderr, "mirel: %s is no label template (.frf) or prepared report (.frp)\n",
                     given.toLocal8Bit().constData());
        return std::nullopt;
    }
    return given;
}

} // namespace

std::optional<int> answerOnTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("mirel %s\n", MIREL_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

int runApplication(int argc, char** argv) {
    if (const std::optional<int> answered = answerOnTerminal(argc, argv))
        return *answered;
    core::ensureRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirel"));
    QApplication::setApplicationVersion(QStringLiteral(MIREL_VERSION));
    // The desktop file names the program for the task bar and its icon; no
    // display name is set, as Qt would append it to every dialog's caption.
    QGuiApplication::setDesktopFileName(QStringLiteral("mirel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mirel.svg")));
    // Qt took the arguments it knows (-platform, -style, ...); what is left may
    // be one file to open (the desktop file's %f).
    const std::optional<QString> file = fileArgument(QApplication::arguments().mid(1));
    if (!file)
        return 2;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QString missing = ui::installChineseTranslations();
    if (!missing.isEmpty())
        std::fprintf(stderr, "mirel: 找不到 Qt 的中文翻译 %s，标准对话框将显示英文（请安装 qt6-translations-l10n）\n",
                     missing.toUtf8().constData());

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
    prepareHomeFolder(core::homeFolder(), shippedTemplateFolders());
    TForm1 form(std::make_unique<EngineLabelJobRunner>());
    QApplication::setFont(form.font());
    closeOnTermination(form);
    form.show();
    if (!file->isEmpty())
        QTimer::singleShot(0, &form, [&form, path = *file] { form.openFile(path); });
    return app.exec();
}

} // namespace mirel::app
