#pragma once
// The label data the main window keeps in the home folder's system.ini,
// section "kz": read when the window is first shown, written when it closes,
// every other section and key of the file kept as it is.

#include <QString>
#include <optional>

namespace mirel::app {

struct LabelDataTexts {
    QString templatePath; // cxButtonEdit1
    QString prefix;       // cxTextEdit2, 编头
    QString serial;       // cxTextEdit5, 条形码编号
    QString suffix;       // cxTextEdit3, 编尾
    QString data1;        // cxTextEdit1, 数据扩充1 (key kz01)
    QString data2;        // cxTextEdit4, 数据扩充2 (key kz02)
};

// The texts system.ini holds; a missing or unreadable file gives every key
// its default.
LabelDataTexts readLabelDataTexts();

// Why the texts were not written: what the operator reads first, and the
// failure's own words.
struct SettingsFailure {
    QString what;
    QString detail;
};

// Writes the texts into system.ini (atomically). A file that exists but
// cannot be read is left alone: writing over it would drop its other sections.
std::optional<SettingsFailure> writeLabelDataTexts(const LabelDataTexts& texts);

} // namespace mirel::app
