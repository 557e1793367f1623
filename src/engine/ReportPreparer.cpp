#include "engine/ReportPreparer.h"

#include "core/Text.h"
#include "engine/DisplayFormat.h"
#include "engine/PageSink.h"
#include "template/AddinViews.h"
#include "template/BuiltinViews.h"
#include "template/MemoLayout.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace mirel::engine {

namespace {

using tmpl::TfrBandView;
using tmpl::TfrPage;
using tmpl::TfrView;

// Band flag bits.
constexpr std::uint16_t kFormNewPage = 2, kOnFirstPage = 16, kOnLastPage = 32, kRepeatHeader = 64,
                        kPrintChildIfInvisible = 128;

// How many evaluation failures of barcode texts are kept as messages.
constexpr size_t kKeptWarnings = 20;

// Tenths of a millimetre to page units (18 per 5 mm).
std::int32_t toUnits(std::int64_t tenths) { return static_cast<std::int32_t>(std::llround(tenths * 18.0 / 50.0)); }

std::string utf8(const AnsiString& text) { return core::toUtf8(text); }

// A band of a template page with the objects that lie inside it (their top edge
// within the band), in drawing order.
struct Band {
    TfrBandView* view = nullptr;
    std::vector<TfrView*> objects;

    int Type() const { return view->BandType(); }
};

struct MasterGroup {
    Band* header = nullptr;
    Band* data = nullptr;
    Band* footer = nullptr;
};

// The bands of one template page, sorted by their designed position.
struct PageBands {
    std::vector<std::unique_ptr<Band>> bands;
    Band* title = nullptr;
    Band* summary = nullptr;
    Band* pageHeader = nullptr;
    Band* pageFooter = nullptr;
    Band* overlay = nullptr;
    std::vector<MasterGroup> groups;

    explicit PageBands(TfrPage& page) {
        for (const auto& object : page.Objects)
            if (object->TypeCode() == tmpl::gtBand)
                if (auto* band = dynamic_cast<TfrBandView*>(object.get()))
                    bands.push_back(std::make_unique<Band>(Band{band, {}}));
        std::stable_sort(bands.begin(), bands.end(),
                         [](const auto& a, const auto& b) { return a->view->Top < b->view->Top; });
        for (const auto& object : page.Objects) {
            if (object->TypeCode() == tmpl::gtBand || object->TypeCode() == tmpl::gtSubReport)
                continue;
            Band* owner = nullptr;
            for (const auto& band : bands)
                if (object->Top >= band->view->Top && object->Top < band->view->Top + band->view->Height)
                    owner = band.get();
            if (owner)
                owner->objects.push_back(object.get());
        }
        Band* pendingHeader = nullptr;
        for (const auto& band : bands) {
            Band* b = band.get();
            switch (b->Type()) {
            case tmpl::btReportTitle: title = title ? title : b; break;
            case tmpl::btReportSummary: summary = summary ? summary : b; break;
            case tmpl::btPageHeader: pageHeader = pageHeader ? pageHeader : b; break;
            case tmpl::btPageFooter: pageFooter = pageFooter ? pageFooter : b; break;
            case tmpl::btOverlay: overlay = overlay ? overlay : b; break;
            case tmpl::btMasterHeader: pendingHeader = b; break;
            case tmpl::btMasterData:
                groups.push_back(MasterGroup{pendingHeader, b, nullptr});
                pendingHeader = nullptr;
                break;
            case tmpl::btMasterFooter:
                if (!groups.empty() && !groups.back().footer)
                    groups.back().footer = b;
                break;
            default: break; // detail, group and cross-tab bands are not run
            }
        }
    }

    Band* Child(const Band& band) const {
        const AnsiString& name = band.view->ChildBand;
        if (name.empty())
            return nullptr;
        for (const auto& b : bands)
            if (b->view->Name == name && b.get() != &band)
                return b.get();
        for (const auto& b : bands)
            if (sameNameIgnoringCase(b->view->Name, name) && b.get() != &band)
                return b.get();
        return nullptr;
    }
};

// What the objects get from the engine while they write themselves.
class ObjectContext final : public tmpl::PrepareContext {
public:
    ObjectContext(ReportNames& names, PrepareResult& result) : m_names(names), m_result(result) {}

