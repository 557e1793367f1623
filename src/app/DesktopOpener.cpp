#include "app/DesktopOpener.h"

#include "core/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace mirel::app {
namespace {

// The last line the shell writes after xdg-open: its exit code.
constexpr char kExitMark[] = "mirel-opener-exit ";

void report(const QPointer<QWidget>& parent, const QString& text) {
    ui::dialogs().message(parent.data(), text, QStringLiteral("提示"), ui::MessageIcon::Exclamation);
}

// Without a desktop environment xdg-open runs the program in the foreground
// and ends with it; its exit code is known only then, which may be long after
// the program that asked has ended. So xdg-open runs detached (nothing of this
// program waits for it or kills it at exit), its words and exit code go to a
// temporary file, and this watcher, a child of the window, looks at the file
// now and then: a failure is reported while the window lives, and with the
// window the watcher and its file are gone.
class OpenerWatch final : public QObject {
public:
    OpenerWatch(QWidget* parent, QString target, QString what)
        : QObject(parent), m_owner(parent), m_target(std::move(target)), m_what(std::move(what)) {
        m_output.setFileTemplate(QDir::tempPath() + QStringLiteral("/mirel-opener-XXXXXX.txt"));
        m_timer.setInterval(200);
        connect(&m_timer, &QTimer::timeout, this, &OpenerWatch::look);
    }

    bool start() {
        if (!m_output.open())
            return false;
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({QStringLiteral("-c"),
                              QStringLiteral("xdg-open \"$1\"; echo \"%1$?\"").arg(QLatin1String(kExitMark)),
                              QStringLiteral("sh"), m_target});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(m_output.fileName(), QIODevice::Append);
        process.setStandardErrorFile(m_output.fileName(), QIODevice::Append);
        if (!process.startDetached())
            return false;
        m_timer.start();
        return true;
    }

private:
    void look() {
        // Less often once the program has been running a while.
        if (++m_looks == 150)
            m_timer.setInterval(2000);
        QFile file(m_output.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString said = QString::fromLocal8Bit(file.readAll());
        const qsizetype mark = said.lastIndexOf(QLatin1String(kExitMark));
        if (mark < 0 || !said.endsWith(QLatin1Char('\n')))
            return;
        m_timer.stop();
        const int exitCode = said.mid(mark + qsizetype(sizeof kExitMark) - 1).trimmed().toInt();
        const QString words = said.left(mark).trimmed();
        if (exitCode != 0) {
            // 3: xdg-open knows no program for this kind of file; 127: the
            // shell found no xdg-open.
            const QString text =
                exitCode == 3 ? QStringLiteral("无法打开%1：系统中没有可以打开它的程序。").arg(m_what)
                : exitCode == 127
                    ? QStringLiteral("无法打开%1：找不到桌面的打开程序 xdg-open（请安装 xdg-utils）。").arg(m_what)
                    : QStringLiteral("无法打开%1。").arg(m_what);
            report(m_owner, ui::failureText(text, words.isEmpty() ? m_target : words));
        }
        deleteLater();
    }

    QPointer<QWidget> m_owner;
    QString m_target;
    QString m_what;
    QTemporaryFile m_output;
    QTimer m_timer;
    int m_looks = 0;
};

} // namespace

void openOnDesktop(QWidget* parent, const QString& target, const QString& what) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        report(parent, ui::failureText(
                           QStringLiteral("无法打开%1：找不到桌面的打开程序 xdg-open（请安装 xdg-utils）。").arg(what),
                           target));
        return;
    }
    auto* watch = new OpenerWatch(parent, target, what);
    if (!watch->start()) {
        delete watch;
        report(parent, ui::failureText(QStringLiteral("无法打开%1：无法启动 xdg-open。").arg(what), target));
    }
}

QString guideTarget(const QString& guideFile, const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(guideFile);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace mirel::app
