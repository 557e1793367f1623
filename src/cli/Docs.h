#pragma once
// The manual page and the bash completion of mirel-cli, made when mirel is
// built from what the commands' parsers declare (describeCommands()), so that
// they list what the program takes.

#include "cli/Command.h"

#include <QString>
#include <vector>

namespace mirel::cli {

// The manual page: `skeleton` (troff) with its line "@COMMANDS@" replaced by
// every command, its usage, its description and its options. Throws
// std::invalid_argument when the skeleton has no such line.
QString manPage(const QString& skeleton, const std::vector<CommandInfo>& commands);

// The bash completion script: commands, verbs, each one's options, the values
// an option takes where they are known (barcode types, drivers, printers,
// files, folders) and file arguments.
QString bashCompletion(const std::vector<CommandInfo>& commands);

// The options a command takes, those it inherits included (log reprint takes
// print's), --help last.
std::vector<OptionInfo> allOptions(const CommandInfo& command, const std::vector<CommandInfo>& commands);

} // namespace mirel::cli
