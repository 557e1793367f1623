/*
 * Shows the prepared pages as one column in a scroll area, each page centred and kGap pixels from
 * the next. Relayout turns the zoom and each page's paper into m_sizes and m_tops, which
 * paintEvent, PageAtY and the scroll bars all read. Any change of zoom or pages must therefore run
 * Relayout before positions are used. paintEvent draws the pages in sight from a small
 * most-recently-used cache of images, or straight into the view when an image would be too large.
 * The zoom is either free or fitted to the current page's width or whole page, and fitted zooms
 * follow resizes and page changes.
 */
#include "preview/PreviewPageView.h"

#include "template/PagePainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace mirel::preview {

namespace {

// Page images kept for repainting while scrolling: a few screens of labels.
constexpr size_t kCachedPages = 12;
// At most 160 MiB of cached images, apart from the newest one.
constexpr qint64 kCacheBytes = 160ll << 20;
// A page larger than this (a big sheet at a high zoom) is painted straight
// into the view, clipped to what is in sight, instead of into an image.
constexpr qint64 kLargestImageBytes = 48ll << 20;

const QColor kBackground(0x80, 0x84, 0x88);
const QColor kFrame(0x3c, 0x3c, 0x3c);
const QColor kMatchFill(255, 214, 0, 90);
const QColor kMatchFrame(232, 118, 0);

// Where an object frame in page units lies on a page painted at `dpi` with
// its paper corner at `origin`.
QRectF deviceRect(const QRect& frame, QPoint origin, double dpi) {
    // Page units become pixels through preparedPaintContext's scales at this dpi.
    tmpl::PageDevice device;
    device.dpiX = device.dpiY = dpi;
    const tmpl::PaintContext context = tmpl::preparedPaintContext(device);
    return {origin.x() + frame.x() * context.scaleX, origin.y() + frame.y() * context.scaleY,
            frame.width() * context.scaleX, frame.height() * context.scaleY};
}

// An object that could not be painted: its place crossed out in red.
void paintFailure(QPainter& painter, const QRectF& place) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(211, 47, 47, 40));
    QPen pen(QColor(211, 47, 47), 1.5, Qt::DashLine);
    painter.setPen(pen);
    painter.drawRect(place);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    painter.drawLine(place.topLeft(), place.bottomRight());
    painter.drawLine(place.topRight(), place.bottomLeft());
    painter.restore();
}

void paintShadow(QPainter& painter, const QRect& paper) {
    // A soft shadow to the lower right: three layers, darker near the paper.
    static constexpr int kAlpha[] = {60, 36, 18};
    for (int i = 0; i < 3; ++i)
        painter.fillRect(paper.translated(2 + i, 2 + i), QColor(0, 0, 0, kAlpha[i]));
}

} // namespace

PreviewPageView::PreviewPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PreviewPages"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // A vertical bar that stays keeps the page width steady for the fitting
    // zooms (a bar coming and going would change it).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport with the background first, so Qt need not clear it
    // before painting.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::OpenHandCursor);
}

const std::vector<double>& PreviewPageView::ZoomSteps() {
    static const std::vector<double> steps = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
    return steps;
}

// Falls back to 96 dpi when the widget reports none.
double PreviewPageView::ScreenDpi() const { return logicalDpiX() > 0 ? logicalDpiX() : 96.0; }

// Rounded to whole pixels and never smaller than 1×1. This keeps ApplyZoom's division by a page's
// width and height away from zero.
QSize PreviewPageView::PaperPixels(const tmpl::TfrPreparedPage& page, double dpi) {
    const QSizeF size = tmpl::pagePixelSize(page, dpi, dpi);
    return {std::max(1, static_cast<int>(std::lround(size.width()))),
            std::max(1, static_cast<int>(std::lround(size.height())))};
}

// The cached images were painted for the old output dpi, so they are dropped. An unchanged dpi
// keeps them.
void PreviewPageView::SetOutputDpi(double dpi) {
    if (dpi == m_outputDpi)
        return;
    m_outputDpi = dpi;
    m_cache.clear();
    viewport()->update();
}

