/*
 * Implements the main window's custom-drawn controls. The navigation and picture buttons paint
 * themselves from their hover, pressed, focus and current state. LinkLabel turns mouse and key
 * input into a clicked() signal and underlines itself while hovered or focused. ElidedLabel keeps
 * its full text apart from what it shows and elides again on every resize. CalcEdit reads and
 * writes its number through the text.
 */
#include "app/Controls.h"

#include "core/Numbers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mirel::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // The Ignored horizontal policy, together with minimumSizeHint's width of 0, lets the layout
    // shrink the label below the width of its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString& text) {
    // The full text is kept apart because QLabel::text() holds the elided copy.
    m_text = text;
    updateShown();
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A new width can change how much of the text fits, so the shown text is worked out again.
    updateShown();
}

void ElidedLabel::updateShown() {
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, contentsRect().width());
    setText(shown);
    // The tooltip is cleared when the whole text fits and carries the full text only when part of
    // it was cut.
    setToolTip(shown == m_text ? QString() : m_text);
}

NavButton::NavButton(Glyph glyph, const QString& caption, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with the space bar, as any button; a click
    // does not take the focus from the field being typed in.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(layout::kNavWidth, layout::kNavHeight);
}

void NavButton::setCurrent(bool current) {
    m_current = current;
    update();
}

void NavButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts a 1-pixel antialiased border on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::white;
    QColor ink = palette::kInk;
    QColor glyph = palette::kBrand;
    // The current or pressed state wins over hover: a filled brand card with white text and glyph.
    // Hover alone only lightens the fill.
    if (m_current || isDown()) {
        fill = palette::kBrand;
        ink = Qt::white;
        glyph = Qt::white;
    } else if (m_hover) {
        fill = palette::kBrandLight;
    }
    p.setPen(QPen(m_current || hasFocus() ? palette::kBrandDark : palette::kLine, hasFocus() ? 2 : 1));
    p.setBrush(fill);
    // A focused button draws a 2-pixel pen, so the rectangle shrinks by another half pixel to keep
    // the wider line inside the widget.
    p.drawRoundedRect(hasFocus() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, 5, 5);
    if (m_current)
        p.fillRect(QRectF(r.left() + 1, r.top() + 6, 3, r.height() - 12), palette::kAccent);
    // The 18×18 glyph starts at x 14 and is centred in height; a 40-pixel button puts its top at
    // 11. The caption starts at x 42 and ends 4 pixels before the right edge.
    drawGlyph(p, m_glyph, QRectF(14, (height() - 18) / 2.0, 18, 18), glyph);
    QFont f = font();
    f.setBold(m_current);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(42, 0, width() - 46, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

PictureButton::PictureButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(24, 24);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // When not hovered or pressed, the circle is white at alpha 48 of 255, so the background shows
    // through.
    p.setBrush(m_hover || isDown() ? palette::kAccent : QColor(255, 255, 255, 48));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    drawGlyph(p, m_glyph, QRectF(rect()).adjusted(3, 3, -3, -3), Qt::white);
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Reached with Tab, followed with Enter or the space bar.
void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit clicked();
        return;
    default: QLabel::keyPressEvent(event);
    }
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
    QFont f = font();
    // Focus and hover each keep the underline, so losing the focus keeps it while the mouse is
    // still over the label, and leaveEvent keeps it while the label has the focus.
    f.setUnderline(underMouse());
    setFont(f);
    QLabel::focusOutEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Remembering the press means a release only counts when the press also started on this
        // label.
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // A release outside the label cancels the click, as with a push button.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    QFont f = font();
    f.setUnderline(hasFocus());
    setFont(f);
    QLabel::leaveEvent(event);
}

CalcEdit::CalcEdit(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

// The value is parsed from the text on every call, so typed text and the value never disagree. It
// is empty when tryParseDecimal finds no number.
std::optional<double> CalcEdit::value() const { return core::tryParseDecimal(text().toStdString()); }

// Setting the value replaces the text with core::formatGeneral's rendering of the number.
void CalcEdit::setValue(double value) { setText(QString::fromStdString(core::formatGeneral(value))); }

} // namespace mirel::app
