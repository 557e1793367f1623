// Any bytes as a file of glabels' sheet catalogue: as a product file beside a
// real paper-sizes.xml, or as the paper sizes beside a real product file
// (the first byte chooses). The reader must never throw or crash, and each
// sheet it keeps must place its labels: a shape, a size, and a layout whose
// labels the sheet holds.

#include "FuzzFile.h"
#include "production/LabelSheets.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

using namespace mirel::production;

namespace {

constexpr std::string_view kPapers = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" name="A4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" name="US Letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)";

constexpr std::string_view kProducts = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Avery" part="3475" size="A4" description="Address labels">
    <Label-rectangle id="0" width="70mm" height="36mm" round="0" x_waste="0" y_waste="0">
      <Layout nx="3" ny="8" x0="0" y0="4.5mm" dx="70mm" dy="36mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="3475-B" equiv="3475"/>
</Glabels-templates>
)";

bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes = mirel::fuzz::asBytes(data + 1, size - 1);
    const QString folder = mirel::fuzz::scratchPath(QStringLiteral("templates"));
    QDir().mkpath(folder);
    const bool asPapers = (data[0] & 1) != 0;
    mirel::fuzz::writeScratch(QStringLiteral("templates/paper-sizes.xml"), asPapers ? bytes : kPapers);
    mirel::fuzz::writeScratch(QStringLiteral("templates/fuzz-templates.xml"), asPapers ? kProducts : bytes);

    const SheetCatalogue catalogue = readSheetCatalogue(folder);
    for (const LabelSheet& sheet : catalogue.sheets) {
        if (sheet.columns < 1 || sheet.rows < 1 || sheet.layouts < 1 || sheet.allLayouts.empty())
            __builtin_trap();
        if (!allFinite({sheet.width, sheet.height, sheet.x0, sheet.y0, sheet.dx, sheet.dy}))
            __builtin_trap();
        (void)sheetJson(sheet);
        (void)placementError(stockSheet(sheet));
    }
    (void)searchSheets(catalogue, QStringLiteral("avery 34"));
    return 0;
}