void PreviewPageView::Repaint() {
    m_cache.clear();
    viewport()->update();
}

// Replaces all failures with the symbols that would not scan, grouped by page. Failures found
// while painting are forgotten along with m_paintFailuresKept. Clearing the cache repaints every
// page, so each page reports its paint failures again on top of these.
void PreviewPageView::SetUnscannable(std::vector<tmpl::PaintFailure> failures) {
    m_unscannable.clear();
    for (tmpl::PaintFailure& f : failures)
        m_unscannable[f.page].push_back(std::move(f));
    m_failures = m_unscannable;
    m_paintFailuresKept.clear();
    // The pages leave those symbols blank now: paint them again.
    m_cache.clear();
    viewport()->update();
}

// `pages` may be null, which empties the view. Everything known about the previous pages is
// dropped: images, failures, the match and the layout. A fitted zoom is worked out for the first
// page before the layout. Both signals are sent even when their values did not change.
void PreviewPageView::SetPages(const tmpl::PreparedPageSource* pages) {
    m_pages = pages;
    m_cache.clear();
    m_failures.clear();
    m_unscannable.clear();
    m_paintFailuresKept.clear();
    m_paintedPages = 0;
    m_match = TextMatch();
    const int count = pages ? pages->PageCount() : 0;
    m_sizes.assign(static_cast<size_t>(count), QSize());
    m_tops.assign(static_cast<size_t>(count), 0);
    m_current = count > 0 ? 0 : -1;
    if (m_mode != ZoomMode::Free && count > 0)
        m_zoom = FitZoom(m_mode);
    Relayout();
    ScrollTo(0, 0);
    emit CurrentPageChanged(m_current);
    emit ZoomChanged(m_zoom);
    viewport()->update();
}

void PreviewPageView::Relayout() {
    m_maxWidth = 0;
    // A million pages are laid out at every zoom: the screen is asked once,
    // and a page of the paper before takes its size.
    const double dpi = ScreenDpi() * m_zoom;
    tmpl::TfrPreparedPage previous;
    QSize size;
    // Scroll positions are ints: pages past that much paper all lie at its end.
    std::int64_t y = kGap;
    // Example: once y passes INT_MAX, every later page gets INT_MAX as its top, while y itself
    // keeps counting in 64 bits.
    const auto top = [&y] { return static_cast<int>(std::min<std::int64_t>(y, INT_MAX)); };
    for (int i = 0; i < PageCount(); ++i) {
        const tmpl::TfrPreparedPage page = m_pages->PageHeader(i);
        // The paper size is computed again only when paper or orientation differs from the page
        // before. A run of equal pages reuses `size`.
        if (i == 0 || page.PaperWidth != previous.PaperWidth || page.PaperHeight != previous.PaperHeight ||
            page.Orientation != previous.Orientation)
            size = PaperPixels(page, dpi);
        previous = page;
        m_sizes[static_cast<size_t>(i)] = size;
        m_tops[static_cast<size_t>(i)] = top();
        y += size.height() + kGap;
        m_maxWidth = std::max(m_maxWidth, size.width());
    }
    // The content ends after the gap below the last page; with no pages its height is 0.
    m_contentHeight = PageCount() > 0 ? top() : 0;
    UpdateScrollBars();
}

int PreviewPageView::ContentWidth() const { return m_maxWidth + 2 * kGap; }

