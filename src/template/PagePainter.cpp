#include "template/PagePainter.h"

#include "core/Encoding.h"
#include "template/AddinViews.h"
#include "template/BuiltinViews.h"
#include "template/MemoLayout.h"
#include "template/PictureImage.h"
#include "template/SymbolPlacement.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace mirel::tmpl {
namespace {

// The object's frame as a rectangle, its size cut where its far edge would
// pass the largest coordinate (damaged records hold any size).
QRect frameOf(const TfrView& view) {
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    const std::int64_t w = std::clamp<std::int64_t>(view.Width, 0, kMax - std::max(0, view.Left));
    const std::int64_t h = std::clamp<std::int64_t>(view.Height, 0, kMax - std::max(0, view.Top));
    return QRect(QPoint(view.Left, view.Top), QSize(static_cast<int>(w), static_cast<int>(h)));
}

PaintFailure failureOf(const TfrView& view, int index, const QString& message) {
    PaintFailure f;
    f.object = index;
    f.name = core::toUnicode(view.Name);
    f.className = QString::fromLatin1(view.ClassName());
    f.frame = frameOf(view);
    f.message = message;
    return f;
}

// A text object with AutoWidth is as wide as its widest line, measured without
// word wrap.
void fitAutoWidth(TfrView& view) {
    auto* memo = dynamic_cast<TfrMemoView*>(&view);
    if (memo == nullptr || !(memo->Flags & kAutoWidth))
        return;
    const std::uint16_t flags = memo->Flags;
    memo->Flags &= static_cast<std::uint16_t>(~kWordWrap);
    const MemoLayout layout = layoutMemo(*memo, memo->Memo);
    memo->Flags = flags;
    if (!layout.lines.empty())
        memo->Width = static_cast<std::int32_t>(
            std::clamp(std::ceil(layout.neededWidth - 1e-6), 0.0, double(std::numeric_limits<std::int32_t>::max())));
}

// A stored colour that prints as a grey (black and white included, and "no
// fill", which leaves the paper as it is).
bool isGrey(std::uint32_t color) {
    const QColor c = toQColor(color);
    return c.red() == c.green() && c.green() == c.blue();
}

// Whether painting `view` may put a colour that is not a grey on the page: its
// background and frame, and the colours of their own that text objects
// (shadow and gradient too), check boxes and pictures paint. Every other
// object paints black, white or grey besides: symbols, placeholders, the plain
// text of rich text.
bool mayPaintColour(const TfrView& view) {
    if (!isGrey(view.FillColor) || !isGrey(view.FrameColor))
        return true;
    if (const auto* memo = dynamic_cast<const TfrMemoView*>(&view)) {
        const auto* round = dynamic_cast<const TfrRoundRectView*>(memo);
        return !isGrey(memo->FontColor) || (round != nullptr && !isGrey(round->ShadowColor));
    }
    if (const auto* check = dynamic_cast<const TfrCheckBoxView*>(&view))
        return !isGrey(check->CheckColor);
    if (const auto* picture = dynamic_cast<const TfrPictureView*>(&view))
        return !pictureImageIsGrey(picture->GraphicKind, picture->Graphic);
    return false;
}

// The outline of each label cell as a hairline, and crop marks 3 mm long
// beyond each corner, 1 mm clear of it: a test print to hold against a sheet
// of labels.
void paintLabelOutlines(QPainter& painter, const TfrPreparedPage& page, const PaintContext& context) {
    constexpr double kMarkUnits = 3.0 * 18 / 5, kClearUnits = 1.0 * 18 / 5;
    const auto x = [&](double units) { return context.offsetX + units * context.scaleX; };
    const auto y = [&](double units) { return context.offsetY + units * context.scaleY; };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, 0.1 * 18 / 5 * context.scaleX)); // 0.1 mm, at least a dot
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const LabelCell& cell : page.Labels) {
        const QRectF r = cell.Exact();
        const QRectF box(QPointF(x(r.left()), y(r.top())), QPointF(x(r.left() + r.width()), y(r.top() + r.height())));
        if (page.Shape)
            painter.drawPath(labelOutline(*page.Shape, box));
        else
            painter.drawRect(box);
        for (const double cx : {r.left(), r.left() + r.width()}) {
            for (const double cy : {r.top(), r.top() + r.height()}) {
                const double sx = cx == r.left() ? -1 : 1, sy = cy == r.top() ? -1 : 1;
                painter.drawLine(QPointF(x(cx + sx * kClearUnits), y(cy)),
                                 QPointF(x(cx + sx * (kClearUnits + kMarkUnits)), y(cy)));
                painter.drawLine(QPointF(x(cx), y(cy + sy * kClearUnits)),
                                 QPointF(x(cx), y(cy + sy * (kClearUnits + kMarkUnits))));
            }
        }
    }
    painter.restore();
}

