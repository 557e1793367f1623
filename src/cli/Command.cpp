#include "cli/Command.h"

#include "cli/Cli.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Numbers.h"

#include <QRegularExpression>
#include <cstdio>

namespace mirel::cli {

namespace {

// Whether an option's value may be empty: free text (value name TEXT) and
// passwords (P), as its declaration names its value.
bool mayBeEmpty(const QCommandLineParser& parser, const QString& option) {
    static const QRegularExpression valueName(QStringLiteral("--?([A-Za-z0-9-]+) <([^>]*)>"));
    const QString help = parser.helpText();
    for (auto it = valueName.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == option)
            return m.captured(2) == QLatin1String("TEXT") || m.captured(2) == QLatin1String("P");
    }
    return false;
}

} // namespace

void printRaw(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void printLine(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString& message) {
    std::fflush(stdout);
    // One line, whatever the message holds: a database driver's message may
    // run over several.
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = message.trimmed();
    line.replace(lineBreaks, QStringLiteral(" "));
    const QByteArray utf8 = (QStringLiteral("mirel-cli: ") + line).toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
}

int parseArguments(QCommandLineParser& parser, const QString& name, const QStringList& args, int positionals) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    QStringList argv = args;
    argv.prepend(QStringLiteral("mirel-cli ") + name);
    if (!parser.parse(argv)) {
        printError(name + QStringLiteral(": ") + parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(help)) {
        // The parser names the executable alone; name the subcommand too.
        QString text = parser.helpText();
        const qsizetype afterUsage = text.indexOf(QLatin1Char(' '), 7);
        if (text.startsWith(QLatin1String("Usage: ")) && afterUsage > 0)
            text.replace(0, afterUsage, QStringLiteral("Usage: mirel-cli ") + name);
        printRaw(text.toStdString());
        return kExitOk;
    }
    const QStringList given = parser.positionalArguments();
    if (given.size() > positionals) {
        printError(core::format(QStringLiteral("%1: unexpected argument '%2' (see mirel-cli %1 --help)"), name,
                                given[positionals]));
        return kExitUsage;
    }
    if (given.contains(QString())) {
        printError(name + QStringLiteral(": an argument is empty"));
        return kExitUsage;
    }
    for (const QString& option : parser.optionNames()) {
        // Free text and a password may be empty; a file, a name or a number may not.
        if (parser.values(option).contains(QString()) && !mayBeEmpty(parser, option)) {
            printError(core::format(QStringLiteral("%1: %2%3 is empty"), name,
                                    option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), option));
            return kExitUsage;
        }
    }
    return -1;
}

bool distinctFiles(const QString& name, std::span<const NamedFile> inputs, std::span<const NamedFile> outputs) {
    auto clash = [&](const NamedFile& output, const NamedFile& other) {
        printError(core::format(QStringLiteral("%1: %2 %3 is the same file as %4 %5; nothing was changed"), name,
                                output.role, output.path, other.role, other.path));
        return false;
    };
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (output.path.isEmpty())
            continue;
        for (const NamedFile& input : inputs)
            if (core::sameFile(output.path, input.path))
                return clash(output, input);
        for (size_t j = 0; j < i; ++j)
            if (core::sameFile(output.path, outputs[j].path))
                return clash(output, outputs[j]);
    }
    return true;
}

bool optionInteger(const QCommandLineParser& parser, const QString& option, long long& value) {
    const QString text = parser.value(option);
    if (const auto v = core::tryParseInteger(text.toStdString())) {
        value = *v;
        return true;
    }
    printError(QStringLiteral("--%1: '%2' is not a whole number").arg(option, text));
    return false;
}

} // namespace mirel::cli
