#include "app/DesktopOpener.h"

#include "core/ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace mirel::app {
namespace {

void report(const QPointer<QWidget>& parent, const QString& text) {
    ui::dialogs().message(parent.data(), text, QStringLiteral("提示"), ui::MessageIcon::Exclamation);
}

} // namespace

void openOnDesktop(QWidget* parent, const QString& target, const QString& what) {
    // Without a desktop environment xdg-open runs the program in the
    // foreground and returns when it ends; its exit code is known only then.
    // So the process belongs to the application, not to the window, and a
    // failure is reported whenever it comes.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({target});
    opener->setProcessChannelMode(QProcess::MergedChannels);
    const QPointer<QWidget> owner(parent);
    QObject::connect(
        opener, &QProcess::errorOccurred, opener, [opener, owner, target, what](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            report(owner,
                   ui::failureText(
                       QStringLiteral("无法打开%1：找不到桌面的打开程序 xdg-open（请安装 xdg-utils）。").arg(what),
                       target));
            opener->deleteLater();
        });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, owner, target, what](int exitCode, QProcess::ExitStatus) {
                         if (exitCode != 0) {
                             const QString said = QString::fromLocal8Bit(opener->readAll()).trimmed();
                             // 3: xdg-open knows no program for this kind of file.
                             const QString text =
                                 exitCode == 3 ? QStringLiteral("无法打开%1：系统中没有可以打开它的程序。").arg(what)
                                               : QStringLiteral("无法打开%1。").arg(what);
                             report(owner, ui::failureText(text, said.isEmpty() ? target : said));
                         }
                         opener->deleteLater();
                     });
    opener->start();
}

} // namespace mirel::app