    void BeforeOutput(TfrView& view, tmpl::Lines& working) override {
        m_current = &view;
        // An object expands its tag before its lines; the tag shows its values
        // as plain text, the lines of a text object in its display format.
        m_tagPending = view.Tag.find('[') != AnsiString::npos;
        // A check box is checked by the value of its first line (its data field).
        if (dynamic_cast<tmpl::TfrCheckBoxView*>(&view) && !working.empty() &&
            !core::trimBlanks(working.front()).empty()) {
            const AnsiString& line = working.front();
            working.front() =
                line.front() == '[' ? evaluateLine(line, m_names) : evaluateExpression(line, m_names).toString();
        }
    }

    // Templates of this system carry no scripts that change what prints.
    void RunScript(TfrView&) override {}

    AnsiString Evaluate(const AnsiString& expression) override {
        try {
            return evaluateLine(expression, m_names);
        } catch (const std::exception& e) {
            // The barcode objects print "0" for a text that cannot be evaluated;
            // the job still learns which object it was.
            ++m_result.failedBarcodeTexts;
            if (m_result.warnings.size() < kKeptWarnings)
                m_result.warnings.push_back((m_current ? utf8(m_current->Name) + ": " : std::string()) + e.what());
            throw;
        }
    }

    AnsiString ExpandText(const AnsiString& text) override {
        const auto* memo = dynamic_cast<const tmpl::TfrMemoView*>(m_current);
        const bool tag = m_tagPending && m_current && text == m_current->Tag;
        m_tagPending = false;
        if (!memo || tag)
            return expandBrackets(text, m_names, [](const Value& v) { return v.toString(); });
        return expandBrackets(text, m_names, [memo](const Value& v) {
            return formatValue(v, memo->Format, memo->FormatStr, (memo->Flags & tmpl::kHideZeros) != 0);
        });
    }

    void PlaceOnBand(TfrView& view) override {
        if (view.BandAlign == 5)
            view.Top = bandTop + bandHeight - view.Height;
        else if (view.BandAlign == 6)
            view.Top = bandTop;
    }

    int bandTop = 0;
    int bandHeight = 0;

private:
    ReportNames& m_names;
    PrepareResult& m_result;
    TfrView* m_current = nullptr;
    bool m_tagPending = false;
};

struct Cancelled {};

// Where the pages of one run go: to the output, or (while a run only counts
// pages for the total) nowhere.
struct PageDelivery {
    PageSink& out;
    bool counting = false; // no page goes out
    // The first run may turn to counting at the first page that asks for the
    // total page count (the pages before it went out already).
    bool countWhenTotalAsked = false;
    int skip = 0; // pages sent by an earlier run, not sent again
    int sent = 0;
};

class Preparer {
public:
    Preparer(tmpl::TfrReport& report, const PrepareSetup& setup, PageDelivery& delivery, ReportNames& names,
             PrepareResult& result)
        : m_report(report), m_setup(setup), m_delivery(delivery), m_names(names), m_result(result),
          m_context(names, result) {}

    void Run() {
        for (const auto& page : m_report.Pages)
            if (page->Type == tmpl::ptReport)
                RunPage(*page);
        m_result.pages = m_pageCount;
    }

private:
    void RunPage(TfrPage& page) {
        PageBands bands(page);
        m_sheetCells = page.Sheet ? tmpl::stockCells(*page.Sheet) : std::vector<QPointF>();
        m_page = &page;
        m_bands = &bands;
        m_firstOfPage = true;
        StartPage();
        if (bands.title)
            PrintFullWidth(*bands.title);
        for (const MasterGroup& group : bands.groups)
            RunGroup(group);
        if (m_setup.requireRecords && m_result.dataBands > 0 && m_result.labels == 0) {
            m_result.noRecords = m_noRecords;
            throw Cancelled{};
        }
        if (bands.summary)
            PrintFullWidth(*bands.summary);
        FinishPage(true);
        m_bands = nullptr;
        m_page = nullptr;
    }

    // --- pages -------------------------------------------------------------

