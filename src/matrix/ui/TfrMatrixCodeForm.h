#pragma once
// TfrMatrixCodeForm: the modal editor of a QR Code / Data Matrix object in the
// designer (caption "二维码编辑器"): the text or expression, the symbology, QR
// Code's error correction level, the symbol size, the GS1 Digital Link with its
// resolver address and GTIN, the zoom and the rotation. OK test-encodes a literal
// text and checks the Digital Link's address and GTIN, and refuses to close,
// saying why, when no symbol can be made.

#include "barcode/ui/SymbolEditorForm.h"

class QComboBox;

namespace mirel::matrix {

class TfrMatrixCodeView;

class TfrMatrixCodeForm : public barcode::SymbolEditorForm {
    Q_OBJECT
public:
    explicit TfrMatrixCodeForm(tmpl::DesignerContext* context = nullptr, QWidget* parent = nullptr);

    void Load(const TfrMatrixCodeView& view);
    void Store(TfrMatrixCodeView& view) const;

    // OK: the Digital Link's address and GTIN first, then the base's checks.
    void OkClick();

    QLabel* LabelType;
    QComboBox* cbType;
    QLabel* LabelEcc;
    QComboBox* cbEcc;
    QLabel* LabelSize;
    QComboBox* eSize; // "自动", then the sizes 1 to 40
    QCheckBox* ckLink;
    QLabel* LabelResolver;
    QLineEdit* eResolver;
    QLabel* LabelGtin;
    QLineEdit* eGtin;

protected:
    bool Encodes(const AnsiString& text) override;

private:
    void UpdateEnabled();
};

bool editMatrixView(TfrMatrixCodeView& view, tmpl::DesignerContext& context);

// Makes editMatrixView the editor of the TfrMatrixCodeView class in the add-in
// registry (after the class is registered); the program calls it at start-up.
void registerMatrixEditor();

} // namespace mirel::matrix
