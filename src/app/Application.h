#pragma once
// The program block of mirel: one running copy, the main window with the text
// tool and backup windows, the message loop.

#include <optional>

namespace mirel::app {

// `mirel --help` and `mirel --version`: the answer printed on the terminal and
// the exit code, before any window or display is needed; nothing for a
// command line that starts the program.
std::optional<int> answerOnTerminal(int argc, char** argv);

// Runs the desktop application; returns its exit code. A second copy started
// while one runs says "软件已经运行!" and returns 1 without touching anything.
int runApplication(int argc, char** argv);

} // namespace mirel::app
