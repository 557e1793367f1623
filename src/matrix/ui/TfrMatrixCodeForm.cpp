/*
 * Builds the designer's modal editor on top of the shared symbol editor form. It adds the matrix
 * rows above the options group, hides the linear-only boxes, and reroutes OK through OkClick. Load
 * fills the widgets from a view, and Store writes them back. UpdateEnabled enables the error
 * correction list for QR types only, and the link fields only when a non-GS1 type has the link
 * checked. OkClick checks the Digital Link's address and GTIN before handing over to the base's
 * OK. Encodes, the base's hook, test-encodes a literal text with the options as currently chosen.
 */
#include "matrix/ui/TfrMatrixCodeForm.h"

#include "core/Encoding.h"
#include "core/ui/Dialogs.h"
#include "matrix/Gs1.h"
#include "matrix/MatrixSymbol.h"
#include "matrix/TfrMatrixCodeView.h"
#include "template/AddinRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace mirel::matrix {
namespace {

template <class W, class... Args>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h, Args&&... args) {
    // The constructor arguments come first and the parent last, so Qt deletes each widget with the
    // form. Geometry is in fixed pixels.
    auto* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The rows of the symbology list, in MatrixType's order.
const char* const kTypeTexts[kMatrixTypeCount] = {"QR 码", "Data Matrix", "GS1 Data Matrix", "GS1 QR 码"};
// QR Code's levels, in QrEcc's order.
const char* const kEccTexts[] = {"L（约 7%）", "M（约 15%）", "Q（约 25%）", "H（约 30%）"};

// The rows above the options group.
constexpr int kOptionsTop = 206;

} // namespace