    void StartPage() {
        m_prepared = tmpl::preparedPage(m_page->Paper());
        m_prepared.UseMargins = m_page->UseMargins;
        m_prepared.LeftMargin = m_page->LeftMargin;
        m_prepared.TopMargin = m_page->TopMargin;
        m_prepared.RightMargin = m_page->RightMargin;
        m_prepared.BottomMargin = m_page->BottomMargin;
        if (m_page->Sheet)
            m_prepared.Shape = m_page->Sheet->label;
        m_objects = 0;
        m_sheetCell = 0;
        Measure(m_prepared);
        m_writer.emplace(tmpl::RecordForm::Prepared);
        m_writer->WriteByte(tmpl::kCurrentVersion);
        ++m_pageCount;
        m_names.position.page = m_pageCount;
        m_pageColumn = 0;
        m_y = m_top;
        m_lowest = m_y;
        m_columnTop = m_y;
        m_pageIsFirst = m_firstOfPage;
        m_firstOfPage = false;
        if (m_bands->pageHeader && (!m_pageIsFirst || (m_bands->pageHeader->view->Flags & kOnFirstPage)))
            PrintFullWidth(*m_bands->pageHeader);
        m_columnTop = m_y;
        if (m_repeatHeader)
            PrintInColumn(*m_repeatHeader);
    }

    // The page's frame in page units: the margins, or the printer's unprintable
    // offsets where a margin is 0 or the page ignores its margins.
    void Measure(const tmpl::TfrPreparedPage& prepared) {
        const tmpl::PrintableArea& printable = prepared.Printable;
        const std::int32_t width = toUnits(prepared.PaperWidth);
        const std::int32_t height = toUnits(prepared.PaperHeight);
        const bool margins = m_page->UseMargins;
        const auto margin = [&](std::int32_t stored, std::int64_t offsetTenths) {
            return margins && stored != 0 ? stored : std::max<std::int32_t>(0, toUnits(offsetTenths));
        };
        m_left = margin(m_page->LeftMargin, printable.offsetLeft);
        m_top = margin(m_page->TopMargin, printable.offsetTop);
        const std::int32_t right =
            margin(m_page->RightMargin, std::int64_t(prepared.PaperWidth) - printable.offsetLeft - printable.width);
        const std::int32_t bottom =
            margin(m_page->BottomMargin, std::int64_t(prepared.PaperHeight) - printable.offsetTop - printable.height);
        m_bottom = height - bottom;
        m_dataBottom = m_bottom - (m_bands->pageFooter ? BandHeight(*m_bands->pageFooter) : 0);
        m_pageColumns = std::max(1, m_page->Columns);
        m_pageColumnGap = m_page->ColumnGap;
        m_pageColumnWidth = (width - right - m_left - (m_pageColumns - 1) * m_pageColumnGap) / m_pageColumns;
    }

    void FinishPage(bool last) {
        Band* footer = m_bands->pageFooter;
        if (footer && (!m_pageIsFirst || (footer->view->Flags & kOnFirstPage)) &&
            (!last || (footer->view->Flags & kOnLastPage)))
            EmitUnit(*footer, 0, m_bottom - BandHeight(*footer));
        if (Band* overlay = m_bands->overlay)
            EmitUnit(*overlay, 0, overlay->view->Top);
        m_prepared.Stream = m_writer->TakeBytes();
        m_writer.reset();
        Deliver();
    }

    // The page just finished goes to the output, unless this run only counts.
    void Deliver() {
        PageDelivery& d = m_delivery;
        if (d.countWhenTotalAsked && m_names.totalPagesAsked)
            d.counting = true;
        if (!d.counting && m_pageCount > d.skip) {
            if (!d.out.AddPage(m_prepared))
                throw Cancelled{};
            ++d.sent;
        }
        m_prepared.Stream = {};
    }

    void NewPage() {
        FinishPage(false);
        StartPage();
    }

    void NextColumnOrPage() {
        if (m_pageColumn + 1 < m_pageColumns) {
            ++m_pageColumn;
            m_y = m_columnTop;
        } else {
            NewPage();
        }
    }

    int ColumnOffset() const { return m_pageColumn * (m_pageColumnWidth + m_pageColumnGap); }

    // --- bands -------------------------------------------------------------

    int BandHeight(const Band& band) const { return std::max(0, band.view->Height); }

