#pragma once
// TfrMatrixCodeView: a QR Code or Data Matrix symbol (plain or GS1) as an object
// on a label template page (an add-in object, class name "TfrMatrixCodeView").
// Its first text line is what the symbol holds: a literal, a text with bracketed
// expressions ("SN:[条形码编号]") that preparation fills in per label, or a GS1
// text in bracket form for the GS1 symbologies. With DigitalLink on, the symbol
// holds the GS1 Digital Link URI of Resolver, Gtin and the first line as the
// serial ("https://brand.example/01/09521234543213/21/ABC123"): a phone opens it.
//
// The symbol is drawn in the middle of the frame with its quiet zone (4 modules
// for QR Code, 1 for Data Matrix) inside it, turned by Rotation (0, 90, 180,
// 270, counter-clockwise): the largest module the frame holds, but no larger
// than Zoom times 2 page units; where the output's resolution is known, a whole
// number of its dots. A symbol is never cut: one the frame cannot hold at the
// smallest module that prints reliably is the placement's problem, which the
// print job's check reports.
//
// Record: the common record, then the tail: a format byte (1), Symbology, Ecc,
// DigitalLink (bytes), Size (int), Zoom and Rotation (doubles), Resolver and
// Gtin (counted strings). Readers that do not know the class skip the record by
// its end offset.

#include "matrix/MatrixSymbol.h"
#include "template/SymbolLayoutCache.h"
#include "template/TfrView.h"

#include <memory>
#include <optional>
#include <string>

namespace mirel::matrix {

class TfrMatrixCodeView : public tmpl::TfrView {
public:
    TfrMatrixCodeView();
    ~TfrMatrixCodeView() override;

    int TypeCode() const override { return tmpl::gtAddIn; }
    const char* ClassName() const override { return "TfrMatrixCodeView"; }
    const char* BaseName() const override { return "MatrixCode"; }

    void ReadRecord(tmpl::RecordReader& in) override;
    void WriteRecord(tmpl::RecordWriter& out) const override;

    // Nothing is drawn for a text of one empty line. A text the symbology
    // refuses is thrown to the caller (MatrixError, Gs1Error), or on a prepared
    // page told to the paint context's objectFailed, and nothing is drawn.
    void Paint(QPainter& painter, const tmpl::PaintContext& context) override;
    std::optional<tmpl::SymbolPlacement> PlaceSymbol(const tmpl::PaintContext& context) override;
    // Fills in the bracketed expressions of the first text line.
    void EmitPrepared(tmpl::PrepareContext& context, tmpl::RecordWriter& out) override;

    void ListProperties(std::vector<tmpl::PropertyEntry>& entries) const override;
    bool OpenEditor(tmpl::DesignerContext& context) override;

    // What the symbol holds for a first line `line` (code page text), UTF-8:
    // the line itself, or the Digital Link URI with it as the serial. Throws
    // Gs1Error for a bad resolver, GTIN or serial.
    std::string SymbolData(const AnsiString& line) const;

    std::uint8_t FormatVersion = 1;
    MatrixType Symbology = MatrixType::QrCode;
    QrEcc Ecc = QrEcc::M;
    bool DigitalLink = false;
    std::int32_t Size = 0; // QR version 1-40, Data Matrix size 1-24; 0 the smallest
    double Zoom = 1.0;
    double Rotation = 0.0;
    AnsiString Resolver; // "https://brand.example"
    AnsiString Gtin;     // 8, 12, 13 or 14 digits

    // How many symbol layouts objects of this class have made, and how many
    // times one was found made (for tests and profiles).
    static std::size_t LayoutsMade();
    static std::size_t LayoutsShared();

private:
    struct Layout {
        int angle = 0;
        double dotsPerUnit = 0;
        double module = 0; // layout units: dots, or page units
        QRectF symbol;     // layout units, without the quiet zone
        tmpl::SymbolPlacement placement;
        MatrixModules modules;
        std::size_t HeapBytes() const { return tmpl::heapBytes(placement) + modules.dark.capacity(); }
    };
    std::optional<AnsiString> FirstLine(const tmpl::PaintContext& context) const;
    // The layout of the symbol of the first line `line` for `context`, made
    // once and shared by the check's placement and the painter (see
    // tmpl::SymbolLayoutCache). Throws what the encoder throws; null for a
    // frame without area.
    std::shared_ptr<const Layout> LayOut(const tmpl::PaintContext& context, const AnsiString& line) const;
    std::shared_ptr<const Layout> MakeLayout(const tmpl::PaintContext& context, const AnsiString& line) const;
    static tmpl::SymbolLayoutCache<Layout>& Layouts();
    void PaintModules(QPainter& painter, const tmpl::PaintContext& context, const Layout& layout) const;
};

// The module of the symbol at Zoom 1, page units (0.56 mm).
inline constexpr double kDefaultMatrixModuleUnits = 2.0;

// Enters TfrMatrixCodeView in the add-in registry with its tool-button picture
// and the hint "插入二维码对象 (QR 码、Data Matrix)". Called once by each
// executable at start-up.
void registerMatrixObjects();

} // namespace mirel::matrix
