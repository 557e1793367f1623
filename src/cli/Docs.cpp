#include "cli/Docs.h"

#include "barcode/BarcodeTypes.h"
#include "matrix/MatrixSymbol.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace mirel::cli {
namespace {

// What the shell offers for an option's value or an argument.
enum class Values {
    None,         // free text, numbers
    Files,        // file names
    Folders,      // folder names
    BarcodeTypes, // the names of kBarcodeTypes and their numbers
    Printers,     // the printers CUPS knows (lpstat -e)
    Words,        // the words of the rule
};

// How the completion finds an option's values: by the option's name when it
// names one, else by its value name. A value name holding FILE or OUT or an
// extension names a file (FILE, OUT.pdf, system.ini). Example: --png DIR
// offers folders.
struct ValueRule {
    const char* option;    // long name, or nullptr
    const char* valueName; // or nullptr
    Values values;
    const char* words; // for Values::Words, blank separated
};

constexpr ValueRule kValueRules[] = {
    {"type", nullptr, Values::BarcodeTypes, nullptr},
    {"printer", nullptr, Values::Printers, nullptr},
    {"calibration", nullptr, Values::Printers, nullptr},
    {"external", nullptr, Values::Words, "QSQLITE QPSQL QMYSQL QODBC"},
    {"store", nullptr, Values::Words, "QSQLITE: QPSQL:"},
    {"ecc", nullptr, Values::Words, "auto 0 1 2 3 4 5 6 7 8 L M Q H"},
    {"rotation", nullptr, Values::Words, "0 90 180 270"},
    {nullptr, "DIR", Values::Folders, nullptr},
};

const ValueRule* ruleFor(const QStringList& names, const QString& valueName) {
    for (const ValueRule& rule : kValueRules) {
        if (rule.option && names.contains(QLatin1String(rule.option)))
            return &rule;
        if (rule.valueName && valueName == QLatin1String(rule.valueName))
            return &rule;
    }
    return nullptr;
}

bool namesAFile(const QString& name) {
    // A name with an extension (OUT.pdf, system.ini), not a range (K..M).
    static const QRegularExpression extension(QStringLiteral("[^.]\\.[A-Za-z]+$"));
    return name.contains(QLatin1String("FILE")) || name.contains(QLatin1String("OUT")) || name.contains(extension) ||
           name == QLatin1String("TEMPLATE") || name == QLatin1String("TARGET") || name == QLatin1String("IN");
}

Values valuesOf(const OptionInfo& option, const ValueRule** words) {
    *words = nullptr;
    if (const ValueRule* rule = ruleFor(option.names, option.valueName)) {
        *words = rule;
        return rule->values;
    }
    return namesAFile(option.valueName) ? Values::Files : Values::None;
}

QString dashed(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

// Text for troff: backslashes and minus signs escaped, no line taken for a
// request.
QString troff(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    out.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // Long JSON and connection texts may break after their commas and semicolons.
    static const QRegularExpression joint(QStringLiteral("([,;])(?=\\S)"));
    out.replace(joint, QStringLiteral("\\1\\:"));
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QLatin1String("\\&"));
    return lines.join(QLatin1String("\n.br\n"));
}

QString usageOf(const CommandInfo& command) {
    QString usage = QStringLiteral("\\fBmirel\\-cli ") + troff(command.name) + QStringLiteral("\\fR");
    if (!command.options.empty() || !command.inherits.isEmpty())
        usage += QStringLiteral(" [\\fIoptions\\fR]");
    for (const ArgumentInfo& argument : command.arguments)
        usage += QStringLiteral(" \\fI") + troff(argument.syntax.isEmpty() ? argument.name : argument.syntax) +
                 QStringLiteral("\\fR");
    return usage;
}

QString optionTerm(const OptionInfo& option) {
    QStringList names;
    for (const QString& name : option.names)
        names << QStringLiteral("\\fB") + troff(dashed(name)) + QStringLiteral("\\fR");
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        term += QStringLiteral(" \\fI") + troff(option.valueName) + QStringLiteral("\\fR");
    return term;
}

bool isHelp(const OptionInfo& option) { return option.names.contains(QLatin1String("help")); }

const CommandInfo* find(const std::vector<CommandInfo>& commands, const QString& name) {
    const auto it =
        std::find_if(commands.begin(), commands.end(), [&](const CommandInfo& c) { return c.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

// Words for a bash double-quoted string: one a line.
QString shellWords(const QStringList& words) {
    QString out;
    for (const QString& word : words) {
        QString quoted = word;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.replace(QLatin1Char('$'), QLatin1String("\\$"));
        quoted.replace(QLatin1Char('`'), QLatin1String("\\`"));
        out += quoted + QLatin1Char('\n');
    }
    out.chop(1);
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString casePattern(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words)
        quoted << QLatin1Char('"') + word + QLatin1Char('"');
    return quoted.join(QStringLiteral(" | "));
}

} // namespace

std::vector<OptionInfo> allOptions(const CommandInfo& command, const std::vector<CommandInfo>& commands) {
    std::vector<OptionInfo> options;
    auto add = [&](const OptionInfo& option) {
        if (isHelp(option))
            return;
        const bool known =
            std::any_of(options.begin(), options.end(), [&](const OptionInfo& o) { return o.names == option.names; });
        if (!known)
            options.push_back(option);
    };
    for (const OptionInfo& option : command.options)
        add(option);
    if (const CommandInfo* inherited = command.inherits.isEmpty() ? nullptr : find(commands, command.inherits))
        for (const OptionInfo& option : inherited->options)
            if (std::none_of(option.names.begin(), option.names.end(),
                             [&](const QString& n) { return command.refused.contains(n); }))
                add(option);
    options.push_back({{QStringLiteral("h"), QStringLiteral("help")}, QString(), QStringLiteral("Shows this help.")});
    return options;
}

QString manPage(const QString& skeleton, const std::vector<CommandInfo>& commands) {
    static const QRegularExpression placeholder(QStringLiteral("^@COMMANDS@$"), QRegularExpression::MultilineOption);
    if (!skeleton.contains(placeholder))
        throw std::invalid_argument("the manual page's skeleton has no line @COMMANDS@");
    QString text;
    for (const CommandInfo& command : commands) {
        text += QStringLiteral(".SS \"") + command.name + QStringLiteral("\"\n");
        text += usageOf(command) + QStringLiteral("\n.PP\n") + troff(command.description) + QLatin1Char('\n');
        for (const ArgumentInfo& argument : command.arguments)
            text += QStringLiteral(".TP\n\\fI") + troff(argument.name) + QStringLiteral("\\fR\n") +
                    troff(argument.description) + QLatin1Char('\n');
        for (const OptionInfo& option : command.options)
            if (!isHelp(option))
                text += QStringLiteral(".TP\n") + optionTerm(option) + QLatin1Char('\n') + troff(option.description) +
                        QLatin1Char('\n');
        if (!command.inherits.isEmpty()) {
            QStringList refused;
            for (const QString& name : command.refused)
                refused << QStringLiteral("\\fB") + troff(dashed(name)) + QStringLiteral("\\fR");
            text += QStringLiteral(".PP\nIt also takes the options of \\fB") + troff(command.inherits) +
                    QStringLiteral("\\fR") +
                    (refused.isEmpty() ? QString() : QStringLiteral(" except ") + refused.join(QStringLiteral(", "))) +
                    QStringLiteral(".\n");
        }
    }
    text.chop(1);
    QString page = skeleton;
    page.replace(placeholder, text);
    return page;
}

QString bashCompletion(const std::vector<CommandInfo>& commands) {
    QStringList topLevel;
    QStringList withVerbs;
    for (const CommandInfo& command : commands) {
        const QString first = command.name.section(QLatin1Char(' '), 0, 0);
        if (!topLevel.contains(first))
            topLevel << first;
        if (command.name.contains(QLatin1Char(' ')) && !withVerbs.contains(first))
            withVerbs << first;
    }
    QStringList types;
    for (const barcode::BarcodeTypeInfo& type : barcode::kBarcodeTypes)
        types << QString::fromLatin1(type.name.data(), static_cast<qsizetype>(type.name.size()));
    for (int n = 0; n < barcode::kBarcodeTypeCount; ++n)
        types << QString::number(n);
    for (int n = 0; n < matrix::kMatrixTypeCount; ++n)
        types << QString::fromLatin1(matrix::matrixTypeName(static_cast<matrix::MatrixType>(n)));

    QString s = QStringLiteral("# bash completion for mirel-cli: its commands, their verbs and options, the\n"
                               "# values an option takes where they are known, and file names. Made when\n"
                               "# mirel is built, from what each command declares; do not edit.\n"
                               "\n"
                               "# Words (one a line) that begin with the word being completed; blanks in\n"
                               "# a word are escaped.\n"
                               "_mirel_cli_words() {\n"
                               "    local IFS=$'\\n' word\n"
                               "    COMPREPLY=()\n"
                               "    for word in $(compgen -W \"$1\" -- \"$2\"); do\n"
                               "        COMPREPLY+=(\"${word// /\\\\ }\")\n"
                               "    done\n"
                               "}\n"
                               "\n"
                               "_mirel_cli_files() {\n"
                               "    local IFS=$'\\n'\n"
                               "    compopt -o filenames 2>/dev/null\n"
                               "    COMPREPLY=($(compgen $1 -- \"$2\"))\n"
                               "}\n"
                               "\n"
                               "_mirel_cli() {\n"
                               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                               "    local types=") +
                shellWords(types) +
                QStringLiteral("\n"
                               "    if ((COMP_CWORD == 1)); then\n"
                               "        _mirel_cli_words ") +
                shellWords(topLevel + QStringList{QStringLiteral("--help"), QStringLiteral("--version")}) +
                QStringLiteral(" \"$cur\"\n"
                               "        return\n"
                               "    fi\n"
                               "    local command=${COMP_WORDS[1]} first=2\n"
                               "    case $command in\n");
    for (const QString& command : withVerbs) {
        QStringList verbs;
        for (const CommandInfo& info : commands)
            if (info.name.startsWith(command + QLatin1Char(' ')))
                verbs << info.name.section(QLatin1Char(' '), 1);
        verbs << QStringLiteral("--help");
        s += QStringLiteral("    ") + command +
             QStringLiteral(")\n        if ((COMP_CWORD == 2)); then\n"
                            "            _mirel_cli_words ") +
             shellWords(verbs) +
             QStringLiteral(" \"$cur\"\n            return\n        fi\n"
                            "        command+=\" ${COMP_WORDS[2]}\"\n        first=3\n        ;;\n");
    }
    s += QStringLiteral("    esac\n"
                        "    local options=\"\" valued=\"\" arguments=0 files=\"\"\n"
                        "    case $command in\n");
    for (const CommandInfo& command : commands) {
        const std::vector<OptionInfo> options = allOptions(command, commands);
        QStringList names;
        QStringList fileOptions;
        QStringList folderOptions;
        QStringList printerOptions;
        QStringList typeOptions;
        QStringList freeOptions;
        QString wordCases;
        for (const OptionInfo& option : options) {
            QStringList dashedNames;
            for (const QString& name : option.names)
                dashedNames << dashed(name);
            names << dashedNames;
            if (option.valueName.isEmpty())
                continue;
            const ValueRule* rule = nullptr;
            switch (valuesOf(option, &rule)) {
            case Values::Files: fileOptions << dashedNames; break;
            case Values::Folders: folderOptions << dashedNames; break;
            case Values::Printers: printerOptions << dashedNames; break;
            case Values::BarcodeTypes: typeOptions << dashedNames; break;
            case Values::Words:
                wordCases += QStringLiteral("            ") + casePattern(dashedNames) +
                             QStringLiteral(")\n                _mirel_cli_words ") +
                             shellWords(QString::fromLatin1(rule->words).split(QLatin1Char(' '))) +
                             QStringLiteral(" \"$cur\"\n                return\n                ;;\n");
                break;
            case Values::None: freeOptions << dashedNames; break;
            }
        }
        s += QStringLiteral("        \"") + command.name + QStringLiteral("\")\n            case $prev in\n");
        auto branch = [&](const QStringList& on, const QString& body) {
            if (!on.isEmpty())
                s += QStringLiteral("            ") + casePattern(on) + QStringLiteral(")\n                ") + body +
                     QStringLiteral("\n                return\n                ;;\n");
        };
        branch(fileOptions, QStringLiteral("_mirel_cli_files -f \"$cur\""));
        branch(folderOptions, QStringLiteral("_mirel_cli_files -d \"$cur\""));
        branch(printerOptions, QStringLiteral("_mirel_cli_words \"$(lpstat -e 2>/dev/null)\" \"$cur\""));
        branch(typeOptions, QStringLiteral("_mirel_cli_words \"$types\" \"$cur\""));
        s += wordCases;
        branch(freeOptions, QStringLiteral("COMPREPLY=()"));
        QStringList valued;
        for (const OptionInfo& option : options)
            if (!option.valueName.isEmpty())
                for (const QString& name : option.names)
                    valued << dashed(name);
        s += QStringLiteral("            esac\n            options=") + shellWords(names) + QLatin1Char('\n');
        if (!valued.isEmpty())
            s += QStringLiteral("            valued=\" ") + valued.join(QLatin1Char(' ')) + QStringLiteral(" \"\n");
        QStringList fileArguments;
        for (const ArgumentInfo& argument : command.arguments)
            fileArguments << (namesAFile(argument.name) ? QStringLiteral("1") : QStringLiteral("0"));
        if (!fileArguments.isEmpty())
            s += QStringLiteral("            arguments=%1 files=\"%2\"\n")
                     .arg(fileArguments.size())
                     .arg(fileArguments.join(QLatin1Char(' ')));
        s += QStringLiteral("            ;;\n");
    }
    s += QStringLiteral("        *) return ;;\n"
                        "    esac\n"
                        "    if [[ $cur == -* ]]; then\n"
                        "        _mirel_cli_words \"$options\" \"$cur\"\n"
                        "        return\n"
                        "    fi\n"
                        "    # Which argument this word is: the words before it that are no option\n"
                        "    # and no option's value.\n"
                        "    local i given=0 word\n"
                        "    for ((i = first; i < COMP_CWORD; i++)); do\n"
                        "        word=${COMP_WORDS[i]}\n"
                        "        if [[ $word == -* ]]; then\n"
                        "            [[ $word != *=* && $valued == *\" $word \"* ]] && i=$((i + 1))\n"
                        "        else\n"
                        "            given=$((given + 1))\n"
                        "        fi\n"
                        "    done\n"
                        "    local which=(${files})\n"
                        "    if ((given < arguments)) && [[ ${which[given]} == 1 ]]; then\n"
                        "        _mirel_cli_files -f \"$cur\"\n"
                        "    elif ((given < arguments)); then\n"
                        "        COMPREPLY=()\n"
                        "    else\n"
                        "        _mirel_cli_words \"$options\" \"$cur\"\n"
                        "    fi\n"
                        "}\n"
                        "\n"
                        "complete -F _mirel_cli mirel-cli\n");
    return s;
}

} // namespace mirel::cli
