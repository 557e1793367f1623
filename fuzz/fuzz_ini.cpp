// Any bytes as system.ini: the file must read without a crash, write back
// byte for byte as it was read, and a key set in it must read back as set,
// also after the bytes are read again, with the other keys' values unchanged.

#include "FuzzFile.h"
#include "jobs/IniFile.h"

#include <QString>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using mirel::jobs::IniFile;

namespace {

// Keys the program reads, and one of another section.
const std::pair<const char*, const char*> kOtherKeys[] = {
    {"kz", "mb"}, {"kz", "kz01"}, {"KZ", "kz02"}, {"other", "key"}};

std::vector<std::optional<QString>> otherValues(const IniFile& ini) {
    std::vector<std::optional<QString>> values;
    for (const auto& [section, key] : kOtherKeys)
        values.push_back(ini.value(QLatin1String(section), QLatin1String(key)));
    return values;
}

// Values that need quoting, blanks and a code page character.
const QString kValues[] = {QStringLiteral("plain"),      QStringLiteral("  blanks around  "),
                           QStringLiteral("\"quoted\""), QStringLiteral("'single'"),
                           QStringLiteral(""),           QStringLiteral("a=b;c"),
                           QStringLiteral("批号")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes = mirel::fuzz::asBytes(data, size);
    IniFile ini(bytes);
    if (ini.bytes() != bytes)
        __builtin_trap();
    const auto before = otherValues(ini);
    const QString& value = kValues[size % std::size(kValues)];
    ini.setValue(QStringLiteral("kz"), QStringLiteral("fuzz"), value);
    if (ini.value(QStringLiteral("kz"), QStringLiteral("fuzz")) != value)
        __builtin_trap();
    const IniFile again(ini.bytes());
    if (again.value(QStringLiteral("kz"), QStringLiteral("fuzz")) != value || again.bytes() != ini.bytes())
        __builtin_trap();
    if (otherValues(again) != before)
        __builtin_trap();
    return 0;
}
