/*
 * Shows one template page as a widget and edits its objects with the mouse and keys. A paint pass
 * draws the paper, grid, margins and column lines, bands, the stock sheet's label outline and the
 * objects through tmpl::paintObjects, then crosses out failures and draws the selection and the
 * rubber rectangle. A press picks a drag kind and stores each dragged object's starting frame in
 * m_start; moves recompute geometry from those frames; the release selects, asks for an insert or
 * emits Changed. m_failures is filled by each paint and read by tooltips and Failures(), and
 * ProblemsChanged fires only when a paint finds a different list.
 */
#include "designer/DesignerPageView.h"

#include "designer/DesignerPageGeometry.h"

#include "production/SheetLayout.h"

#include "core/Encoding.h"
#include "output/Preflight.h"
#include "template/BuiltinViews.h"
#include "template/PrinterLayer.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace mirel::designer {

namespace {

// Also the size in pixels below which a rubber or insert rectangle counts as a plain click on
// release.
constexpr int kDragStart = 3; // pixels before a press becomes a drag

// Data bands get blue, page and report headers, footers, title and summary get a warm tint, and
// every other band type gets green.
QColor bandColor(int type) {
    switch (type) {
    case tmpl::btMasterData:
    case tmpl::btDetailData:
    case tmpl::btSubDetailData:
    case tmpl::btCrossData: return QColor(232, 242, 255);
    case tmpl::btPageHeader:
    case tmpl::btPageFooter:
    case tmpl::btReportTitle:
    case tmpl::btReportSummary: return QColor(255, 246, 230);
    default: return QColor(238, 248, 238);
    }
}

} // namespace

// Mouse tracking delivers moves without a button, so hover cursors and PointerMoved work. The
// widget is marked opaque because paintEvent fills its whole rectangle first.
DesignerPageView::DesignerPageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateSize();
}

// The selection and failures point into the previous page's objects, so they are dropped, and any
// drag in progress ends.
void DesignerPageView::SetPage(tmpl::TfrPage* page) {
    m_page = page;
    m_selection.clear();
    m_failures.clear();
    m_drag = Drag::None;
    UpdateSize();
    update();
    emit SelectionChanged();
}

// Keeps only selected pointers still owned by m_page->Objects, matched by address. For example,
// three selected objects with one deleted elsewhere leave two, and SelectionChanged fires because
// the count changed.
void DesignerPageView::PageChanged() {
    const size_t before = m_selection.size();
    if (!m_page) {
        m_selection.clear();
    } else {
        std::erase_if(m_selection, [this](const tmpl::TfrView* v) {
            return std::none_of(m_page->Objects.begin(), m_page->Objects.end(),
                                [v](const auto& o) { return o.get() == v; });
        });
    }
    m_drag = Drag::None;
    UpdateSize();
    update();
    if (m_selection.size() != before)
        emit SelectionChanged();
}

// Out-of-range values are clamped, so 10 becomes 8.0. An unchanged zoom returns early without
// resizing.
void DesignerPageView::SetZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    UpdateSize();
    update();
}

void DesignerPageView::SetGridShown(bool on) {
    m_grid = on;
    update();
}

// The grid loops in paintEvent advance by this step, so a step of 0 would never end; it is raised
// to 1.
void DesignerPageView::SetGridStep(int units) {
    m_gridStep = std::max(1, units);
    update();
}

