// Any bytes as calibration.json: the file is read or refused with
// CalibrationError, never a crash; every calibration it gives is one that
// could be stored; storing one printer's calibration keeps the others as they
// were read.

#include "FuzzFile.h"
#include "production/PrinterCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

using namespace mirel::production;

namespace {

bool same(const mirel::tmpl::PageCalibration& a, const mirel::tmpl::PageCalibration& b) {
    const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x)); };
    return near(a.offsetX, b.offsetX) && near(a.offsetY, b.offsetY) && near(a.scaleX, b.scaleX) &&
           near(a.scaleY, b.scaleY);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QString path =
        mirel::fuzz::writeScratch(QStringLiteral("calibration.json"), mirel::fuzz::asBytes(data, size));
    CalibrationStore store(path);
    std::map<QString, mirel::tmpl::PageCalibration> before;
    try {
        before = store.all();
    } catch (const CalibrationError&) {
        return 0; // refused, with a message: all it may do
    }
    for (const auto& [printer, calibration] : before)
        if (!calibrationProblem(calibration).isEmpty())
            __builtin_trap();
    const mirel::tmpl::PageCalibration stored{1.5, -2, 1, 1.01};
    store.store(QStringLiteral("fuzz printer"), stored);
    const auto after = store.all();
    before[QStringLiteral("fuzz printer")] = stored;
    if (after.size() != before.size())
        __builtin_trap();
    for (const auto& [printer, calibration] : before) {
        const auto found = after.find(printer);
        if (found == after.end() || !same(found->second, calibration))
            __builtin_trap();
    }
    return 0;
}
