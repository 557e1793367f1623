#pragma once
// Tfr2BarCodePDFView: the PDF417 symbol as an object on a label template page (an
// add-in object, class name "Tfr2BarCodePDFView"). Its first text line is the
// text to encode: a literal, or a bracketed expression ("[二维码]") that
// preparation evaluates per label; in the designer the line is encoded as typed.
//
// The symbol is drawn whole inside the object's frame with its quiet zone of
// 2 modules on every side, turned by Rotation (0, 90, 180, 270, counter-
// clockwise like the linear symbols): the data columns are those that give the
// largest module for the frame's shape (see fitPdf417), no module larger than
// Zoom times the generator's default of 2 page units; where the output's
// resolution is known, module and row height are whole dots of it. A symbol
// is never cut: one the frame cannot hold at the smallest module that prints
// reliably is the placement's problem, which the print job's check reports.
// CalcCheckSum and ShowText are edited and stored but change nothing.
//
// Record: the common record, then a 27-byte tail: CalcCheckSum, ShowText, a
// reserved byte, the bar type field (an int that carries nothing; kept as read),
// a reserved int, Zoom and Rotation (doubles, degrees).

#include "pdf417/Pdf417Fit.h"
#include "pdf417/Pdf417Symbol.h"
#include "template/SymbolLayoutCache.h"
#include "template/TfrView.h"

#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

namespace mirel::pdf417 {

class Tfr2BarCodePDFView : public tmpl::TfrView {
public:
    Tfr2BarCodePDFView();
    ~Tfr2BarCodePDFView() override;

    int TypeCode() const override { return tmpl::gtAddIn; }
    const char* ClassName() const override { return "Tfr2BarCodePDFView"; }
    const char* BaseName() const override { return "2BarCPDF"; }
    // The object's symbology, whatever the bar type field holds.
    static const char* BarTypeName() { return "PDF417Barcode"; }

    void ReadRecord(tmpl::RecordReader& in) override;
    void WriteRecord(tmpl::RecordWriter& out) const override;

    // Nothing is drawn for a text of one empty line. A text the generator refuses
    // ("Code too large for barcode") is thrown to the caller, or on a prepared
    // page told to the paint context's objectFailed, and nothing is drawn.
    void Paint(QPainter& painter, const tmpl::PaintContext& context) override;
    std::optional<tmpl::SymbolPlacement> PlaceSymbol(const tmpl::PaintContext& context) override;
    // Evaluates a first text line that begins with "[" (a failure gives "0") and
    // writes the object without band alignment.
    void EmitPrepared(tmpl::PrepareContext& context, tmpl::RecordWriter& out) override;

    void ListProperties(std::vector<tmpl::PropertyEntry>& entries) const override;
    void FillPopupMenu(tmpl::PopupMenu& menu) override; // adds nothing
    bool OpenEditor(tmpl::DesignerContext& context) override;

    // How many symbol layouts objects of this class have made, and how many
    // times one was found made (for tests and profiles).
    static std::size_t LayoutsMade();
    static std::size_t LayoutsShared();

    bool CalcCheckSum = true;
    bool ShowText = true;
    std::uint8_t ReservedByte = 0;
    std::int32_t BarTypeField = 0; // carries no information
    std::int32_t ReservedValue = 1;
    double Zoom = 1.0;
    double Rotation = 0.0;

private:
    // What one paint lays out, in dots from the paper's corner where the
    // output's resolution is known, else in page units.
    struct Layout {
        Pdf417Fit fit;
        int angle = 0;
        double dotsPerUnit = 0;
        QRectF frame;  // the object's frame
        QRectF symbol; // the symbol as it lies, without its quiet zone
        tmpl::SymbolPlacement placement;
        // The modules of the symbol with its error correction, row by row
        // (none for a frame too small for any module).
        std::vector<ModuleRow> rows;
        std::size_t HeapBytes() const { return tmpl::heapBytes(placement) + rows.capacity() * sizeof(ModuleRow); }
    };
    std::optional<AnsiString> SymbolText(const tmpl::PaintContext& context) const;
    // The layout of the symbol of `text` for `context`, made once and shared
    // by the check's placement and the painter (see tmpl::SymbolLayoutCache).
    // Throws E2DBarcodeError for a text no symbol holds; null for a frame
    // without area.
    std::shared_ptr<const Layout> LayOut(const tmpl::PaintContext& context, const AnsiString& text);
    std::shared_ptr<const Layout> MakeLayout(const tmpl::PaintContext& context, const AnsiString& text) const;
    static tmpl::SymbolLayoutCache<Layout>& Layouts();
    void PaintModules(QPainter& painter, const tmpl::PaintContext& context, const Layout& layout) const;
};

// Enters Tfr2BarCodePDFView in the add-in registry with its tool-button picture
// and the hint "插入 PDF417 二维码对象". Called once by each executable at start-up.
void registerPdf417Objects();

} // namespace mirel::pdf417