void DesignerPageView::SetInsertMode(bool on) {
    m_insert = on;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

void DesignerPageView::SetSelection(std::vector<tmpl::TfrView*> views) {
    m_selection = std::move(views);
    update();
    emit SelectionChanged();
}

// Bands are left out; only the objects on them are selected.
void DesignerPageView::SelectAll() {
    std::vector<tmpl::TfrView*> all;
    if (m_page)
        for (const auto& v : m_page->Objects)
            if (!isBand(*v))
                all.push_back(v.get());
    SetSelection(std::move(all));
}

bool DesignerPageView::IsSelected(const tmpl::TfrView* view) const {
    return std::find(m_selection.begin(), m_selection.end(), view) != m_selection.end();
}

// The extent grows only by objects whose frames are at or after 0 and before 100000 units; any
// other object is not scrolled to. For example, a right edge of 756 units at zoom 1.5 gives
// ceil(1134) + 48 border = 1182 pixels.
void DesignerPageView::UpdateSize() {
    // The paper, and objects that stand out of it, can all be scrolled to.
    QRect extent = PaperUnits();
    if (m_page)
        for (const auto& v : m_page->Objects) {
            const QRect r = ObjectUnits(*v);
            if (r.right() < 100000 && r.bottom() < 100000 && r.left() >= 0 && r.top() >= 0)
                extent = extent.united(r);
        }
    const QSize size(static_cast<int>(std::ceil(extent.right() * m_zoom)) + 2 * kBorder,
                     static_cast<int>(std::ceil(extent.bottom() * m_zoom)) + 2 * kBorder);
    if (size != minimumSize()) {
        setMinimumSize(size);
        resize(size);
    }
    // Emitted even when the size is unchanged.
    emit GeometryChanged();
}

// Emits AboutToChange at most once per drag, before the first change. The flag is reset on press
// and release, and mouseMoveEvent also reads it to skip the drag threshold once a change has
// begun.
void DesignerPageView::EnsureChangeRecorded() {
    if (!m_changeRecorded) {
        emit AboutToChange();
        m_changeRecorded = true;
    }
}

// Layers are drawn in order so later ones cover earlier ones: paper and its 3-pixel shadow, grid,
// margins and columns, bands, label outline, objects, failure crosses, selection, then the rubber
// rectangle.
void DesignerPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    const QRect paperUnits = PaperUnits();
    const QRectF paper(ToWidget(QPointF(0, 0)), QSizeF(paperUnits.width() * m_zoom, paperUnits.height() * m_zoom));
    painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
    painter.fillRect(paper, Qt::white);
    // Without a page, only the empty paper is shown.
    if (!m_page)
        return;

    // Grid dots inside the paper, when they are not too dense to see.
    if (m_grid && m_gridStep * m_zoom >= 4) {
        painter.setPen(QColor(190, 190, 190));
        std::vector<QPointF> dots;
        for (int y = 0; y <= paperUnits.height(); y += m_gridStep)
            for (int x = 0; x <= paperUnits.width(); x += m_gridStep)
                dots.push_back(ToWidget(QPointF(x, y)));
        painter.drawPoints(dots.data(), static_cast<int>(dots.size()));
    }

    // Margins and page columns.
    const QRect area = MarginUnits();
    QPen marginPen(QColor(110, 140, 200), 1, Qt::DashLine);
    painter.setPen(marginPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(ToWidget(area.topLeft()), QSizeF(area.width() * m_zoom, area.height() * m_zoom)));
    // Each gap between columns gets a line at both of its edges. For example, with left 20, column
    // width 300, gap 10 and two columns, c = 1 gives lines at x 320 and 330.
    const int columns = std::max(1, m_page->Columns);
    const int columnWidth = ColumnWidthUnits();
    for (int c = 1; c < columns; ++c) {
        const double end = area.left() + c * columnWidth + (c - 1) * m_page->ColumnGap;
        for (const double x : {end, end + m_page->ColumnGap}) {
            painter.drawLine(ToWidget(QPointF(x, area.top())), ToWidget(QPointF(x, area.bottom())));
        }
    }

    PaintBands(painter);

    // The stock sheet's label (its outline, rounded corners, disc and hole)
    // where the master data band puts it: the band's top-left corner.
    if (m_page->Sheet) {
        if (const tmpl::TfrBandView* band = production::masterDataBand(*m_page)) {
            // Label sizes are multiplied by 18/5, so a 50 mm label is 180 units wide, or 360
            // pixels at zoom 2.
            constexpr double kUnitsPerMm = 18.0 / 5;
            const tmpl::LabelShape& label = m_page->Sheet->label;
            const QRectF box(ToWidget(QPointF(band->Left, band->Top)),
                             QSizeF(label.width * kUnitsPerMm * m_zoom, label.height * kUnitsPerMm * m_zoom));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(0, 150, 110), 1, Qt::DashDotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tmpl::labelOutline(label, box));
            painter.restore();
        }
    }

    // The objects, through the painting path every output uses.
    tmpl::PaintContext context;
    context.scaleX = m_zoom;
    context.scaleY = m_zoom;
    context.offsetX = kBorder;
    context.offsetY = kBorder;
    context.designMode = true;
    context.dotsPerInch = m_outputDpi;
    context.expressionText = m_expressionText;
    // The previous paint's failures are moved aside for comparison. clear() then gives the
    // moved-from vector a known empty state.
    const std::vector<tmpl::PaintFailure> before = std::move(m_failures);
    m_failures.clear();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    tmpl::paintObjects(painter, m_page->Objects, context, &m_failures);
    painter.restore();
    // Symbol problems are appended after the paint's own failures, so they are part of the
    // comparison below.
    CheckSymbols(context);
    // Compared in order by name, message and frame, so the same failures in a different order also
    // count as changed.
    const bool changed =
        before.size() != m_failures.size() ||
        !std::equal(before.begin(), before.end(), m_failures.begin(), [](const auto& a, const auto& b) {
            return a.name == b.name && a.message == b.message && a.frame == b.frame;
        });
    // What could not be drawn is crossed out in red.
    painter.setPen(QPen(QColor(220, 0, 0), 1));
    for (const tmpl::PaintFailure& f : m_failures) {
        const QRectF r(ToWidget(f.frame.topLeft()), QSizeF(f.frame.width() * m_zoom, f.frame.height() * m_zoom));
        painter.drawRect(r);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }

    PaintSelection(painter);
    // Insert mode shows the same dotted rectangle as a rubber-band selection.
    if (m_drag == Drag::Rubber || m_drag == Drag::Insert) {
        painter.setPen(QPen(QColor(0, 0, 160), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_rubber);
    }
    // Emitted last, after m_failures holds both paint and symbol failures.
    if (changed)
        emit ProblemsChanged();
}