    // A band with the child bands that follow it, as printed; a chain that names
    // a band again ends there.
    template <class Visit>
    void ForChain(const Band& band, Visit visit) const {
        std::vector<const Band*> seen;
        for (const Band* b = &band; b && std::find(seen.begin(), seen.end(), b) == seen.end(); b = m_bands->Child(*b)) {
            seen.push_back(b);
            const bool shown = b->view->Visible;
            if (shown)
                visit(*b);
            if (!shown && !(b->view->Flags & kPrintChildIfInvisible))
                break;
        }
    }

    // A stretched band grows with the text objects in it that stretch: each such
    // object takes the height its evaluated text needs (never less than its
    // own), measured with the layout painting uses, and the band reaches down to
    // the lowest of them.
    struct BandMeasure {
        int height = 0;
        std::vector<std::pair<const TfrView*, int>> heights; // stretched objects

        int HeightOf(const TfrView& view) const {
            for (const auto& [v, h] : heights)
                if (v == &view)
                    return h;
            return view.Height;
        }
    };

    BandMeasure MeasureBand(const Band& band) {
        BandMeasure measure;
        measure.height = BandHeight(band);
        if (!band.view->Stretched())
            return measure;
        for (TfrView* view : band.objects) {
            auto* memo = dynamic_cast<tmpl::TfrMemoView*>(view);
            if (!memo || !memo->Stretched() || !memo->Visible)
                continue;
            int needed = 0;
            try {
                tmpl::Lines text = memo->Memo;
                m_context.BeforeOutput(*memo, text);
                if (!(memo->Flags & tmpl::kTextOnly))
                    for (AnsiString& line : text)
                        if (line.find('[') != AnsiString::npos)
                            line = m_context.ExpandText(line);
                needed = tmpl::memoNeededHeight(*memo, text);
            } catch (const std::exception& e) {
                throw PrepareError(utf8(memo->Name) + ": " + e.what());
            }
            const int height = std::max(memo->Height, needed);
            measure.heights.emplace_back(memo, height);
            measure.height = std::max(measure.height, memo->Top - band.view->Top + height);
        }
        return measure;
    }

    int UnitHeight(const Band& band) {
        int height = 0;
        ForChain(band, [&](const Band& b) { height += MeasureBand(b).height; });
        return height;
    }

    void EmitUnit(const Band& band, int x, int y) {
        ForChain(band, [&](const Band& b) {
            const BandMeasure measure = MeasureBand(b);
            EmitBand(b, measure, x, y);
            y += measure.height;
        });
    }

    void EmitBand(const Band& band, const BandMeasure& measure, int x, int y) {
        m_context.bandTop = y;
        m_context.bandHeight = measure.height;
        for (TfrView* view : band.objects)
            EmitObject(*view, x, y - band.view->Top, measure.HeightOf(*view));
    }

    void EmitObject(TfrView& view, int dx, int dy, int height) {
        struct Keep {
            TfrView& view;
            std::int32_t left, top, width, height;
            ~Keep() {
                view.Left = left;
                view.Top = top;
                view.Width = width;
                view.Height = height;
            }
        } keep{view, view.Left, view.Top, view.Width, view.Height};
        view.Left += dx;
        view.Top += dy;
        view.Height = height;
        const size_t before = m_writer->Position();
        try {
            auto* memo = dynamic_cast<tmpl::TfrMemoView*>(&view);
            if (memo && !memo->Highlight.empty() && evaluateExpression(memo->Highlight, m_names).toBoolean()) {
                // The highlight look prints in place of the object's own.
                std::swap(memo->FontStyle, memo->HighlightStyle);
                std::swap(memo->FontColor, memo->HighlightFontColor);
                std::swap(memo->FillColor, memo->HighlightFillColor);
                struct SwapBack {
                    tmpl::TfrMemoView& m;
                    ~SwapBack() {
                        std::swap(m.FontStyle, m.HighlightStyle);
                        std::swap(m.FontColor, m.HighlightFontColor);
                        std::swap(m.FillColor, m.HighlightFillColor);
                    }
                } swapBack{*memo};
                view.EmitPrepared(m_context, *m_writer);
            } else {
                view.EmitPrepared(m_context, *m_writer);
            }
            // An object writes one record, or none when it does not print.
            if (m_writer->Position() > before)
                ++m_objects;
        } catch (const PrepareError&) {
            throw;
        } catch (const DatasetError& e) {
            throw PrepareError(e.what());
        } catch (const std::exception& e) {
            throw PrepareError(utf8(view.Name) + ": " + e.what());
        }
    }