// A calibration page's marks: millimetre rulers along the top and the left of
// the paper, 8 mm in from its edges and counted from its corner (a tick each
// millimetre, longer each 5, numbered each 10), and a crosshair through each
// corner of each label cell. Held against a ruler, the printed page shows how
// far the printer moves and stretches what it prints.
void paintCalibrationMarks(QPainter& painter, const TfrPreparedPage& page, const PaintContext& context) {
    constexpr double kUnitsPerMm = 18.0 / 5;
    constexpr double kRulerInset = 8, kArm = 4; // mm
    const auto x = [&](double mm) { return context.offsetX + mm * kUnitsPerMm * context.scaleX; };
    const auto y = [&](double mm) { return context.offsetY + mm * kUnitsPerMm * context.scaleY; };
    const double width = page.PaperWidth / 10.0, height = page.PaperHeight / 10.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, 0.1 * kUnitsPerMm * context.scaleX));
    painter.setPen(pen);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(2.5 * kUnitsPerMm * context.scaleY))));
    painter.setFont(font);
    const auto tick = [](int mm) { return mm % 10 == 0 ? 5.0 : mm % 5 == 0 ? 3.5 : 2.0; };
    painter.drawLine(QPointF(x(0), y(kRulerInset)), QPointF(x(width), y(kRulerInset)));
    for (int mm = 0; mm <= static_cast<int>(width); ++mm) {
        painter.drawLine(QPointF(x(mm), y(kRulerInset)), QPointF(x(mm), y(kRulerInset + tick(mm))));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QPointF(x(mm + 0.5), y(kRulerInset + 5)), QString::number(mm));
    }
    painter.drawLine(QPointF(x(kRulerInset), y(0)), QPointF(x(kRulerInset), y(height)));
    for (int mm = 0; mm <= static_cast<int>(height); ++mm) {
        painter.drawLine(QPointF(x(kRulerInset), y(mm)), QPointF(x(kRulerInset + tick(mm)), y(mm)));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QPointF(x(kRulerInset + 5.5), y(mm - 0.5)), QString::number(mm));
    }
    for (const LabelCell& cell : page.Labels) {
        const QRectF r(cell.rect.left() / kUnitsPerMm, cell.rect.top() / kUnitsPerMm, cell.rect.width() / kUnitsPerMm,
                       cell.rect.height() / kUnitsPerMm);
        for (const double cx : {r.left(), r.left() + r.width()}) {
            for (const double cy : {r.top(), r.top() + r.height()}) {
                painter.drawLine(QPointF(x(cx - kArm), y(cy)), QPointF(x(cx + kArm), y(cy)));
                painter.drawLine(QPointF(x(cx), y(cy - kArm)), QPointF(x(cx), y(cy + kArm)));
            }
        }
    }
    painter.restore();
}

} // namespace

QPainterPath labelOutline(const LabelShape& shape, const QRectF& box) {
    QPainterPath path;
    if (shape.width <= 0 || shape.height <= 0)
        return path;
    const double sx = box.width() / shape.width, sy = box.height() / shape.height;
    const QPointF centre = box.center();
    switch (shape.kind) {
    case LabelShape::Kind::Rectangle:
        if (shape.cornerRadius > 0)
            path.addRoundedRect(box, shape.cornerRadius * sx, shape.cornerRadius * sy);
        else
            path.addRect(box);
        break;
    case LabelShape::Kind::Ellipse: path.addEllipse(box); break;
    case LabelShape::Kind::Round:
    case LabelShape::Kind::Cd: {
        QPainterPath disc;
        disc.addEllipse(centre, shape.radius * sx, shape.radius * sy);
        // A disc larger than its box (a business-card CD) is cut to it.
        if (2 * shape.radius > shape.width + 1e-6 || 2 * shape.radius > shape.height + 1e-6) {
            QPainterPath clip;
            clip.addRect(box);
            disc = disc.intersected(clip);
        }
        path.addPath(disc);
        break;
    }
    }
    for (const ShapeHole& hole : shape.holes)
        path.addEllipse(QPointF(box.left() + hole.x * sx, box.top() + hole.y * sy), hole.radius * sx, hole.radius * sy);
    return path;
}