void DesignerPageView::SetOutputDpi(double dpi) {
    if (dpi == m_outputDpi)
        return;
    m_outputDpi = dpi;
    update();
}

void DesignerPageView::SetExpressionText(
    std::function<std::optional<AnsiString>(const tmpl::TfrView&, const AnsiString&)> text) {
    m_expressionText = std::move(text);
    update();
}

// Each non-band object that yields a symbol placement is checked against its label, the printable
// area and all placements together. Exceptions from PlaceSymbol are swallowed here.
void DesignerPageView::CheckSymbols(const tmpl::PaintContext& paintContext) {
    // Checked where they will print: a PDF file (0) lays its symbols out on
    // the dots of a plain PDF.
    tmpl::PaintContext context = paintContext;
    // A resolution of 0 or less means a PDF file, checked at the plain PDF resolution with
    // plainPdf set.
    if (context.dotsPerInch <= 0) {
        context.dotsPerInch = tmpl::kPlainPdfDpi;
        context.plainPdf = true;
    }
    std::vector<const tmpl::TfrView*> views;
    std::vector<tmpl::SymbolPlacement> placements;
    for (const auto& object : m_page->Objects) {
        if (isBand(*object))
            continue;
        try {
            if (std::optional<tmpl::SymbolPlacement> placement = object->PlaceSymbol(context)) {
                views.push_back(object.get());
                placements.push_back(std::move(*placement));
            }
        } catch (const std::exception&) {
            // Told by the paint already.
        }
    }
    // The pointers are taken only after placements stops growing, because push_back could
    // reallocate and leave earlier pointers dangling.
    std::vector<const tmpl::SymbolPlacement*> others;
    others.reserve(placements.size());
    for (const tmpl::SymbolPlacement& p : placements)
        others.push_back(&p);
    const tmpl::PrintableArea area = tmpl::printers().Printable(m_page->Paper());
    // Printer values are multiplied by 0.36 (18/50), as in unitsOfTenths; a 50 offset becomes 18
    // units. If the printer reports no area, the whole paper is used.
    const QRectF printable = area.width > 0 && area.height > 0 ? QRectF(area.offsetLeft * 0.36, area.offsetTop * 0.36,
                                                                        area.width * 0.36, area.height * 0.36)
                                                               : QRectF(PaperUnits());
    for (size_t i = 0; i < views.size(); ++i) {
        const tmpl::TfrView& view = *views[i];
        output::PreflightFailure f;
        // Negative widths or heights give an empty frame instead of a flipped one.
        f.frame = QRect(view.Left, view.Top, std::max(0, view.Width), std::max(0, view.Height));
        // A false result means the symbol passed.
        if (!output::checkSymbol(placements[i], LabelUnits(view), printable, others, context.dotsPerInch, f))
            continue;
        // A refused text is told by the paint already.
        if (f.reason == output::PreflightFailure::Reason::Refused)
            continue;
        tmpl::PaintFailure failure;
        failure.name = core::toUnicode(view.Name);
        failure.className = QString::fromLatin1(view.ClassName());
        // The crossed-out frame also covers the symbol's clear area, which can reach past the
        // object.
        failure.frame = f.frame.united(placements[i].clearArea.toAlignedRect());
        failure.message = output::preflightFailureText(f);
        failure.wouldNotScan = true;
        m_failures.push_back(std::move(failure));
    }
}