    void PrintFullWidth(const Band& band) {
        const int height = UnitHeight(band);
        int y = std::max(m_y, m_lowest);
        if (y + height > m_dataBottom && y > m_columnTop) {
            NewPage();
            y = m_y;
        }
        EmitUnit(band, 0, y);
        m_y = m_lowest = y + height;
        m_columnTop = m_y;
        m_pageColumn = 0;
    }

    void PrintInColumn(const Band& band) {
        const int height = UnitHeight(band);
        if (m_y + height > m_dataBottom && m_y > m_columnTop)
            NextColumnOrPage();
        EmitUnit(band, ColumnOffset(), m_y);
        m_y += height;
        m_lowest = std::max(m_lowest, m_y);
    }

    // --- master data -------------------------------------------------------

    TfrDataset* DatasetOf(const Band& data) {
        const AnsiString source(core::trimBlanks(data.view->DataSource()));
        if (source.empty())
            return m_setup.reportDataset;
        if (std::optional<std::int64_t> count = emptyRecordCount(source)) {
            m_empty = std::make_unique<EmptyRecordsDataset>(source, *count);
            return m_empty.get();
        }
        // The dictionary's band data sources may name the dataset under another name.
        AnsiString name = source;
        for (const tmpl::DictionaryEntry& entry : m_report.Dictionary.BandDataSources)
            if (!entry.value.empty() && sameNameIgnoringCase(entry.name, source))
                name = entry.value;
        if (TfrDataset* dataset = m_names.FindDataset(name))
            return dataset;
        throw PrepareError(utf8(data.view->Name) + ": no dataset \"" + utf8(source) + "\" to run over");
    }