void PreviewPageView::UpdateScrollBars() {
    const QSize view = viewport()->size();
    // Each range is the content size less the view size, never negative, so content smaller than
    // the view does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, ContentWidth() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

int PreviewPageView::PageLeft(int index) const {
    // Pages are centred in the content, and the content in a wider view.
    const int width = std::max(ContentWidth(), viewport()->width());
    // Example: with content 800 wide in a view 1000 wide, a page 600 wide starts at (1000 - 600) /
    // 2 = 200.
    return (width - m_sizes[static_cast<size_t>(index)].width()) / 2;
}

QRect PreviewPageView::PageRect(int index) const {
    if (index < 0 || index >= PageCount())
        return {};
    return {QPoint(PageLeft(index), m_tops[static_cast<size_t>(index)]), m_sizes[static_cast<size_t>(index)]};
}

int PreviewPageView::PageAtY(int y) const {
    // The first page whose bottom lies below y; the gap above a page belongs to it.
    int low = 0, high = PageCount() - 1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (m_tops[static_cast<size_t>(mid)] + m_sizes[static_cast<size_t>(mid)].height() > y)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void PreviewPageView::ScrollTo(int x, int y) {
    // m_scrolling tells scrollContentsBy that the move came from code, so it does not pick the
    // current page from the position. setValue clamps to the bars' ranges.
    m_scrolling = true;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    m_scrolling = false;
}

void PreviewPageView::SetCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    emit CurrentPageChanged(index);
}

void PreviewPageView::GoToPage(int index) {
    if (PageCount() == 0)
        return;
    // An out-of-range index goes to the first or last page.
    index = std::clamp(index, 0, PageCount() - 1);
    SetCurrent(index);
    if (m_mode != ZoomMode::Free) {
        // Pages of another paper size fit the view on their own.
        const double fit = FitZoom(m_mode);
        if (std::abs(fit - m_zoom) > 1e-9) {
            m_zoom = fit;
            Relayout();
            emit ZoomChanged(m_zoom);
        }
    }
    // The page's top lands kGap below the view's top edge, showing the gap above it.
    ScrollTo(horizontalScrollBar()->value(), m_tops[static_cast<size_t>(index)] - kGap);
    viewport()->update();
}

double PreviewPageView::FitZoom(ZoomMode mode) const {
    if (PageCount() == 0 || mode == ZoomMode::Free)
        return m_zoom;
    // The fit is taken from the current page's paper at zoom 1, so pages of different papers fit
    // differently. Page width mode uses `across`; whole page uses the smaller of `across` and
    // `down`.
    const int index = std::clamp(m_current, 0, PageCount() - 1);
    const QSizeF atOne = tmpl::pagePixelSize(m_pages->PageHeader(index), ScreenDpi(), ScreenDpi());
    // Half a pixel less than the room, so the rounded page size never exceeds it.
    const double across = (viewport()->width() - 2.0 * kGap - 0.5) / atOne.width();
    const double down = (viewport()->height() - 2.0 * kGap - 0.5) / atOne.height();
    const double zoom = mode == ZoomMode::PageWidth ? across : std::min(across, down);
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

QPoint PreviewPageView::ZoomAnchor() const {
    // The middle of what is in sight of the current page, so that page stays
    // in sight; the middle of the view when it is not.
    const QRect page = PageRect(m_current).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect seen = page & viewport()->rect();
    return seen.isEmpty() ? viewport()->rect().center() : seen.center();
}

void PreviewPageView::SetZoom(double zoom) {
    // Any explicit zoom leaves the fitted modes, so later resizes keep it.
    m_mode = ZoomMode::Free;
    ApplyZoom(std::clamp(zoom, kMinZoom, kMaxZoom), ZoomAnchor());
}

void PreviewPageView::SetZoomMode(ZoomMode mode) {
    m_mode = mode;
    if (mode == ZoomMode::Free) {
        // Switching to free mode keeps the present zoom and only emits ZoomChanged with it.
        emit ZoomChanged(m_zoom);
        return;
    }
    ApplyZoom(FitZoom(mode), ZoomAnchor());
    // A fitted page is shown whole from its top.
    if (PageCount() > 0)
        ScrollTo(horizontalScrollBar()->value(), m_tops[static_cast<size_t>(m_current)] - kGap);
}

void PreviewPageView::ZoomIn() {
    // Example: at 1.1 the first step above is 1.25, and at 8.0 no step is larger, so kMaxZoom is
    // used. The 1e-6 margin stops a zoom that already sits on a step from choosing that same step.
    for (double step : ZoomSteps())
        if (step > m_zoom + 1e-6)
            return SetZoom(step);
    SetZoom(kMaxZoom);
}

void PreviewPageView::ZoomOut() {
    // The same walk runs from the largest step down: at 1.1 it picks 1.0, and below 0.1 it falls
    // back to kMinZoom.
    const auto& steps = ZoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < m_zoom - 1e-6)
            return SetZoom(*it);
    SetZoom(kMinZoom);
}

void PreviewPageView::ApplyZoom(double zoom, QPoint anchor) {
    if (PageCount() == 0) {
        m_zoom = zoom;
        emit ZoomChanged(m_zoom);
        return;
    }
    // The point under the anchor, as a fraction of the page it lies on.
    const QPoint content(anchor.x() + horizontalScrollBar()->value(), anchor.y() + verticalScrollBar()->value());
    const int page = PageAtY(content.y());
    const QRect before = PageRect(page);
    const double fx = (content.x() - before.left()) / double(before.width());
    const double fy = (content.y() - before.top()) / double(before.height());

    const bool changed = std::abs(zoom - m_zoom) > 1e-9;
    m_zoom = zoom;
    Relayout();
    const QRect after = PageRect(page);
    ScrollTo(static_cast<int>(std::lround(after.left() + fx * after.width())) - anchor.x(),
             static_cast<int>(std::lround(after.top() + fy * after.height())) - anchor.y());
    // Cached images are also keyed by zoom, so an unchanged zoom keeps them.
    if (changed)
        m_cache.clear();
    emit ZoomChanged(m_zoom);
    viewport()->update();
}

void PreviewPageView::ShowMatch(const TextMatch& match) {
    // An invalid match or a page beyond the document is ignored, and the previous match stays.
    if (!match.valid() || match.page >= PageCount())
        return;
    m_match = match;
    SetCurrent(match.page);
    const QRect paper = PageRect(match.page);
    const QRect object = deviceRect(match.frame, paper.topLeft(), ScreenDpi() * m_zoom).toAlignedRect();
    const QRect found = object.adjusted(-kGap, -kGap, kGap, kGap);
    const QRect visible(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    // `found` is the object padded by kGap. The view scrolls only when that box is not wholly in
    // sight, and horizontally only when it sticks out on the left or right.
    if (!visible.contains(found)) {
        // Bring the object to the middle of the view (its page's top when the
        // whole page fits).
        int y = found.center().y() - viewport()->height() / 2;
        if (paper.height() + 2 * kGap <= viewport()->height())
            y = paper.top() - kGap;
        int x = horizontalScrollBar()->value();
        if (found.left() < visible.left() || found.right() > visible.right())
            x = found.center().x() - viewport()->width() / 2;
        ScrollTo(x, y);
    }
    viewport()->update();
}

void PreviewPageView::ClearMatch() {
    m_match = TextMatch();
    viewport()->update();
}

const QImage* PreviewPageView::PageImage(int index, QSize size) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        // A hit is moved to the front, so the list runs from most to least recently used.
        if (it->page == index && it->size == size && it->zoom == m_zoom) {
            m_cache.splice(m_cache.begin(), m_cache, it);
            return &m_cache.front().image;
        }
    }
    const double ratio = devicePixelRatioF();
    // Pixels are scaled by the device pixel ratio, and the image is tagged with that ratio. It is
    // therefore drawn at its logical size yet stays sharp on high-density screens.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    // At 4 bytes a pixel, 4000 × 3000 is 48,000,000 bytes, under the limit of 50,331,648. A larger
    // page gets no image, and the caller paints it directly.
    if (qint64(pixels.width()) * pixels.height() * 4 > kLargestImageBytes)
        return nullptr;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintPage(painter, index, QPoint(0, 0), ScreenDpi() * m_zoom * ratio);
    }
    image.setDevicePixelRatio(ratio);

    m_cache.push_front({index, size, m_zoom, std::move(image)});
    qint64 bytes = 0;
    size_t kept = 0;
    // Eviction walks from newest to oldest. An image stays while fewer than kCachedPages are kept
    // and the running byte total is within kCacheBytes.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        bytes += it->image.sizeInBytes();
        // The newest image always stays, however large.
        if (kept > 0 && (kept >= kCachedPages || bytes > kCacheBytes)) {
            it = m_cache.erase(it);
        } else {
            ++kept;
            ++it;
        }
    }
    return &m_cache.front().image;
}