// Each band is filled by type, outlined with a dashed line and captioned at its top right with
// type, name and FormatStr. Band types outside kBandTypeNames are shown by number.
void DesignerPageView::PaintBands(QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (const auto& v : m_page->Objects) {
        if (!isBand(*v))
            continue;
        const auto& band = static_cast<const tmpl::TfrBandView&>(*v);
        const QRectF r = WidgetRect(band);
        painter.fillRect(r, bandColor(band.BandType()));
        painter.setPen(QPen(QColor(150, 150, 170), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        const int type = band.BandType();
        QString caption = type >= 0 && type < static_cast<int>(tmpl::kBandTypeNames.size())
                              ? QString::fromUtf8(tmpl::kBandTypeNames[static_cast<size_t>(type)])
                              : QString::number(type);
        caption += QStringLiteral(": ") + core::toUnicode(band.Name);
        if (!band.FormatStr.empty())
            caption += QStringLiteral(" (") + core::toUnicode(band.FormatStr) + QLatin1Char(')');
        painter.setPen(QColor(90, 90, 120));
        painter.drawText(r.adjusted(3, 1, -3, -1), Qt::AlignRight | Qt::AlignTop, caption);
    }
}

// The handle points run clockwise from top-left in the numbering HandleAt uses. Handles are black
// only when exactly one object is selected and it may size; otherwise they are grey.
void DesignerPageView::PaintSelection(QPainter& painter) {
    const bool single = m_selection.size() == 1;
    for (const tmpl::TfrView* view : m_selection) {
        const QRectF r = WidgetRect(*view);
        painter.setPen(QPen(QColor(0, 0, 200), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        const QPointF points[8] = {
            r.topLeft(),     QPointF(r.center().x(), r.top()),    r.topRight(),   QPointF(r.right(), r.center().y()),
            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
        const bool sizable = single && !(view->Restrictions & restriction::kDontSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sizable ? QColor(0, 0, 0) : QColor(140, 140, 140));
        for (int i = 0; i < 8; ++i) {
            // A band shows only its bottom handle (5).
            if (isBand(*view) && i != 5)
                continue;
            painter.drawRect(QRectF(points[i] - QPointF(kHandle / 2.0, kHandle / 2.0), QSizeF(kHandle, kHandle)));
        }
    }
}

// Checked in order: insert mode, then a handle of the selection, then an object under the pointer,
// then empty paper. m_changeRecorded and m_start are reset so each press starts a new drag.
void DesignerPageView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !m_page)
        return;
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_changeRecorded = false;
    m_start.clear();
    if (m_insert) {
        m_drag = Drag::Insert;
        m_rubber = QRect(pos, pos);
        return;
    }
    m_handle = HandleAt(pos);
    if (m_handle >= 0) {
        m_drag = Drag::Resize;
        tmpl::TfrView* v = m_selection.front();
        m_start.push_back({v, QRect(v->Left, v->Top, v->Width, v->Height), isBand(*v)});
        return;
    }
    // Shift on empty paper keeps the selection, and the rubber band adds to it on release.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    tmpl::TfrView* hit = ObjectAt(pos);
    if (!hit) {
        if (!shift && !m_selection.empty()) {
            m_selection.clear();
            emit SelectionChanged();
        }
        m_drag = Drag::Rubber;
        m_rubber = QRect(pos, pos);
        update();
        return;
    }
    // Shift+click on a selected object removes it and starts no drag. On an unselected object it
    // adds it and drags the whole selection.
    if (shift) {
        if (IsSelected(hit)) {
            std::erase(m_selection, hit);
            emit SelectionChanged();
            update();
            m_drag = Drag::None;
            return;
        }
        m_selection.push_back(hit);
        emit SelectionChanged();
    } else if (!IsSelected(hit)) {
        m_selection = {hit};
        emit SelectionChanged();
    }
    m_drag = Drag::Move;
    // Kept only for a plain click; on release it narrows a multi-selection to this object if
    // nothing moved.
    m_pressHit = shift ? nullptr : hit;
    // Selected objects come first in m_start, so the lead used for snapping is the first selected
    // one.
    for (tmpl::TfrView* v : m_selection)
        m_start.push_back({v, QRect(v->Left, v->Top, v->Width, v->Height), isBand(*v)});
    // A moved band carries the objects that stand on it.
    for (tmpl::TfrView* v : m_selection) {
        if (!isBand(*v))
            continue;
        for (const auto& o : m_page->Objects) {
            if (isBand(*o) || IsSelected(o.get()))
                continue;
            // An unselected object rides along when its Top lies in [band Top, band Top + Height).
            // It is marked verticalOnly so it keeps its Left, and it is added only once even when
            // several selected bands cover it.
            if (o->Top >= v->Top && o->Top < v->Top + v->Height &&
                std::none_of(m_start.begin(), m_start.end(), [&](const Start& s) { return s.view == o.get(); }))
                m_start.push_back({o.get(), QRect(o->Left, o->Top, o->Width, o->Height), true});
        }
    }
    update();
}

void DesignerPageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit PointerMoved(ToUnits(pos));
    // With no drag, the cursor shows which handle is under the pointer, or a cross in insert mode.
    if (m_drag == Drag::None) {
        const int handle = HandleAt(pos);
        setCursor(m_insert                     ? Qt::CrossCursor
                  : handle == 0 || handle == 4 ? Qt::SizeFDiagCursor
                  : handle == 2 || handle == 6 ? Qt::SizeBDiagCursor
                  : handle == 1 || handle == 5 ? Qt::SizeVerCursor
                  : handle == 3 || handle == 7 ? Qt::SizeHorCursor
                                               : Qt::ArrowCursor);
        return;
    }
    if (m_drag == Drag::Rubber || m_drag == Drag::Insert) {
        m_rubber = QRect(m_pressPos, pos).normalized();
        update();
        return;
    }
    // Until the first change, movements under 3 pixels (Manhattan) are ignored. After that, any
    // movement applies, even back toward the start.
    if (!m_changeRecorded && (pos - m_pressPos).manhattanLength() < kDragStart)
        return;
    // The pixel offset becomes page units: 18 pixels at zoom 2 is 9 units.
    const QPointF delta = QPointF(pos - m_pressPos) / m_zoom;
    if (m_drag == Drag::Move) {
        if (m_start.empty())
            return;
        // The first object lands on the grid; the others keep their distance to it.
        const Start& lead = m_start.front();
        const int dx = Snap(lead.rect.left() + delta.x()) - lead.rect.left();
        const int dy = Snap(lead.rect.top() + delta.y()) - lead.rect.top();
        // If every dragged object is kDontMove, nothing changes and no AboutToChange is emitted.
        bool any = false;
        for (const Start& s : m_start)
            any = any || !(s.view->Restrictions & restriction::kDontMove);
        if (!any)
            return;
        EnsureChangeRecorded();
        for (const Start& s : m_start) {
            if (s.view->Restrictions & restriction::kDontMove)
                continue;
            if (!s.verticalOnly)
                s.view->Left = s.rect.left() + dx;
            s.view->Top = s.rect.top() + dy;
        }
    } else if (m_drag == Drag::Resize) {
        // Only the edges named by the handle move. min and max keep edges from crossing, so
        // dragging the right handle past the left edge gives width 0.
        const Start& s = m_start.front();
        int left = s.rect.left(), top = s.rect.top();
        int right = s.rect.left() + s.rect.width(), bottom = s.rect.top() + s.rect.height();
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            left = std::min(Snap(left + delta.x()), right);
        if (m_handle == 2 || m_handle == 3 || m_handle == 4)
            right = std::max(Snap(right + delta.x()), left);
        if (m_handle == 0 || m_handle == 1 || m_handle == 2)
            top = std::min(Snap(top + delta.y()), bottom);
        if (m_handle == 4 || m_handle == 5 || m_handle == 6)
            bottom = std::max(Snap(bottom + delta.y()), top);
        EnsureChangeRecorded();
        s.view->Left = left;
        s.view->Top = top;
        s.view->Width = right - left;
        s.view->Height = bottom - top;
    }
    update();
}

void DesignerPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // m_drag is cleared first so a repaint triggered below draws no rubber rectangle.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Rubber) {
        const QRect r = m_rubber;
        update();
        // A rubber band under 3 pixels each way is a click on empty paper; the press has already
        // cleared the selection, unless Shift was held.
        if (r.width() < kDragStart && r.height() < kDragStart)
            return;
        // Matched in widget pixels against each non-band object's frame; objects already selected
        // are not added twice.
        for (const auto& v : m_page->Objects)
            if (!isBand(*v) && WidgetRect(*v).intersects(r) && !IsSelected(v.get()))
                m_selection.push_back(v.get());
        emit SelectionChanged();
    } else if (drag == Drag::Insert) {
        const QRect r = m_rubber;
        update();
        const QPointF a = ToUnits(r.topLeft());
        // A click asks for a zero-size rectangle at the snapped point. A drag gives snapped
        // corners, at least 1 unit each way.
        if (r.width() < kDragStart && r.height() < kDragStart) {
            emit InsertRequested(QRect(QPoint(Snap(a.x()), Snap(a.y())), QSize(0, 0)));
        } else {
            const QPointF b = ToUnits(r.bottomRight());
            const int left = Snap(a.x()), top = Snap(a.y());
            emit InsertRequested(QRect(left, top, std::max(1, Snap(b.x()) - left), std::max(1, Snap(b.y()) - top)));
        }
    } else if ((drag == Drag::Move || drag == Drag::Resize) && m_changeRecorded) {
        UpdateSize();
        update();
        emit Changed();
    } else if (drag == Drag::Move && m_pressHit && m_selection.size() > 1) {
        // A click that moved nothing picks one object out of the selection.
        m_selection = {m_pressHit};
        update();
        emit SelectionChanged();
    }
    // Drag state is cleared on every left release.
    m_pressHit = nullptr;
    m_changeRecorded = false;
    m_start.clear();
}

void DesignerPageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Ignored in insert mode, where clicks ask for new objects.
    if (event->button() != Qt::LeftButton || m_insert)
        return;
    if (tmpl::TfrView* hit = ObjectAt(event->position().toPoint())) {
        if (!IsSelected(hit) || m_selection.size() != 1) {
            m_selection = {hit};
            emit SelectionChanged();
            update();
        }
        emit ObjectActivated(hit);
    }
}

// Each call emits its own AboutToChange, so every key press is a separate undo point. Bands move
// only vertically.
bool DesignerPageView::MoveSelection(int dx, int dy) {
    std::vector<tmpl::TfrView*> movable;
    for (tmpl::TfrView* v : m_selection)
        if (!(v->Restrictions & restriction::kDontMove))
            movable.push_back(v);
    if (movable.empty() || (dx == 0 && dy == 0))
        return false;
    emit AboutToChange();
    for (tmpl::TfrView* v : movable) {
        if (!isBand(*v))
            v->Left += dx;
        v->Top += dy;
    }
    update();
    emit Changed();
    return true;
}

// Sizes are floored at 0; bands change only height.
bool DesignerPageView::ResizeSelection(int dw, int dh) {
    std::vector<tmpl::TfrView*> sizable;
    for (tmpl::TfrView* v : m_selection)
        if (!(v->Restrictions & restriction::kDontSize))
            sizable.push_back(v);
    if (sizable.empty() || (dw == 0 && dh == 0))
        return false;
    emit AboutToChange();
    for (tmpl::TfrView* v : sizable) {
        if (!isBand(*v))
            v->Width = std::max(0, v->Width + dw);
        v->Height = std::max(0, v->Height + dh);
    }
    update();
    emit Changed();
    return true;
}

