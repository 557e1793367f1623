/*
 * Builds the pieces the designer's dialogs share: a CJK font, two ways to add OK and Cancel
 * buttons, and colour conversion to and from the stored 0x00BBGGRR form.
 */
#include "designer/DesignerDialogParts.h"

#include "template/TfrView.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace mirel::designer {

QFont designerDialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    return font;
}

// Only Cancel is wired here, to reject. The caller connects OK itself and must add the returned
// row to a layout, since this function places it nowhere.
OkCancel addOkCancel(QDialog& dialog) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {row, ok, cancel};
}

// Unlike addOkCancel, both buttons here close the dialog directly; Qt's standard buttons get the
// Chinese labels.
void addButtonBox(QDialog& dialog, QBoxLayout& layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
}

QColor storedToQColor(std::uint32_t color) { return tmpl::toQColor(color); }

// Red goes to the lowest byte, green to the next and blue to the third, and alpha is dropped: Qt's
// (0x12, 0x34, 0x56) becomes 0x00563412.
std::uint32_t qColorToStored(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

} // namespace mirel::designer