void PreviewPageView::PaintPage(QPainter& painter, int index, QPoint origin, double dpi) {
    // Every paint of a page gathers the objects that failed on it.
    std::vector<tmpl::PaintFailure> failures;
    tmpl::PageDevice device;
    device.dpiX = device.dpiY = dpi;
    device.origin = origin;
    device.outputDpi = m_outputDpi;
    try {
        tmpl::paintPreparedPage(painter, m_pages->Page(index), device, &failures);
    } catch (const tmpl::PreparedPageError& e) {
        // The page could not be read back from its spool file: shown empty,
        // and the status line says why.
        // Page units, 18 per 5 mm: 91.44 an inch.
        const QSizeF paper = tmpl::pagePixelSize(m_pages->PageHeader(index), 91.44, 91.44);
        tmpl::PaintFailure failure;
        failure.page = index;
        failure.name = QStringLiteral("此页");
        failure.frame = QRect(QPoint(0, 0), paper.toSize());
        failure.message = QString::fromUtf8(e.what());
        failures.push_back(failure);
    }
    ++m_paintedPages;
    // What a page could not show is the same at every zoom: kept once found,
    // after the symbols that would not scan.
    if (failures.empty() || !m_paintFailuresKept.insert(index).second)
        return;
    // Only a page's first painting since the last reset records its failures, because insert fails
    // for a page already kept. FailuresFound is therefore emitted once per page.
    for (tmpl::PaintFailure& f : failures) {
        f.page = index;
        m_failures[index].push_back(std::move(f));
    }
    emit FailuresFound(index);
}