    void RunGroup(const MasterGroup& group) {
        Band& data = *group.data;
        TfrDataset* dataset = DatasetOf(data);
        std::optional<EmptyRecordsDataset> once;
        if (!dataset) {
            once.emplace("", 1);
            dataset = &*once;
        } else {
            if (m_result.dataBands++ == 0)
                m_noRecords = utf8(data.view->Name) + ": " + utf8(dataset->Name()) +
                              " holds no record: there is no label to print";
        }
        TfrDataset* const outer = m_names.position.bandDataset;
        struct RestoreBandDataset {
            ReportNames& names;
            TfrDataset* outer;
            ~RestoreBandDataset() { names.position.bandDataset = outer; }
        } restore{m_names, outer};

        try {
            dataset->First();
        } catch (const DatasetError& e) {
            throw PrepareError(e.what());
        }
        if (dataset->Eof())
            return;
        m_names.position.bandDataset = dataset;
        if (group.header) {
            PrintInColumn(*group.header);
            if (group.header->view->Flags & kRepeatHeader)
                m_repeatHeader = group.header;
        }
        struct EndRepeat {
            Band*& header;
            ~EndRepeat() { header = nullptr; }
        } endRepeat{m_repeatHeader};

        const int columns = std::max(1, data.view->Columns);
        const int perColumn = data.view->NewColumnAfter; // 0 or less: fill the column down
        const int columnStep = data.view->ColumnWidth + data.view->ColumnGap;
        int bandColumn = 0;
        int inColumn = 0;
        int rowTop = m_y, columnY = m_y, rowBottom = m_y;
        const auto restartRows = [&] {
            bandColumn = 0;
            inColumn = 0;
            rowTop = columnY = rowBottom = m_y;
        };

        // Finds room for a cell of `height` in the band's columns, on the next
        // column or page when the current one is full.
        const auto fitCell = [&](int height) {
            while (columnY + height > m_dataBottom && columnY > m_columnTop) {
                if (inColumn > 0 && bandColumn + 1 < columns) {
                    ++bandColumn;
                    inColumn = 0;
                    columnY = rowTop;
                    continue;
                }
                m_y = rowBottom;
                NextColumnOrPage();
                restartRows();
                break;
            }
        };
        const auto advanceCell = [&](int height) {
            columnY += height;
            ++inColumn;
            rowBottom = std::max(rowBottom, columnY);
            m_lowest = std::max(m_lowest, rowBottom);
            m_y = rowBottom;
            if (perColumn > 0 && inColumn >= perColumn) {
                ++bandColumn;
                inColumn = 0;
                columnY = rowTop;
                if (bandColumn >= columns) {
                    bandColumn = 0;
                    rowTop = columnY = rowBottom;
                }
            }
        };

        // The band a stock sheet was laid out for fills the sheet's labels,
        // each where the sheet has it.
        if (m_page->Sheet && &group == &m_bands->groups.front() && !m_sheetCells.empty()) {
            RunSheetGroup(data, *dataset);
            if (group.footer)
                PrintInColumn(*group.footer);
            return;
        }

        // The used cells of a partly used sheet stay empty, as high as the
        // first label.
        if (m_cellsToSkip > 0) {
            const int height = UnitHeight(data);
            for (; m_cellsToSkip > 0; --m_cellsToSkip) {
                fitCell(height);
                advanceCell(height);
            }
        }
        const int copies = std::max(1, m_setup.cells.copiesPerLabel);
        while (!dataset->Eof()) {
            for (int copy = 0; copy < copies; ++copy) {
                const int height = UnitHeight(data);
                fitCell(height);
                m_names.position.line = dataset->RecNo() + 1;
                m_names.position.lineThrough = m_result.labels + 1;
                m_names.position.column = columns > 1 ? bandColumn + 1 : m_pageColumn + 1;
                const int x = ColumnOffset() + bandColumn * columnStep;
                EmitUnit(data, x, columnY);
                ++m_result.labels;
                // The label's place: one column of the band, or a band of one column
                // across its page column; as high as the record's bands.
                const int cellWidth = columns > 1 && data.view->ColumnWidth > 0
                                          ? data.view->ColumnWidth
                                          : std::max(data.view->Width, m_pageColumnWidth);
                m_prepared.Labels.push_back({QRect(data.view->Left + x, columnY, cellWidth, height), m_result.labels});
                advanceCell(height);
            }

            if (m_setup.progress && !m_setup.progress(m_result.labels, m_pageCount))
                throw Cancelled{};
            try {
                dataset->Next();
            } catch (const DatasetError& e) {
                throw PrepareError(e.what());
            }
            if ((data.view->Flags & kFormNewPage) && !dataset->Eof()) {
                NewPage();
                restartRows();
            }
        }
        m_y = rowBottom;
        if (group.footer)
            PrintInColumn(*group.footer);
    }