QSizeF pagePixelSize(const TfrPreparedPage& page, double dpiX, double dpiY) {
    return QSizeF(page.PaperWidth / 254.0 * dpiX, page.PaperHeight / 254.0 * dpiY);
}

PaintContext preparedPaintContext(const PageDevice& device) {
    PaintContext context;
    const PageCalibration& c = device.calibration;
    context.scaleX = device.dpiX * c.scaleX / kPageUnitsPerInch;
    context.scaleY = device.dpiY * c.scaleY / kPageUnitsPerInch;
    context.offsetX = device.origin.x() + c.offsetX / 25.4 * device.dpiX;
    context.offsetY = device.origin.y() + c.offsetY / 25.4 * device.dpiY;
    context.dotsPerInch = device.outputDpi;
    context.plainPdf = device.plainPdf;
    context.designMode = false;
    return context;
}

PaintContext labelContext(const PaintContext& context, const LabelCell& label) {
    PaintContext moved = context;
    const double dotsPerUnit = context.dotsPerInch / kPageUnitsPerInch;
    moved.offsetX += shiftOnDots(label.shift.x(), dotsPerUnit) * context.scaleX;
    moved.offsetY += shiftOnDots(label.shift.y(), dotsPerUnit) * context.scaleY;
    return moved;
}

void paintObjects(QPainter& painter, ViewList& objects, const PaintContext& context,
                  std::vector<PaintFailure>* failures, std::span<const int> blanked,
                  std::span<const LabelCell> labels) {
    PaintContext own = context;
    PaintContext moved = context;
    const LabelCell* label = nullptr;
    int index = 0;
    // What the objects tell the paint context, filed under the object's index.
    own.objectFailed = [&](const TfrView& view, const std::string& message) {
        if (failures)
            failures->push_back(failureOf(view, index, QString::fromStdString(message)));
        if (context.objectFailed)
            context.objectFailed(view, message);
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        TfrView& view = *objects[i];
        index = static_cast<int>(i);
        if (std::find(blanked.begin(), blanked.end(), index) != blanked.end())
            continue;
        const LabelCell* in = nullptr;
        for (const LabelCell& cell : labels)
            if (cell.firstObject >= 0 && index >= cell.firstObject && index < cell.firstObject + cell.objectCount) {
                in = &cell;
                break;
            }
        if (in != label) {
            label = in;
            if (label) {
                moved = labelContext(context, *label);
                moved.objectFailed = own.objectFailed;
            }
        }
        painter.save();
        try {
            fitAutoWidth(view);
            view.Paint(painter, label ? moved : own);
        } catch (const std::exception& e) {
            if (failures)
                failures->push_back(failureOf(view, index, QString::fromUtf8(e.what())));
        } catch (...) {
            if (failures)
                failures->push_back(failureOf(view, index, QStringLiteral("painting failed")));
        }
        painter.restore();
    }
}

PreparedObjects readPreparedObjects(const TfrPreparedPage& page) {
    PreparedObjects objects;
    objects.views = readPreparedStream(page.Stream, &objects.problem);
    return objects;
}

bool mayPaintColour(const TfrPreparedPage& page, const PreparedObjects& objects) {
    for (size_t i = 0; i < objects.views.size(); ++i)
        if (mayPaintColour(*objects.views[i]) &&
            std::find(page.Blanked.begin(), page.Blanked.end(), static_cast<int>(i)) == page.Blanked.end())
            return true;
    return false;
}

void paintPreparedPage(QPainter& painter, const TfrPreparedPage& page, PreparedObjects& objects,
                       const PageDevice& device, std::vector<PaintFailure>* failures) {
    const PaintContext context = preparedPaintContext(device);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paintObjects(painter, objects.views, context, failures, page.Blanked, page.Labels);
    painter.restore();
    if (page.Outlines)
        paintLabelOutlines(painter, page, context);
    if (page.CalibrationMarks)
        paintCalibrationMarks(painter, page, context);
    if (!objects.problem.empty() && failures) {
        PaintFailure f;
        f.object = static_cast<int>(objects.views.size());
        f.message = QString::fromStdString(objects.problem);
        failures->push_back(std::move(f));
    }
}

void paintPreparedPage(QPainter& painter, const TfrPreparedPage& page, const PageDevice& device,
                       std::vector<PaintFailure>* failures) {
    PreparedObjects objects = readPreparedObjects(page);
    paintPreparedPage(painter, page, objects, device, failures);
}

} // namespace mirel::tmpl