void PreviewPageView::PaintPageDirect(QPainter& painter, int index, const QRect& target) {
    painter.save();
    // Clipping to the visible part keeps a huge page from painting what is out of sight.
    painter.setClipRect(target & viewport()->rect());
    painter.fillRect(target, Qt::white);
    PaintPage(painter, index, target.topLeft(), ScreenDpi() * m_zoom);
    painter.restore();
}

const std::vector<tmpl::PaintFailure>* PreviewPageView::Failures(int index) const {
    // Returns nullptr when the page has no failures.
    const auto it = m_failures.find(index);
    return it == m_failures.end() ? nullptr : &it->second;
}

void PreviewPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    if (PageCount() == 0)
        return;
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int bottom = dy + viewport()->height();
    // Runs from the page under the view's top edge to the last page that starts above its bottom
    // edge.
    for (int i = PageAtY(dy); i < PageCount() && m_tops[static_cast<size_t>(i)] < bottom; ++i) {
        const QRect paper = PageRect(i).translated(-dx, -dy);
        paintShadow(painter, paper);
        if (const QImage* image = PageImage(i, paper.size()))
            painter.drawImage(paper.topLeft(), *image);
        else
            PaintPageDirect(painter, i, paper);
        painter.setPen(kFrame);
        painter.setBrush(Qt::NoBrush);
        // The frame is drawn just around the paper, after the page so it is not painted over.
        painter.drawRect(paper.adjusted(-1, -1, 0, 0));

        const double dpi = ScreenDpi() * m_zoom;
        if (const auto* failures = Failures(i))
            for (const tmpl::PaintFailure& failure : *failures)
                paintFailure(painter, deviceRect(failure.frame, paper.topLeft(), dpi));
        if (m_match.valid() && m_match.page == i) {
            // The highlight extends 2 pixels beyond the object on every side.
            const QRectF found = deviceRect(m_match.frame, paper.topLeft(), dpi).adjusted(-2, -2, 2, 2);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(kMatchFill);
            painter.setPen(QPen(kMatchFrame, 2));
            painter.drawRoundedRect(found, 2, 2);
            painter.restore();
        }
    }
}