    // The records of the band a stock sheet was laid out for, one per label
    // of the sheet, in the sheet's order of labels (top to bottom, left to
    // right), a new page after the last. Each label's objects are placed at
    // the whole page units nearest its place on the sheet, and the fraction
    // beyond them goes with the label, so it prints where the sheet has it
    // however the units round. Used cells of a partly used sheet stay empty.
    void RunSheetGroup(Band& data, TfrDataset& dataset) {
        constexpr double kUnitsPerMm = 18.0 / 5;
        const tmpl::LabelShape& label = m_page->Sheet->label;
        const QSizeF size(label.width * kUnitsPerMm, label.height * kUnitsPerMm);
        const QSize rounded(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
        const auto nextCell = [&] {
            if (m_sheetCell >= m_sheetCells.size()) {
                NewPage();
                m_sheetCell = 0;
            }
            return m_sheetCells[m_sheetCell++];
        };
        for (; m_cellsToSkip > 0; --m_cellsToSkip)
            nextCell();
        const int copies = std::max(1, m_setup.cells.copiesPerLabel);
        while (!dataset.Eof()) {
            for (int copy = 0; copy < copies; ++copy) {
                const tmpl::CellPlacement place = tmpl::placeCell(nextCell());
                m_names.position.line = dataset.RecNo() + 1;
                m_names.position.lineThrough = m_result.labels + 1;
                m_names.position.column = m_pageColumn + 1;
                const int first = m_objects;
                EmitUnit(data, place.x - data.view->Left, place.y);
                ++m_result.labels;
                tmpl::LabelCell cell;
                cell.rect = QRect(QPoint(place.x, place.y), rounded);
                cell.number = m_result.labels;
                cell.shift = place.shift;
                cell.size = size;
                cell.firstObject = first;
                cell.objectCount = m_objects - first;
                m_prepared.Labels.push_back(cell);
                m_lowest = std::max(m_lowest, place.y + rounded.height());
            }
            if (m_setup.progress && !m_setup.progress(m_result.labels, m_pageCount))
                throw Cancelled{};
            try {
                dataset.Next();
            } catch (const DatasetError& e) {
                throw PrepareError(e.what());
            }
            if ((data.view->Flags & kFormNewPage) && !dataset.Eof()) {
                NewPage();
                m_sheetCell = 0;
            }
        }
        m_y = m_lowest;
    }

    tmpl::TfrReport& m_report;
    const PrepareSetup& m_setup;
    PageDelivery& m_delivery;
    ReportNames& m_names;
    PrepareResult& m_result;
    ObjectContext m_context;

    TfrPage* m_page = nullptr;
    PageBands* m_bands = nullptr;
    tmpl::TfrPreparedPage m_prepared; // the page being filled
    int m_pageCount = 0;              // pages started in this run
    std::optional<tmpl::RecordWriter> m_writer;
    std::unique_ptr<EmptyRecordsDataset> m_empty;
    std::string m_noRecords; // the refusal of a print whose data bands find no record
    Band* m_repeatHeader = nullptr;
    std::int64_t m_cellsToSkip = m_setup.cells.skipCells; // left for the first band that prints a record
    bool m_firstOfPage = true;                            // the next page is the first of its template page
    bool m_pageIsFirst = true;                            // the current page is

    // The page's frame and where the next band goes, page units.
    int m_left = 0, m_top = 0, m_bottom = 0, m_dataBottom = 0;
    int m_pageColumns = 1, m_pageColumnWidth = 0, m_pageColumnGap = 0, m_pageColumn = 0;
    int m_y = 0;         // top of the next band in the current page column
    int m_columnTop = 0; // where the page columns start, below the page header
    int m_lowest = 0;    // the lowest band bottom on the page so far
    int m_objects = 0;   // objects written to the page's stream

    // The labels of the page's stock sheet (mm from the paper's corner), and
    // the next one to fill.
    std::vector<QPointF> m_sheetCells;
    size_t m_sheetCell = 0;
};

} // namespace

PrepareResult prepareReport(tmpl::TfrReport& report, const PrepareSetup& setup, PageSink& out) {
    ReportNames names(report, setup.onGetValue, setup.datasets, tmpl::storedNow());
    // A template that asks for the total page count from the start is counted
    // first; otherwise the total is looked for as the pages are made.
    PageDelivery delivery{out, report.DoublePass, !report.DoublePass};
    for (int pass = 0;; ++pass) {
        PrepareResult result;
        try {
            Preparer(report, setup, delivery, names, result).Run();
        } catch (const Cancelled&) {
            result.cancelled = true;
            result.pages = 0;
            return result;
        }
        // Page numbers out of the total need the total first: the counting
        // run found it, this run sends the pages not sent yet.
        if (pass == 0 && delivery.counting) {
            names.position.totalPages = result.pages;
            delivery.counting = false;
            delivery.countWhenTotalAsked = false;
            delivery.skip = delivery.sent;
            continue;
        }
        result.built = result.pages > 0;
        return result;
    }
}

namespace {

// Keeps the pages in memory.
class CollectedPages final : public PageSink {
public:
    explicit CollectedPages(tmpl::TfrPreparedPages& pages) : m_into(pages) {}
    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        m_into.Pages.push_back(page);
        ++m_pages;
        return true;
    }
    bool Finish() override { return true; }
    void Cancel() override { m_into.Pages.clear(); }

private:
    tmpl::TfrPreparedPages& m_into;
};

} // namespace

PrepareResult prepareReport(tmpl::TfrReport& report, const PrepareSetup& setup, tmpl::TfrPreparedPages& pages) {
    pages.Pages.clear();
    CollectedPages out(pages);
    PrepareResult result;
    try {
        result = prepareReport(report, setup, out);
    } catch (...) {
        pages.Pages.clear();
        throw;
    }
    if (result.cancelled)
        pages.Pages.clear();
    return result;
}

} // namespace mirel::engine
