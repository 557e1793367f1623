// mirel-cli-docs: writes mirel-cli's manual page and bash completion from what
// its commands declare. Run by the build; the install takes its output.
//   mirel-cli-docs SKELETON.1.in OUT.1 OUT-COMPLETION

#include "cli/Command.h"
#include "cli/Docs.h"
#include "core/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <exception>
#include <stdexcept>

// Reads the skeleton named by the first argument as UTF-8. It builds the man page and the bash
// completion from one list of command descriptions, and builds both before writing either, so an
// exception while building leaves both outputs untouched. Exit status is 2 for a wrong argument
// count, and 1 when any std::exception escapes, with its message on stderr.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 3) {
        std::fputs("usage: mirel-cli-docs SKELETON.1.in OUT.1 OUT-COMPLETION\n", stderr);
        return 2;
    }
    try {
        QFile skeleton(args[0]);
        if (!skeleton.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + args[0] + ": " + skeleton.errorString()).toStdString());
        const std::vector<mirel::cli::CommandInfo> commands = mirel::cli::describeCommands();
        const QByteArray page = mirel::cli::manPage(QString::fromUtf8(skeleton.readAll()), commands).toUtf8();
        const QByteArray completion = mirel::cli::bashCompletion(commands).toUtf8();
        // The completion is written only after this write returns, so if that second write fails,
        // OUT.1 is already replaced.
        mirel::core::writeFileAtomically(args[1], std::string_view(page.constData(), static_cast<size_t>(page.size())));
        mirel::core::writeFileAtomically(
            args[2], std::string_view(completion.constData(), static_cast<size_t>(completion.size())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirel-cli-docs: %s\n", e.what());
        return 1;
    }
    return 0;
}