void DesignerPageView::keyPressEvent(QKeyEvent* event) {
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    // Escape first leaves insert mode; only when insert mode is already off does it clear the
    // selection.
    case Qt::Key_Escape:
        if (m_insert) {
            SetInsertMode(false);
        } else if (!m_selection.empty()) {
            m_selection.clear();
            update();
            emit SelectionChanged();
        }
        return;
    default: QWidget::keyPressEvent(event); return;
    }
    // Ctrl: a whole grid step at a time.
    if (event->modifiers() & Qt::ControlModifier) {
        // With the default step of 9, Ctrl+Right moves by 9 units.
        dx *= m_gridStep;
        dy *= m_gridStep;
    }
    // Shift turns the step into a resize, so Shift+Left narrows by one unit.
    if (event->modifiers() & Qt::ShiftModifier)
        ResizeSelection(dx, dy);
    else
        MoveSelection(dx, dy);
}

void DesignerPageView::contextMenuEvent(QContextMenuEvent* event) {
    // Right-clicking an unselected object selects it alone; a selected one keeps the whole
    // selection for the menu.
    if (tmpl::TfrView* hit = ObjectAt(event->pos()); hit && !IsSelected(hit)) {
        m_selection = {hit};
        update();
        emit SelectionChanged();
    }
    emit ContextMenuRequested(event->globalPos());
}

bool DesignerPageView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Failure frames are in page units, so the tooltip point is converted before testing.
        const QPointF u = ToUnits(help->pos());
        for (const tmpl::PaintFailure& f : m_failures)
            if (QRectF(f.frame).contains(u)) {
                QToolTip::showText(help->globalPos(), f.name + QStringLiteral(": ") + f.message, this);
                return true;
            }
        if (tmpl::TfrView* hit = ObjectAt(help->pos())) {
            QToolTip::showText(help->globalPos(), core::toUnicode(hit->Name), this);
            return true;
        }
        // The event counts as handled even when no tooltip applies.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace mirel::designer
