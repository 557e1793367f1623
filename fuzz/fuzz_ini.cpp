// Any bytes as system.ini: the file must read without a crash, write back
// byte for byte as it was read, and a key set in it must read back as set,
// also after the bytes are read again, with the rest of the file unchanged.

#include "FuzzFile.h"
#include "jobs/IniFile.h"

#include <QString>
#include <cstdint>
#include <string>

using mirel::jobs::IniFile;

namespace {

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
    // Reading any key of the file must not fail.
    (void)ini.value(QStringLiteral("kz"), QStringLiteral("mb"));
    const QString& value = kValues[size % std::size(kValues)];
    ini.setValue(QStringLiteral("kz"), QStringLiteral("fuzz"), value);
    if (ini.value(QStringLiteral("kz"), QStringLiteral("fuzz")) != value)
        __builtin_trap();
    const IniFile again(ini.bytes());
    if (again.value(QStringLiteral("kz"), QStringLiteral("fuzz")) != value || again.bytes() != ini.bytes())
        __builtin_trap();
    return 0;
}
