// Painting of the common parts (background, frame) and of the text, line and
// band objects.

#include "template/ViewPainting.h"

#include "template/BuiltinViews.h"

#include <QLineF>
#include <algorithm>

namespace mirel::tmpl {

// At 90 a point (x, y) goes to (left + y, top + width − x). A 40 by 10 symbol at (100, 200) thus
// has its row start on (100, 240) and its row end on (100, 200), so its rows run up. At 180 both
// axes flip inside width by height, and at 270 (x, y) goes to (left + height − y, top + x).
QTransform symbolTurn(int angle, const QRectF& at, double width, double height) {
    switch (angle) {
    case 90: return QTransform(0, -1, 1, 0, at.left(), at.top() + width);
    case 180: return QTransform(-1, 0, 0, -1, at.left() + width, at.top() + height);
    case 270: return QTransform(0, 1, -1, 0, at.left() + height, at.top());
    default: return QTransform::fromTranslate(at.left(), at.top());
    }
}
namespace {

// The FrameStyle value that PaintFrame draws as a second, inner set of sides; framePen maps it to
// a solid line.
constexpr std::uint16_t kDoubleFrame = 5;

// One side of the frame: the FrameTyp bit that switches it on, and its line on the device.
struct Side {
    std::uint16_t bit;
    QLineF line;
};

} // namespace

QPen framePen(const TfrView& view, const PaintContext& context) {
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::SolidLine};
    QPen pen(toQColor(view.FrameColor));
    // The width follows the horizontal scale only, and a negative FrameWidth becomes 0.
    pen.setWidthF(std::max(0.0, view.FrameWidth * context.scaleX));
    pen.setStyle(view.FrameStyle < std::size(kStyles) ? kStyles[view.FrameStyle] : Qt::SolidLine);
    // Square caps stretch each side half a pen width past its ends, so two sides meeting at a
    // corner overlap instead of leaving a notch.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void TfrView::Paint(QPainter& painter, const PaintContext& context) {
    PaintBackground(painter, context);
    PaintFrame(painter, context);
}

std::optional<SymbolPlacement> TfrView::PlaceSymbol(const PaintContext& context) {
    (void)context;
    return std::nullopt;
}

void TfrView::PaintBackground(QPainter& painter, const PaintContext& context) {
    if (FillColor == kNoColor || Width < 0 || Height < 0)
        return;
    painter.fillRect(deviceRect(*this, context), toQColor(FillColor));
}

void TfrView::PaintFrame(QPainter& painter, const PaintContext& context) {
    // Only the low four bits of FrameTyp pick sides: 1 right, 2 bottom, 4 left, 8 top. With none
    // of them set, or with a negative size, nothing is drawn.
    if ((FrameTyp & 0x0F) == 0 || Width < 0 || Height < 0)
        return;
    const QRectF r = deviceRect(*this, context);
    const Side sides[] = {
        {1, QLineF(r.right(), r.top(), r.right(), r.bottom())},
        {2, QLineF(r.left(), r.bottom(), r.right(), r.bottom())},
        {4, QLineF(r.left(), r.top(), r.left(), r.bottom())},
        {8, QLineF(r.left(), r.top(), r.right(), r.top())},
    };
    // Restores the pen and brush set below once the frame is drawn.
    PainterStateKeeper keeper(painter);
    QPen pen = framePen(*this, context);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const Side& side : sides)
        if (FrameTyp & side.bit)
            painter.drawLine(side.line);
    if (FrameStyle == kDoubleFrame) {
        // A double frame: the same sides again on a rectangle one line width
        // inside the first.
        const double step = 2 * std::max(pen.widthF(), 1.0);
        // The inset is twice the pen width and never under 2 device units: a 0.5 pen gives 2 and a
        // 3 pen gives 6, so the inner sides stay clear of the outer ones.
        const QRectF in = r.adjusted(step, step, -step, -step);
        if (FrameTyp & 1)
            painter.drawLine(QLineF(in.right(), in.top(), in.right(), in.bottom()));
        if (FrameTyp & 2)
            painter.drawLine(QLineF(in.left(), in.bottom(), in.right(), in.bottom()));
        if (FrameTyp & 4)
            painter.drawLine(QLineF(in.left(), in.top(), in.left(), in.bottom()));
        if (FrameTyp & 8)
            painter.drawLine(QLineF(in.left(), in.top(), in.right(), in.top()));
    }
}

