/*
 * Maps the engine's paper settings (Windows size and bin codes, sizes in tenths of a millimetre)
 * to Qt page sizes and paper sources and back, and implements the printer layer over the installed
 * printers with the virtual printer as fallback. QtPrinterLayer holds the name list, the selected
 * name (empty for the virtual printer) and a QPrinter made on first use. ApplyPaper pushes
 * settings through applyPaperToPrinter and caches both the request and the effective result.
 * Printable trusts the driver's margins only while the paper asked about equals that cached
 * result. Selecting a printer clears the cache; switching to another installed printer also drops
 * its QPrinter.
 */
#include "output/Printers.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirel::output {
namespace {

using tmpl::kCustomPaper;
using tmpl::kDefaultBin;
using tmpl::PaperSettings;

// One pair of the table below: a Windows bin code and the Qt paper source it stands for.
struct SourceCode {
    int bin;
    QPrinter::PaperSource source;
};
// DMBIN_ codes and Qt's paper sources. Example: 7 (DMBIN_AUTO) = Auto.
constexpr SourceCode kSources[] = {
    {1, QPrinter::OnlyOne},     {2, QPrinter::Lower},          {3, QPrinter::Middle},         {4, QPrinter::Manual},
    {5, QPrinter::Envelope},    {6, QPrinter::EnvelopeManual}, {7, QPrinter::Auto},           {8, QPrinter::Tractor},
    {9, QPrinter::SmallFormat}, {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};

// The size of one unit of a layout in millimetres, used to turn minimum margins into tenths; one
// point is 25.4 / 72 ≈ 0.353 mm.
double millimetresPerUnit(QPageLayout::Unit unit) {
    switch (unit) {
    case QPageLayout::Millimeter: return 1.0;
    case QPageLayout::Point: return 25.4 / 72.0;
    case QPageLayout::Inch: return 25.4;
    case QPageLayout::Pica: return 25.4 / 6.0;
    case QPageLayout::Didot: return 0.376;
    case QPageLayout::Cicero: return 12 * 0.376;
    }
    // Any other unit is taken as millimetres.
    return 1.0;
}

// Compares the low 16 bits, so -1 and 65535 both count as the default bin.
bool isDefaultBin(int bin) { return bin == kDefaultBin || static_cast<std::uint16_t>(bin) == 0xFFFF; }

// The paper of a printer's page in tenths of a millimetre, as it lies: from
// its page size in its own unit, not from the device, whose sizes Qt keeps in
// whole points (a 40 mm label would read back as 39.9 mm).
QSizeF paperTenths(const QPageLayout& layout) { return layout.fullRect(QPageLayout::Millimeter).size() * 10.0; }

// The same settings as the printer holds already: nothing to apply.
bool samePaper(const PaperSettings& requested, const PaperSettings& current) {
    if (requested.orientation != current.orientation)
        return false;
    // A default bin in the request matches whatever bin the printer holds.
    if (!isDefaultBin(requested.bin) && requested.bin != current.bin)
        return false;
    // Custom sizes allow one tenth of a millimetre either way: 600 x 400 requested against 601 x
    // 399 held counts as the same.
    if (requested.size == kCustomPaper)
        return current.size == kCustomPaper && std::abs(requested.width - current.width) <= 1 &&
               std::abs(requested.height - current.height) <= 1;
    return requested.size == current.size;
}

QPageSize customPageSize(int width, int height, int orientation) {
    // Qt defines a page in portrait; a landscape page lies the other way.
    const bool landscape = orientation == 1;
    // Sizes below one tenth are raised to 1. Width 600, height 400 in landscape gives a 40 x 60 mm
    // portrait page, which the landscape orientation then turns.
    const double w = std::max(1, landscape ? height : width) / 10.0;
    const double h = std::max(1, landscape ? width : height) / 10.0;
    return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Margins are zeroed so the whole sheet is the page.
bool setPage(QPrinter& printer, const QPageSize& size, int orientation) {
    QPageLayout layout = printer.pageLayout();
    layout.setPageSize(size);
    layout.setOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    // True only when the driver took the layout and reads back an equivalent size; a driver that
    // substitutes a nearby size gives false.
    return printer.setPageLayout(layout) && size.isEquivalentTo(printer.pageLayout().pageSize());
}

} // namespace

QPageSize pageSizeFor(const PaperSettings& paper) {
    if (paper.size != kCustomPaper) {
        if (const tmpl::PaperSize* known = tmpl::findPaperSize(paper.size)) {
            // Qt's size of that code, unless it differs from the table's by more
            // than a millimetre (Qt takes 24 for an architect's C sheet, 12 for
            // the larger JIS B4): the page then keeps the size it was laid out for.
            const QPageSize::PageSizeId id = QPageSize::id(paper.size);
            if (id != QPageSize::Custom) {
                const QSizeF qt = QPageSize(id).size(QPageSize::Millimeter) * 10.0;
                // The tolerance is 10 tenths, one millimetre. For a table entry of 2100 x 2970 and
                // Qt's 210 x 297 mm, both differences are 0 and Qt's id is used.
                if (std::abs(qt.width() - known->width) <= 10 && std::abs(qt.height() - known->height) <= 10)
                    return QPageSize(id);
            }
            return QPageSize(QSizeF(known->width / 10.0, known->height / 10.0), QPageSize::Millimeter,
                             QString::fromLatin1(known->name), QPageSize::ExactMatch);
        }
    }
    // Reached for size 256 and for codes the table does not list.
    return customPageSize(paper.width, paper.height, paper.orientation);
}

int paperCodeFor(const QPageSize& size) {
    const int code = size.windowsId();
    // windowsId gives 0 for a size without a code, and a code the table lacks is also reported as
    // custom.
    return code > 0 && tmpl::findPaperSize(code) ? code : kCustomPaper;
}

std::optional<QPrinter::PaperSource> paperSourceFor(int bin) {
    for (const SourceCode& s : kSources)
        if (s.bin == bin)
            return s.source;
    return std::nullopt;
}

int binFor(QPrinter::PaperSource source) {
    for (const SourceCode& s : kSources)
        if (s.source == source)
            return s.bin;
    // A Qt source with no Windows code reads back as the default bin.
    return kDefaultBin;
}

PaperSettings applyPaperToPrinter(QPrinter& printer, const PaperSettings& requested) {
    // Any orientation other than 1 is portrait.
    const int orientation = requested.orientation == 1 ? 1 : 0;
    if (!setPage(printer, pageSizeFor(requested), orientation)) {
        // The driver does not take this size: ask for it by its dimensions.
        int width = requested.width;
        int height = requested.height;
        if (requested.size != kCustomPaper) {
            // Table sizes are portrait, so they are exchanged here for landscape and exchanged
            // back by customPageSize. With 2100 x 2970 in landscape, width 2970 and height 2100
            // give a 210 x 297 mm page.
            if (const tmpl::PaperSize* known = tmpl::findPaperSize(requested.size); known && known->width > 0) {
                width = orientation == 1 ? known->height : known->width;
                height = orientation == 1 ? known->width : known->height;
            }
        }
        // The result of this second try is not checked: the read-back below reports whatever the
        // driver holds.
        setPage(printer, customPageSize(width, height, orientation), orientation);
    }
    if (!isDefaultBin(requested.bin))
        if (const std::optional<QPrinter::PaperSource> source = paperSourceFor(requested.bin))
            printer.setPaperSource(*source);

    PaperSettings effective;
    const QPageLayout layout = printer.pageLayout();
    effective.size = paperCodeFor(layout.pageSize());
    effective.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    // A default bin is echoed as requested rather than read back, so a later samePaper still sees
    // the default.
    effective.bin = isDefaultBin(requested.bin) ? requested.bin : binFor(printer.paperSource());
    const QSizeF paper = paperTenths(layout);
    effective.width = static_cast<int>(std::lround(paper.width()));
    effective.height = static_cast<int>(std::lround(paper.height()));
    return effective;
}

tmpl::PrintableArea printableAreaOf(const QPrinter& printer) {
    // The driver's unprintable margins, whatever margins a page asks for.
    const QPageLayout layout = printer.pageLayout();
    const QSizeF paper = paperTenths(layout);
    const QMarginsF m = layout.minimumMargins();
    // Minimum margins come in the layout's own unit: a 12 point margin is 12 × 0.353 × 10 ≈ 42.3,
    // rounded to 42 tenths.
    const double tenths = 10.0 * millimetresPerUnit(layout.units());
    const int left = static_cast<int>(std::lround(m.left() * tenths));
    const int top = static_cast<int>(std::lround(m.top() * tenths));
    const int right = static_cast<int>(std::lround(m.right() * tenths));
    const int bottom = static_cast<int>(std::lround(m.bottom() * tenths));
    // The printable size is the paper less both opposite margins.
    return tmpl::PrintableArea{left, top, static_cast<int>(std::lround(paper.width())) - left - right,
                               static_cast<int>(std::lround(paper.height())) - top - bottom};
}

int printerResolution(const QString& printerName, int currentResolution, int wanted) {
    if (wanted > 0)
        return wanted;
    const QList<int> listed = QPrinterInfo::printerInfo(printerName).supportedResolutions();
    if (listed.size() == 1)
        return listed.front();
    if (listed.isEmpty() || listed.contains(currentResolution))
        return currentResolution;
    // Listed {300, 600, 2400} with the printer at 200 gives 600. When every listed resolution is
    // above 1200, the current one is kept.
    int best = 0;
    for (int r : listed)
        if (r <= 1200)
            best = std::max(best, r);
    return best > 0 ? best : currentResolution;
}

QtPrinterLayer::QtPrinterLayer()
    : QtPrinterLayer(
          QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName(), [](const QString& name) {
              auto printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
              printer->setResolution(printerResolution(name, printer->resolution()));
              // Full page puts the origin at the paper's corner instead of the printable area's.
              printer->setFullPage(true);
              return printer;
          }) {}

QtPrinterLayer::QtPrinterLayer(QStringList installed, QString current,
                               std::function<std::unique_ptr<QPrinter>(const QString&)> makePrinter)
    : m_installed(std::move(installed)), m_makePrinter(std::move(makePrinter)) {
    // The virtual printer's name is ours; an installed printer of that name
    // would be hidden by it.
    m_installed.removeAll(tmpl::VirtualPrinter::DisplayName());
    // The default printer is kept only when installed; otherwise the first installed one is used,
    // and with none the name stays empty, meaning the virtual printer.
    if (m_installed.contains(current))
        m_current = std::move(current);
    else if (!m_installed.isEmpty())
        m_current = m_installed.front();
}

QtPrinterLayer::~QtPrinterLayer() = default;

QStringList QtPrinterLayer::PrinterNames() const {
    QStringList names = m_installed;
    names.append(tmpl::VirtualPrinter::DisplayName());
    return names;
}

QString QtPrinterLayer::CurrentPrinter() const {
    return m_current.isEmpty() ? tmpl::VirtualPrinter::DisplayName() : m_current;
}

bool QtPrinterLayer::CurrentIsVirtual() const { return m_current.isEmpty(); }

bool QtPrinterLayer::SelectPrinter(const QString& name) {
    if (name == tmpl::VirtualPrinter::DisplayName()) {
        m_current.clear();
    } else if (m_installed.contains(name)) {
        // Reselecting the same installed printer keeps its QPrinter and the settings already
        // applied to it.
        if (name != m_current)
            m_printer.reset();
        m_current = name;
    } else {
        // An unknown name changes nothing.
        return false;
    }
    // Cleared on every successful selection, so the next ApplyPaper goes to the driver again.
    m_applied.reset();
    return true;
}

QPrinter* QtPrinterLayer::currentPrinter() {
    if (m_current.isEmpty())
        return nullptr;
    if (!m_printer)
        m_printer = m_makePrinter(m_current);
    return m_printer.get();
}

PaperSettings QtPrinterLayer::ApplyPaper(const PaperSettings& requested) {
    QPrinter* printer = currentPrinter();
    if (printer == nullptr)
        return m_virtual.ApplyPaper(requested);
    // The request is compared with what the last application gave, not with the last request, so
    // asking again for what the printer already holds skips the driver.
    if (m_applied && samePaper(requested, m_effective))
        return m_effective;
    m_effective = applyPaperToPrinter(*printer, requested);
    m_applied = requested;
    return m_effective;
}

tmpl::PrintableArea QtPrinterLayer::Printable(const PaperSettings& paper) const {
    // Printable is const and cannot make the printer, so it answers from the virtual printer
    // unless a real printer exists, paper was applied, and the size code and both dimensions equal
    // the effective ones exactly.
    if (m_current.isEmpty() || !m_printer || !m_applied || paper.size != m_effective.size ||
        paper.width != m_effective.width || paper.height != m_effective.height)
        return m_virtual.Printable(paper);
    return printableAreaOf(*m_printer);
}

QtPrinterLayer& installSystemPrinters() {
    // A function-local static is initialised once, so the layer is made and installed on the first
    // call only and then lives for the rest of the process.
    static QtPrinterLayer* layer = [] {
        auto* made = new QtPrinterLayer();
        tmpl::setPrinters(made);
        return made;
    }();
    return *layer;
}

} // namespace mirel::output