bool PreviewPageView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // Over an object that could not be painted: what went wrong.
    const auto* help = static_cast<QHelpEvent*>(event);
    // Content coordinates, the same space PageRect uses.
    const QPoint content = help->pos() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (PageCount() > 0) {
        const int page = PageAtY(content.y());
        if (const auto* failures = Failures(page)) {
            const QPoint origin = PageRect(page).topLeft();
            for (const tmpl::PaintFailure& failure : *failures) {
                if (deviceRect(failure.frame, origin, ScreenDpi() * m_zoom).contains(content)) {
                    QToolTip::showText(help->globalPos(), FailureText(failure), viewport());
                    return true;
                }
            }
        }
    }
    QToolTip::hideText();
    // With no failure under the pointer, any open tip is hidden and the event is still reported as
    // handled.
    event->ignore();
    return true;
}

QString PreviewPageView::FailureText(const tmpl::PaintFailure& failure) {
    // The name falls back to the class name, then to the object's ordinal, so object 4 becomes "第
    // 5 个对象".
    QString name = failure.name.isEmpty() ? failure.className : failure.name;
    if (name.isEmpty()) // an object the page stream could not give
        name = QStringLiteral("第 %1 个对象").arg(failure.object + 1);
    return failure.wouldNotScan ? QStringLiteral("%1 无法扫描：%2").arg(name, failure.message)
                                : QStringLiteral("%1 无法显示：%2").arg(name, failure.message);
}

void PreviewPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (PageCount() == 0)
        return;
    // A fitted zoom follows the view's size. When it changes, ApplyZoom also redoes the layout and
    // scroll bars, and whole-page mode scrolls back to the current page's top. Otherwise only the
    // scroll ranges need updating.
    if (m_mode != ZoomMode::Free) {
        const double fit = FitZoom(m_mode);
        if (std::abs(fit - m_zoom) > 1e-9) {
            ApplyZoom(fit, QPoint(0, 0));
            if (m_mode == ZoomMode::WholePage)
                ScrollTo(horizontalScrollBar()->value(), m_tops[static_cast<size_t>(m_current)] - kGap);
            return;
        }
    }
    UpdateScrollBars();
}

void PreviewPageView::scrollContentsBy(int, int) {
    // The whole viewport repaints instead of being scrolled, because paintEvent draws everything
    // from the bar positions.
    viewport()->update();
    // A move made through ScrollTo keeps the current page its caller chose.
    if (m_scrolling || PageCount() == 0)
        return;
    // The operator scrolled: the current page is the one at the top of the view.
    SetCurrent(PageAtY(verticalScrollBar()->value() + kGap / 2));
}

void PreviewPageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120 in angleDelta, and each notch multiplies the zoom by 1.15. Two notches
        // take 100% to about 132%, kept around the point under the mouse.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0) {
            m_mode = ZoomMode::Free;
            ApplyZoom(std::clamp(m_zoom * std::pow(1.15, notches), kMinZoom, kMaxZoom), event->position().toPoint());
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PreviewPageView::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown: NextPage(); break;
    case Qt::Key_PageUp: PreviousPage(); break;
    case Qt::Key_Home: FirstPage(); break;
    case Qt::Key_End: LastPage(); break;
    // With Control held, both Plus and Equal zoom in, so Ctrl+= works without Shift.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (!control)
            return QAbstractScrollArea::keyPressEvent(event);
        ZoomIn();
        break;
    case Qt::Key_Minus:
        if (!control)
            return QAbstractScrollArea::keyPressEvent(event);
        ZoomOut();
        break;
    case Qt::Key_0:
        if (!control)
            return QAbstractScrollArea::keyPressEvent(event);
        SetZoom(1.0);
        break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void PreviewPageView::mousePressEvent(QMouseEvent* event) {
    // Buttons other than the left one keep the base behaviour.
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // Dragging the paper moves it, as a hand would.
    m_dragging = true;
    m_dragStart = event->position().toPoint();
    m_dragScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void PreviewPageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint moved = event->position().toPoint() - m_dragStart;
    // The paper follows the pointer: dragging right by 50 pixels sets the horizontal bar 50 below
    // where it stood at the press.
    horizontalScrollBar()->setValue(m_dragScroll.x() - moved.x());
    verticalScrollBar()->setValue(m_dragScroll.y() - moved.y());
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

} // namespace mirel::preview