// The problem is reported even when the frame is empty and nothing gets drawn; an empty problem,
// or a context without a receiver, reports nothing.
void paintPlaceholder(QPainter& painter, const PaintContext& context, const TfrView& view, const QRectF& frame,
                      const QString& problem) {
    if (context.objectFailed && !problem.isEmpty())
        context.objectFailed(view, problem.toStdString());
    if (frame.isEmpty())
        return;
    PainterStateKeeper keeper(painter);
    QPen pen(QColor(128, 128, 128));
    pen.setWidthF(std::max(1.0, 0.5 * context.scaleX));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.bottomLeft(), frame.topRight());
}

void paintMemoText(QPainter& painter, const PaintContext& context, const TfrMemoView& memo, const MemoLayout& layout,
                   const QRectF& frame) {
    if (layout.lines.empty())
        return;
    PainterStateKeeper keeper(painter);
    // IntersectClip keeps any clip the caller already set; text that fits stays unclipped.
    if (layout.overflows)
        painter.setClipRect(frame, Qt::IntersectClip);
    // Reference pixels of the layout to device pixels; rotated text runs up
    // from the frame's bottom edge.
    const double k = kTextReference;
    // Layout values are multiplied by k and the painter scales by scale / k, so a value v lands v
    // × scale device units from the frame corner. When rotated, the −90° turn at the bottom left
    // makes the text's x run up the frame.
    if (layout.rotated) {
        painter.translate(frame.left(), frame.bottom());
        painter.scale(context.scaleX / k, context.scaleY / k);
        painter.rotate(-90);
    } else {
        painter.translate(frame.topLeft());
        painter.scale(context.scaleX / k, context.scaleY / k);
    }
    if (memo.Flags & kUnderlines) {
        // Ruled lines under the text lines, across the whole object.
        QPen pen(toQColor(memo.FrameColor));
        pen.setWidthF(std::max(0.0, memo.FrameWidth) * k);
        painter.setPen(pen);
        // A rule is as long as the frame's extent along the text in page units times k: the height
        // when rotated, else the width. Each rule sits one font descent below its line's baseline.
        const double along = (layout.rotated ? frame.height() / context.scaleY : frame.width() / context.scaleX) * k;
        for (const MemoLine& line : layout.lines) {
            const double y = (line.baseline + layout.font->descent) * k;
            painter.drawLine(QLineF(0, y, along, y));
        }
    }
    painter.setPen(toQColor(memo.FontColor));
    painter.setFont(layout.drawFont);
    for (const MemoLine& line : layout.lines) {
        if (line.text.isEmpty())
            continue;
        const QPointF at(line.x * k, line.baseline * k);
        if (line.shaped) {
            // Shaped once by the layout (and kept for the labels that show it).
            line.shaped->draw(painter, at);
            continue;
        }
        // A spread of zero or less means the line is not stretched.
        if (line.spread <= 0) {
            painter.drawText(at, line.text);
            continue;
        }
        // A stretched line is drawn with a copy of the font. With spreadCharacters the spread is
        // added to CharSpacing between letters, otherwise it widens the word gaps; the plain font
        // is put back for the next line.
        QFont spread = layout.drawFont;
        if (line.spreadCharacters)
            spread.setLetterSpacing(QFont::AbsoluteSpacing, (double(memo.CharSpacing) + line.spread) * k);
        else
            spread.setWordSpacing(line.spread * k);
        painter.setFont(spread);
        painter.drawText(at, line.text);
        painter.setFont(layout.drawFont);
    }
}

// Background, then text, then the frame on top of both; a negative size skips all three.
void TfrMemoView::Paint(QPainter& painter, const PaintContext& context) {
    if (Width < 0 || Height < 0)
        return;
    PaintBackground(painter, context);
    paintMemoText(painter, context, *this, layoutMemo(*this, Memo), deviceRect(*this, context));
    PaintFrame(painter, context);
}

void TfrLineView::Paint(QPainter& painter, const PaintContext& context) {
    if (Width < 0 || Height < 0)
        return;
    // The line is drawn as one frame side: the top (8) when wider than tall, else the left (4), so
    // a square one gets the left. This overwrites the object's own FrameTyp.
    FrameTyp = Height < Width ? 8 : 4;
    PaintFrame(painter, context);
}

void TfrBandView::Paint(QPainter& painter, const PaintContext& context) {
    (void)painter;
    (void)context;
}

} // namespace mirel::tmpl
