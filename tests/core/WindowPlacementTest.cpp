// Where the text tool and backup windows open: beside the main window of 540 ×
// 400 (a frameless window, so its frame is its client area), never over its
// close button when the screen leaves any choice.

#include "core/ui/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace mirel::ui;

namespace {

struct PlacementCase {
    const char* note;
    QRect screen;
    QRect main;
    QSize tool;
    QPoint expected;
};

const QSize kTextTool(592, 480); // 592 × 450 and a title bar
const QSize kBackup(493, 370);

const PlacementCase kCases[] = {
    {"room on the right", QRect(0, 0, 1920, 1050), QRect(690, 325, 540, 400), kTextTool, QPoint(1238, 325)},
    {"main at the right edge: left", QRect(0, 0, 1920, 1050), QRect(1380, 100, 540, 400), kTextTool, QPoint(780, 100)},
    {"level with the main window but on the screen", QRect(0, 0, 1920, 1050), QRect(100, 800, 540, 400), kBackup,
     QPoint(648, 680)},
    {"narrow screen: below", QRect(0, 0, 1024, 1050), QRect(242, 100, 540, 400), kTextTool, QPoint(242, 508)},
    {"laptop: nowhere free, the close button stays in sight", QRect(0, 0, 1366, 738), QRect(413, 169, 540, 400),
     kTextTool, QPoint(0, 169)},
    {"a screen that does not start at 0", QRect(1920, 0, 1920, 1050), QRect(2610, 325, 540, 400), kBackup,
     QPoint(3158, 325)},
};

} // namespace

TEST(WindowPlacement, ToolWindowsOpenBesideTheMainWindow) {
    for (const PlacementCase& c : kCases) {
        const QPoint at = besidePosition(c.main, c.tool, c.screen);
        EXPECT_EQ(at, c.expected) << c.note;
        EXPECT_TRUE(c.screen.contains(QRect(at, c.tool))) << c.note;
        EXPECT_FALSE(QRect(at, c.tool).contains(c.main.topRight() + QPoint(-20, 20))) << c.note << ": close button";
    }
}