TfrMatrixCodeForm::TfrMatrixCodeForm(tmpl::DesignerContext* context, QWidget* parent)
    : SymbolEditorForm(context, parent, kOptionsTop, kOptionsTop + 152) {
    setObjectName(QStringLiteral("frMatrixCodeForm"));
    setWindowTitle(QStringLiteral("二维码编辑器"));
    Label1->setText(QStringLiteral("内容(&C)"));
    LabelType = make<QLabel>(this, "LabelType", 8, 56, 80, 16, QStringLiteral("码制(&S)"));
    cbType = make<QComboBox>(this, "cbType", 96, 52, 165, 22);
    for (const char* text : kTypeTexts)
        cbType->addItem(QString::fromUtf8(text));
    LabelType->setBuddy(cbType);
    LabelEcc = make<QLabel>(this, "LabelEcc", 8, 82, 80, 16, QStringLiteral("纠错等级(&E)"));
    cbEcc = make<QComboBox>(this, "cbEcc", 96, 78, 165, 22);
    for (const char* text : kEccTexts)
        cbEcc->addItem(QString::fromUtf8(text));
    LabelEcc->setBuddy(cbEcc);
    LabelSize = make<QLabel>(this, "LabelSize", 8, 108, 80, 16, QStringLiteral("尺寸(&Z)"));
    eSize = make<QComboBox>(this, "eSize", 96, 104, 80, 22);
    eSize->addItem(QStringLiteral("自动"));
    // Row 0 is automatic and row n is size n, so currentIndex is the Size value as it stands.
    for (int size = 1; size <= 40; ++size)
        eSize->addItem(QString::number(size));
    LabelSize->setBuddy(eSize);
    ckLink = make<QCheckBox>(this, "ckLink", 8, 132, 253, 17, QStringLiteral("GS1 数字链接（内容为序列号）(&L)"));
    LabelResolver = make<QLabel>(this, "LabelResolver", 8, 156, 80, 16, QStringLiteral("解析地址(&R)"));
    eResolver = make<QLineEdit>(this, "eResolver", 96, 152, 165, 21);
    eResolver->setPlaceholderText(QStringLiteral("https://brand.example"));
    LabelResolver->setBuddy(eResolver);
    LabelGtin = make<QLabel>(this, "LabelGtin", 8, 182, 80, 16, QStringLiteral("GTIN(&G)"));
    eGtin = make<QLineEdit>(this, "eGtin", 96, 178, 165, 21);
    LabelGtin->setBuddy(eGtin);
    // Check digit and human-readable text belong to the linear symbols.
    ckCheckSum->hide();
    ckViewText->hide();

    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(ckLink, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // The base's OK handler is detached so OkClick runs first and can keep the form open; OkClick
    // calls bOkClick itself.
    disconnect(bOk, &QPushButton::clicked, nullptr, nullptr);
    connect(bOk, &QPushButton::clicked, this, &TfrMatrixCodeForm::OkClick);
    setTabOrder(M1, cbType);
    setTabOrder(cbType, cbEcc);
    setTabOrder(cbEcc, eSize);
    setTabOrder(eSize, ckLink);
    setTabOrder(ckLink, eResolver);
    setTabOrder(eResolver, eGtin);
    setTabOrder(eGtin, eZoom);
    setTabOrder(eZoom, RB1);
    setTabOrder(RB1, bOk);
    setTabOrder(bOk, bCancel);
    UpdateEnabled();
}

void TfrMatrixCodeForm::UpdateEnabled() {
    // currentIndex is -1 when nothing is selected, hence the max.
    const auto type = static_cast<MatrixType>(std::max(0, cbType->currentIndex()));
    cbEcc->setEnabled(isQr(type));
    // A Digital Link is a plain text (a URI), not a GS1 element string.
    ckLink->setEnabled(!isGs1(type));
    // Being enabled and checked both count, so a checked box under a GS1 type is ignored here, in
    // Encodes and in Store.
    const bool link = ckLink->isEnabled() && ckLink->isChecked();
    eResolver->setEnabled(link);
    eGtin->setEnabled(link);
}

bool TfrMatrixCodeForm::Encodes(const AnsiString& text) {
    // A text with expressions in it is filled in per label and not tested.
    if (text.find('[') != AnsiString::npos)
        return true;
    const auto type = static_cast<MatrixType>(cbType->currentIndex());
    try {
        std::string data = core::toUnicode(text).toStdString();
        // This builds the data the way SymbolData does, but from the widgets' values rather than
        // the view's.
        if (ckLink->isEnabled() && ckLink->isChecked())
            data =
                digitalLinkUri(eResolver->text().trimmed().toStdString(), eGtin->text().trimmed().toStdString(), data);
        // The result is discarded; only whether encoding throws matters.
        encodeMatrix(data,
                     {.type = type, .ecc = static_cast<QrEcc>(cbEcc->currentIndex()), .size = eSize->currentIndex()});
    } catch (const std::exception& e) {
        // On failure, the reason is shown, focus goes to the text, and false keeps the form open.
        ui::dialogs().message(this, QStringLiteral("无法生成二维码：%1").arg(QString::fromUtf8(e.what())),
                              QStringLiteral("条码错误"), ui::MessageIcon::Error);
        M1->setFocus();
        return false;
    }
    return true;
}

void TfrMatrixCodeForm::OkClick() {
    if (ckLink->isEnabled() && ckLink->isChecked()) {
        try {
            // An empty serial is passed, so only the resolver and GTIN are tested.
            digitalLinkUri(eResolver->text().trimmed().toStdString(), eGtin->text().trimmed().toStdString(), {});
        } catch (const std::exception& e) {
            ui::dialogs().message(this, QStringLiteral("GS1 数字链接有误：%1").arg(QString::fromUtf8(e.what())),
                                  QStringLiteral("错误"), ui::MessageIcon::Error);
            (QString::fromUtf8(e.what()).startsWith(QLatin1String("GTIN")) ? eGtin : eResolver)->setFocus();
            return;
        }
    }
    bOkClick();
}

void TfrMatrixCodeForm::Load(const TfrMatrixCodeView& view) {
    // The common loader needs references for the check-digit and text flags, which this object
    // does not have.
    bool checkSum = false;
    bool showText = false;
    LoadCommon(view.Memo, checkSum, showText, view.Zoom, view.Rotation);
    cbType->setCurrentIndex(static_cast<int>(view.Symbology));
    cbEcc->setCurrentIndex(static_cast<int>(view.Ecc));
    // Clamping keeps an out-of-range Size on an existing row.
    eSize->setCurrentIndex(std::clamp(view.Size, 0, 40));
    ckLink->setChecked(view.DigitalLink);
    eResolver->setText(core::toUnicode(view.Resolver));
    eGtin->setText(core::toUnicode(view.Gtin));
    // Refreshes the enabled state from the values just loaded.
    UpdateEnabled();
}

void TfrMatrixCodeForm::Store(TfrMatrixCodeView& view) const {
    bool checkSum = false;
    bool showText = false;
    StoreCommon(view.Memo, checkSum, showText, view.Zoom, view.Rotation);
    // The error correction level and size are stored even when their widgets are disabled.
    view.Symbology = static_cast<MatrixType>(cbType->currentIndex());
    view.Ecc = static_cast<QrEcc>(cbEcc->currentIndex());
    view.Size = eSize->currentIndex();
    view.DigitalLink = ckLink->isEnabled() && ckLink->isChecked();
    view.Resolver = core::fromUnicode(eResolver->text().trimmed());
    view.Gtin = core::fromUnicode(eGtin->text().trimmed());
}

bool editMatrixView(TfrMatrixCodeView& view, tmpl::DesignerContext& context) {
    return barcode::runSymbolEditor<TfrMatrixCodeForm>(view, context);
}

void registerMatrixEditor() {
    tmpl::addinRegistry().SetEditor("TfrMatrixCodeView", [](tmpl::TfrView& view, tmpl::DesignerContext& context) {
        // A view of another class makes the editor return false without opening the form.
        auto* object = dynamic_cast<TfrMatrixCodeView*>(&view);
        return object && editMatrixView(*object, context);
    });
}

} // namespace mirel::matrix
