/*
 * Lays out a corner square, the two rulers and a scroll area holding the page view in a 2×2 grid.
 * It keeps the rulers aligned with the paper by recomputing their scale whenever the scroll bars
 * move or change range, or the view's geometry changes. Pointer moves in the view are forwarded to
 * both rulers in units.
 */
#include "designer/DesignerWorkspace.h"

#include "designer/DesignerPageView.h"
#include "designer/DesignerRuler.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace mirel::designer {

DesignerWorkspace::DesignerWorkspace(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* corner = new QWidget(this);
    corner->setFixedSize(DesignerRuler::kThickness, DesignerRuler::kThickness);
    m_top = new DesignerRuler(Qt::Horizontal, this);
    m_top->setObjectName(QStringLiteral("HorizontalRuler"));
    m_left = new DesignerRuler(Qt::Vertical, this);
    m_left->setObjectName(QStringLiteral("VerticalRuler"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageScroller"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new DesignerPageView;
    m_scroll->setWidget(m_view);
    // The view keeps its own size, so a page larger than the viewport scrolls instead of being
    // squeezed.
    m_scroll->setWidgetResizable(false);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(m_top, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_scroll, 1, 1);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWorkspace::UpdateRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWorkspace::UpdateRulers);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &DesignerWorkspace::UpdateRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &DesignerWorkspace::UpdateRulers);
    connect(m_view, &DesignerPageView::GeometryChanged, this, &DesignerWorkspace::UpdateRulers);
    connect(m_view, &DesignerPageView::PointerMoved, this, [this](QPointF u) {
        m_top->SetPointer(u.x());
        m_left->SetPointer(u.y());
    });
    // An initial call sets the rulers before any signal has fired.
    UpdateRulers();
}

void DesignerWorkspace::UpdateRulers() {
    // Where the paper's corner lies in the scroll area's viewport.
    const QPoint corner =
        m_view->mapTo(m_scroll->viewport(), QPoint(DesignerPageView::kBorder, DesignerPageView::kBorder));
    const QRect paper = m_view->PaperUnits();
    // The rulers sit beside the viewport, so their pixels line up with it.
    m_top->SetScale(corner.x() + m_scroll->viewport()->x(), m_view->Zoom(), paper.width());
    m_left->SetScale(corner.y() + m_scroll->viewport()->y(), m_view->Zoom(), paper.height());
}

} // namespace mirel::designer
