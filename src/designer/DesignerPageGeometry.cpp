// The designer page view's geometry: the paper, margins and columns in page
// units, widget pixels and page units, hit tests and snapping to the grid.

#include "designer/DesignerPageView.h"

#include "designer/DesignerPageGeometry.h"
#include "template/BuiltinViews.h"
#include "template/PrinterLayer.h"

#include <algorithm>
#include <cmath>

namespace mirel::designer {

// Without a page, a 2100 by 2970 sheet in tenths is assumed; the sizes are converted by
// unitsOfTenths.
QRect DesignerPageView::PaperUnits() const {
    if (!m_page)
        return QRect(0, 0, unitsOfTenths(2100), unitsOfTenths(2970));
    return QRect(0, 0, unitsOfTenths(m_page->PaperWidth), unitsOfTenths(m_page->PaperHeight));
}

// A margin is the stored one when UseMargins is on and the margin is nonzero; otherwise it is the
// printer's unprintable edge for this paper, at least 0. Right and bottom edges are inclusive,
// hence the -1: paper 100 wide with margins of 10 and 10 gives left 10, right 89 and width 80.
QRect DesignerPageView::MarginUnits() const {
    const QRect paper = PaperUnits();
    if (!m_page)
        return paper;
    const tmpl::PrintableArea printable = tmpl::printers().Printable(m_page->Paper());
    const bool margins = m_page->UseMargins;
    const auto margin = [&](std::int32_t stored, std::int64_t offsetTenths) {
        return margins && stored != 0 ? stored : std::max<std::int32_t>(0, unitsOfTenths(offsetTenths));
    };
    const int left = margin(m_page->LeftMargin, printable.offsetLeft);
    const int top = margin(m_page->TopMargin, printable.offsetTop);
    const int right =
        margin(m_page->RightMargin, std::int64_t(m_page->PaperWidth) - printable.offsetLeft - printable.width);
    const int bottom =
        margin(m_page->BottomMargin, std::int64_t(m_page->PaperHeight) - printable.offsetTop - printable.height);
    return QRect(QPoint(left, top), QPoint(paper.width() - right - 1, paper.height() - bottom - 1));
}

// The margin width less the gaps between columns, shared equally: width 700, 3 columns and gap 20
// give (700 - 40) / 3 = 220. Columns below 1 count as one, and the result is at least 1.
int DesignerPageView::ColumnWidthUnits() const {
    const QRect area = MarginUnits();
    if (!m_page)
        return area.width();
    const int columns = std::max(1, m_page->Columns);
    return std::max(1, (area.width() - (columns - 1) * m_page->ColumnGap) / columns);
}

// A band spans one column width from the left margin, whatever its own Left and Width. Other
// objects are normalized, so a negative width or height still gives a positive box.
QRect DesignerPageView::ObjectUnits(const tmpl::TfrView& view) const {
    if (isBand(view))
        return QRect(MarginUnits().left(), view.Top, ColumnWidthUnits(), std::max(0, view.Height));
    return QRect(view.Left, view.Top, view.Width, view.Height).normalized();
}

// ToUnits and ToWidget are inverses: widget = units × zoom + kBorder on each axis.
QPointF DesignerPageView::ToUnits(QPointF widget) const { return (widget - QPointF(kBorder, kBorder)) / m_zoom; }

QPointF DesignerPageView::ToWidget(QPointF units) const { return units * m_zoom + QPointF(kBorder, kBorder); }

QRectF DesignerPageView::WidgetRect(const tmpl::TfrView& view) const {
    const QRect u = ObjectUnits(view);
    return QRectF(ToWidget(u.topLeft()), QSizeF(u.width() * m_zoom, u.height() * m_zoom));
}

// Two passes find an object lying on a band before the band itself.
tmpl::TfrView* DesignerPageView::ObjectAt(QPoint widget) const {
    if (!m_page)
        return nullptr;
    // Objects first, topmost (last drawn) first; then the bands.
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = m_page->Objects.rbegin(); it != m_page->Objects.rend(); ++it) {
            tmpl::TfrView& view = **it;
            if (isBand(view) != (pass == 1))
                continue;
            // Lines and other thin objects are hit a few pixels around.
            if (WidgetRect(view).adjusted(-3, -3, 3, 3).contains(widget))
                return &view;
        }
    return nullptr;
}

// Handles are numbered clockwise 0 to 7 from the top-left corner. They exist only for a single
// selected object that may be resized.
int DesignerPageView::HandleAt(QPoint widget) const {
    if (m_selection.size() != 1)
        return -1;
    const tmpl::TfrView& view = *m_selection.front();
    if (view.Restrictions & restriction::kDontSize)
        return -1;
    const QRectF r = WidgetRect(view);
    const QPointF points[8] = {
        r.topLeft(),     QPointF(r.center().x(), r.top()),    r.topRight(),   QPointF(r.right(), r.center().y()),
        r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
    for (int i = 0; i < 8; ++i) {
        if (isBand(view) && i != 5)
            continue; // a band only grows and shrinks at its bottom
        // A hit is a square of kHandle pixels on each side of the handle point.
        if (std::abs(widget.x() - points[i].x()) <= kHandle && std::abs(widget.y() - points[i].y()) <= kHandle)
            return i;
    }
    return -1;
}

// With snap on, rounds to the nearest grid multiple: step 8 and 13.6 give round(1.7) = 2, so 16.
int DesignerPageView::Snap(double units) const {
    if (!m_snap)
        return static_cast<int>(std::lround(units));
    return static_cast<int>(std::lround(units / m_gridStep)) * m_gridStep;
}

// The label cell is the master-data band whose vertical span holds the view's top. Its width is
// the band's column width when it has several columns, otherwise the wider of its own width and
// the page column. No such band gives an empty rectangle.
QRectF DesignerPageView::LabelUnits(const tmpl::TfrView& view) const {
    if (!m_page)
        return {};
    for (const auto& object : m_page->Objects) {
        if (!isBand(*object))
            continue;
        const auto* band = dynamic_cast<const tmpl::TfrBandView*>(object.get());
        if (!band || band->BandType() != tmpl::btMasterData || view.Top < band->Top ||
            view.Top >= band->Top + band->Height)
            continue;
        const int width =
            band->Columns > 1 && band->ColumnWidth > 0 ? band->ColumnWidth : std::max(band->Width, ColumnWidthUnits());
        return QRectF(band->Left, band->Top, width, band->Height);
    }
    return {};
}

} // namespace mirel::designer
