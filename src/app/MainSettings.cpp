#include "app/MainSettings.h"

#include "core/Files.h"
#include "core/HomeFolder.h"
#include "jobs/IniFile.h"

#include <QFileInfo>

namespace mirel::app {

namespace {

const QString kSettingsSection = QStringLiteral("kz");

// Field defaults when system.ini lacks the key; the window's initial texts differ
// for some fields and are replaced at show.
const QString kData1Default = QStringLiteral("含量：120g");
const QString kData2Default = QStringLiteral("价格：3.50元");

QString settingsPath() { return core::homePath(QStringLiteral("system.ini")); }

} // namespace

LabelDataTexts readLabelDataTexts() {
    std::string bytes;
    try {
        bytes = core::readFileBytes(settingsPath());
    } catch (const core::FileError&) {
        // A missing or unreadable file gives every key its default.
    }
    const jobs::IniFile ini(bytes);
    LabelDataTexts texts;
    texts.data1 = ini.value(kSettingsSection, QStringLiteral("kz01"), kData1Default);
    texts.data2 = ini.value(kSettingsSection, QStringLiteral("kz02"), kData2Default);
    texts.templatePath = ini.value(kSettingsSection, QStringLiteral("cxButtonEdit1"), QString());
    texts.prefix = ini.value(kSettingsSection, QStringLiteral("cxTextEdit2"), QString());
    texts.serial = ini.value(kSettingsSection, QStringLiteral("cxTextEdit5"), QString());
    texts.suffix = ini.value(kSettingsSection, QStringLiteral("cxTextEdit3"), QString());
    return texts;
}

std::optional<SettingsFailure> writeLabelDataTexts(const LabelDataTexts& texts) {
    const QString path = settingsPath();
    std::string bytes;
    if (QFileInfo::exists(path)) {
        try {
            bytes = core::readFileBytes(path);
        } catch (const core::FileError& e) {
            // Writing our six keys over a file we cannot read would drop all the
            // other sections in it.
            return SettingsFailure{QStringLiteral("无法读取设置文件 system.ini，本次的设置没有保存。"),
                                   QString::fromUtf8(e.what())};
        }
    }
    jobs::IniFile ini(bytes);
    ini.setValue(kSettingsSection, QStringLiteral("kz01"), texts.data1);
    ini.setValue(kSettingsSection, QStringLiteral("kz02"), texts.data2);
    ini.setValue(kSettingsSection, QStringLiteral("cxButtonEdit1"), texts.templatePath);
    ini.setValue(kSettingsSection, QStringLiteral("cxTextEdit2"), texts.prefix);
    ini.setValue(kSettingsSection, QStringLiteral("cxTextEdit5"), texts.serial);
    ini.setValue(kSettingsSection, QStringLiteral("cxTextEdit3"), texts.suffix);
    try {
        core::writeFileAtomically(path, ini.bytes());
    } catch (const core::FileError& e) {
        return SettingsFailure{QStringLiteral("无法保存设置文件 system.ini。"), QString::fromUtf8(e.what())};
    }
    return std::nullopt;
}

} // namespace mirel::app
