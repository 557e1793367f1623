#include "templates/DefaultTemplates.h"

#include "barcode/TfrBarCodeView.h"
#include "core/Encoding.h"
#include "matrix/TfrMatrixCodeView.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "template/BuiltinViews.h"
#include "template/TfrReport.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <memory>

namespace mirel::tools {
namespace {

using tmpl::TfrPage;

// When the defaults were first made: their creation date stays, only the
// last-saved date follows each make.
double createdAt() { return tmpl::toStoredDate(QDateTime(QDate(2026, 12, 11), QTime(9, 0))); }

// A label's place on the page and its size, page units (18 per 5 mm).
struct LabelBox {
    int left, top, width, height;
};

tmpl::TfrMemoView& addMemo(TfrPage& page, const char* name, int left, int top, int width, int height,
                           const char* textUtf8, int fontSize, bool bold) {
    auto memo = std::make_unique<tmpl::TfrMemoView>();
    memo->Name = name;
    memo->Left = left;
    memo->Top = top;
    memo->Width = width;
    memo->Height = height;
    memo->Memo = {core::fromUtf8(textUtf8)};
    memo->FontName = core::fromUtf8("宋体");
    memo->FontSize = fontSize;
    memo->FontStyle = bold ? tmpl::kFontBold : 0;
    memo->Charset = 134; // GB2312
    memo->Flags = 0;     // one line, never stretched: a long text is cut at the frame, not wrapped onto the barcode
    memo->Alignment = 8; // left, centred vertically
    auto& ref = *memo;
    page.Objects.push_back(std::move(memo));
    return ref;
}

void addBand(TfrPage& page, const LabelBox& label, int columns) {
    auto band = std::make_unique<tmpl::TfrBandView>();
    band->Name = "MasterData1";
    band->SetBandType(tmpl::btMasterData);
    band->Left = label.left;
    band->Top = label.top;
    band->Width = label.width;
    band->Height = label.height;
    band->FormatStr = "frDBDataSet1";
    band->Columns = columns;
    band->ColumnWidth = label.width;
    band->ColumnGap = 0;
    band->NewColumnAfter = 1; // across, then down
    page.Objects.push_back(std::move(band));
}

// Where the marks of a label may go, page units from the label's top-left
// corner (the box every text, bar and module stays inside), and the module of
// the linear symbol.
struct MarkArea {
    int left, top, right, bottom;
    double zoom; // page units per module of the code's symbol
    int barLeft; // where the code's symbol starts: its quiet zone lies before it, inside the label
};

// The objects of one label, top to bottom: the serial with prefix and suffix,
// the two data fields side by side, a Code 93 of the code, a PDF417 of the
// 2D-code text. Sized for real data: codes of up to 20 characters (a seed of 9
// bytes) and 2D-code texts of up to 40 bytes (20 Chinese characters) scan at
// 203, 300 and 600 dpi with their quiet zones inside the label. Code 93 is
// used because it is the narrowest code for the store's capital letters and
// digits: 20 characters are 217 modules, which with their quiet zones take
// 59.3 mm at a label printer's smallest module (2 dots at 203 dpi, 0.25 mm);
// the same in Code 128 would take 68.8 mm.
//
// With `link`, a QR Code of the label's GS1 Digital Link takes the square at
// the right of the 2D-code row and the PDF417 the rest of it: a phone opens
// kResolver/01/kGtin/21/CODE.
void addLabelObjects(TfrPage& page, const LabelBox& l, const MarkArea& a, bool link = false) {
    const int x = l.left + a.left;
    const int width = a.right - a.left;
    addMemo(page, "Serial", x, l.top + a.top, width, 13, "[编头][条形码编号][编尾]", 9, true);
    const int half = width / 2;
    addMemo(page, "Data1", x, l.top + a.top + 13, half - 2, 12, "[数据扩充1]", 8, false);
    addMemo(page, "Data2", x + half + 2, l.top + a.top + 13, half - 2, 12, "[数据扩充2]", 8, false);

    // Bars 22 units (6.1 mm) high over the human-readable text; the frame's
    // width follows the code.
    auto bar = std::make_unique<barcode::TfrBarCodeView>();
    bar->Name = "Code93";
    bar->Left = l.left + a.barLeft;
    bar->Top = l.top + a.top + 27;
    bar->Width = static_cast<int>(217 * a.zoom);
    bar->Height = 36;
    bar->BarType = barcode::bcCode93;
    bar->CalcCheckSum = false; // Code 93 carries its own two check characters
    bar->ShowText = true;
    bar->Zoom = a.zoom;
    bar->Memo = {"[frDBDataSet1.\"key1\"]"};
    page.Objects.push_back(std::move(bar));

    // The PDF417 takes the rest of the mark area: the symbol is drawn whole in
    // it with its quiet zone, at the largest module the frame's shape allows.
    auto pdf = std::make_unique<pdf417::Tfr2BarCodePDFView>();
    pdf->Name = "Pdf417";
    pdf->Left = x;
    pdf->Top = l.top + a.top + 65;
    pdf->Width = width;
    pdf->Height = a.bottom - a.top - 65;
    pdf->Memo = {core::fromUtf8("[二维码]")};
    if (link) {
        const int side = pdf->Height;
        pdf->Width = width - side - 4;
        auto qr = std::make_unique<matrix::TfrMatrixCodeView>();
        qr->Name = "DigitalLink";
        qr->Left = x + width - side;
        qr->Top = pdf->Top;
        qr->Width = side;
        qr->Height = side;
        qr->Symbology = matrix::MatrixType::QrCode;
        qr->Ecc = matrix::QrEcc::M;
        qr->DigitalLink = true;
        qr->Resolver = kDigitalLinkResolver;
        qr->Gtin = kDigitalLinkGtin;
        qr->Memo = {"[frDBDataSet1.\"key1\"]"}; // the label's code, as the Code 93 holds it
        page.Objects.push_back(std::move(pdf));
        page.Objects.push_back(std::move(qr));
        return;
    }
    page.Objects.push_back(std::move(pdf));
}

tmpl::TfrReport baseReport(const char* name) {
    tmpl::TfrReport report;
    report.ResetInformation(createdAt());
    report.PrintToDefault = true; // whatever printer is current
    report.ReportName = core::fromUtf8(name);
    report.Author = "mirel";
    return report;
}

std::string save(tmpl::TfrReport& report, double savedAt) {
    report.CreateDate = createdAt();
    return report.SaveToBytes(savedAt);
}

std::string sheet(double savedAt, bool link) {
    tmpl::TfrReport report = baseReport(link ? "防伪标签 A4 3×8 手机查询" : "防伪标签 A4 3×8");
    TfrPage& page = report.Pages.Add();
    page.Size = 9; // A4
    page.PaperWidth = 2100;
    page.PaperHeight = 2970;
    page.Orientation = 0;
    // 3 x 252 units fill the 210 mm width; 8 rows of 133 units (36.9 mm) from
    // 0.56 mm down, as the sheet's 70 x 37 mm labels lie. The margins are
    // stored so no printer offset moves the rows: the eighth row ends at 1066,
    // within the bottom margin's 1068.
    page.UseMargins = true;
    page.LeftMargin = 1;
    page.TopMargin = 2;
    page.RightMargin = 1;
    page.BottomMargin = 1;
    const LabelBox label{0, 2, 252, 133};
    addBand(page, label, 3);
    // Every mark 4 mm (14.4 units) from the sheet's edges, as an office
    // printer prints: from 15 to 237 across the label (the outer columns touch
    // the sheet's sides) and from 13 to 121 down (the first row starts 2 units
    // below the sheet's top, the last ends 3 units above its bottom); that is
    // more than 1 mm inside each label.
    addLabelObjects(page, label, MarkArea{15, 13, 237, 121, 1.0, 15}, link);
    return save(report, savedAt);
}

std::string roll(double savedAt, bool link) {
    tmpl::TfrReport report = baseReport(link ? "防伪标签 卷标 60×40 手机查询" : "防伪标签 卷标 60×40");
    TfrPage& page = report.Pages.Add();
    page.Size = tmpl::kCustomPaper;
    page.PaperWidth = 600;
    page.PaperHeight = 400;
    page.Orientation = 0;
    page.UseMargins = true;
    page.LeftMargin = 1;
    page.TopMargin = 1;
    page.RightMargin = 1;
    page.BottomMargin = 1;
    // 216 x 144 units of paper; the label band 142 high between the margins,
    // so one label fills a page.
    const LabelBox label{0, 1, 216, 142};
    addBand(page, label, 1);
    // Every mark 1 mm (3.6 units) inside the label's edges. The code's symbol
    // starts 10 units in: its quiet zone of 10 modules (9 units at 203 dpi)
    // lies inside the label, and so does the one after 217 modules.
    addLabelObjects(page, label, MarkArea{4, 4, 212, 139, 0.9, 10}, link);
    return save(report, savedAt);
}

} // namespace

std::string sheetTemplate(double savedAt) { return sheet(savedAt, false); }
std::string sheetLinkTemplate(double savedAt) { return sheet(savedAt, true); }
std::string rollTemplate(double savedAt) { return roll(savedAt, false); }
std::string rollLinkTemplate(double savedAt) { return roll(savedAt, true); }

std::span<const DefaultTemplate> defaultTemplates() {
    static const std::array<DefaultTemplate, 4> templates = {{
        {"infoNO.frf", sheetTemplate},
        {"卷标60x40.frf", rollTemplate},
        {"infoNO手机查询.frf", sheetLinkTemplate},
        {"卷标60x40手机查询.frf", rollLinkTemplate},
    }};
    return templates;
}

} // namespace mirel::tools
