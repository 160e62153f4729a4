/*
 * Shows the pages of a ReportLayout in a scrolling view whose scene holds no items, only a
 * rectangle sized for every page laid out in rows of columns() pages. The view's background
 * painting calls paintPages, which draws each exposed page from a most-recently-used cache of
 * pictures, or renders it directly when a picture would be too large. Zoom is a scale transform on
 * the view, and the fit modes recompute it through refit whenever the viewport is resized. The
 * current page is tracked in both directions: setCurrentPage moves the scroll bar, and scrolling
 * calls findCurrentPage, with m_scrolling stopping the first from feeding back into the second.
 */
#include "gui/printing/reportpreview.h"

#include "report/reportengine.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace vgc {

namespace {

// In scene units, which are logical pixels at 100 %, so the gap on screen shrinks and grows with
// the zoom.
constexpr double Gap = 12;                          // between pages and around them, at 100 %
constexpr double MinZoom = 0.01;                    // 1 %
constexpr double MaxZoom = 50;                      // 5000 %
// With a device pixel ratio of 1 and 96 dpi, an A4 page is about 794 × 1123 pixels at 100 %, so
// this limit is passed near 367 % zoom.
constexpr qint64 PixmapLimit = 12'000'000;          // pixels of one page kept as a picture
// 96 MiB, with pagePixmap counting four bytes per pixel.
constexpr qint64 CacheBytes = qint64(96) << 20;     // pictures of pages kept for scrolling back

} // namespace

// The scrolling surface: an empty scene as large as the pages, whose background the preview paints.
class PreviewPageView : public QGraphicsView
{
public:
    PreviewPageView(QGraphicsScene *scene, ReportPreview *owner)
        : QGraphicsView(scene, owner)
        , m_owner(owner)
    {
    }

protected:
    // The scene has no items, so all page drawing happens here; rect is in scene coordinates.
    void drawBackground(QPainter *painter, const QRectF &rect) override { m_owner->paintPages(*painter, rect); }
    void resizeEvent(QResizeEvent *event) override
    {
        QGraphicsView::resizeEvent(event);
        // The base class runs first so that refit reads the new viewport size.
        m_owner->refit();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
            // Only unmodified Home and End jump to the first or last page; every other key keeps
            // the view's own scrolling.
            m_owner->setCurrentPage(event->key() == Qt::Key_Home ? 1 : m_owner->pageCount());
            return;
        }
        QGraphicsView::keyPressEvent(event);
    }

private:
    ReportPreview *m_owner;
};

ReportPreview::ReportPreview(QWidget *parent)
    : QWidget(parent)
    , m_scene(new QGraphicsScene(this))
{
    m_view = new PreviewPageView(m_scene, this);
    m_view->setObjectName(QStringLiteral("PreviewPages"));
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // fitting the width must not make it come and go
    // A zoom change keeps the scene point at the middle of the view in place.
    m_view->setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    m_view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scrolling)
            findCurrentPage();
    });
    // With no layout yet, the scene holds one blank A4 sheet.
    updateScene();
}

ReportPreview::~ReportPreview()
{
    // The scene goes before the view and moves its scroll bars on the way.
    m_view->verticalScrollBar()->disconnect(this);
    m_layout = nullptr;
}

QGraphicsView *ReportPreview::view() const
{
    return m_view;
}

void ReportPreview::setReport(const ReportLayout *layout)
{
    // A layout that is not prepared is treated like none, which leaves one blank sheet.
    m_layout = layout && layout->isPrepared() ? layout : nullptr;
    m_complete = !m_layout || m_layout->isComplete();
    m_cache.clear();
    m_drawn = 0;
    updateScene();
    refit();
    // Resetting to 0 makes the next call emit currentPageChanged even when the old report was also
    // on page 1.
    m_current = 0;
    setCurrentPage(1);
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->minimum());
    m_view->viewport()->update();
}

void ReportPreview::updatePages()
{
    if (!m_layout)
        return;
    // Pages drawn before the count was known show "…" for it.
    if (!m_complete && m_layout->isComplete())
        m_cache.clear();
    m_complete = m_layout->isComplete();
    m_scrolling = true; // the scene grows below: the page in view stays the current one
    updateScene();
    m_scrolling = false;
    m_view->viewport()->update();
}

int ReportPreview::pageCount() const
{
    // At least 1, so an empty report still shows a sheet and setCurrentPage always has a valid
    // range to bound to.
    return m_layout ? qMax(1, m_layout->PageCount()) : 1;
}

QSizeF ReportPreview::pageSize() const
{
    const QSizeF mm = m_layout ? m_layout->PageSizeMm() : QSizeF(210, 297);
    // Converts millimetres to logical pixels, e.g. 210 mm at 96 dpi gives 793.7.
    const double perMm = m_view->logicalDpiX() / 25.4;
    return mm * perMm;
}

QRectF ReportPreview::pageRect(int index) const
{
    const QSizeF size = pageSize();
    // For example, with 2 columns, index 3 lands in row 1, column 1.
    const int row = index / columns();
    const int column = index % columns();
    return QRectF(Gap + column * (size.width() + Gap), Gap + row * (size.height() + Gap), size.width(), size.height());
}

void ReportPreview::updateScene()
{
    const QSizeF size = pageSize();
    // Rounds up, so 5 pages in 2 columns need 3 rows.
    const int rows = (pageCount() + columns() - 1) / columns();
    m_scene->setSceneRect(0, 0, columns() * (size.width() + Gap) + Gap, rows * (size.height() + Gap) + Gap);
}

void ReportPreview::setViewMode(ViewMode mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    updateScene();
    refit();
    // Scrolls back to the same page, since the grid moved it.
    setCurrentPage(m_current);
    m_view->viewport()->update();
}

void ReportPreview::applyZoom(double factor)
{
    factor = qBound(MinZoom, factor, MaxZoom);
    // The factor is clamped first, so 0.005 becomes 0.01; the call returns early only when the
    // view's transform already matches as well.
    if (qFuzzyCompare(factor, m_zoom) && m_view->transform().m11() == factor)
        return;
    m_zoom = factor;
    // Pictures drawn at the old scale would no longer be reused, so they are dropped to free the
    // memory.
    m_cache.clear();
    m_view->setTransform(QTransform::fromScale(factor, factor));
    findCurrentPage();
    emit zoomChanged(m_zoom);
}

void ReportPreview::setZoomFactor(double factor)
{
    m_zoomMode = CustomZoom;
    applyZoom(factor);
}

void ReportPreview::fitToWidth()
{
    m_zoomMode = FitWidth;
    refit();
}

void ReportPreview::fitInView()
{
    m_zoomMode = FitPage;
    refit();
}

void ReportPreview::refit()
{
    if (m_zoomMode == CustomZoom)
        return;
    const QSize area = m_view->viewport()->size();
    const QSizeF size = pageSize();
    const double width = columns() * (size.width() + Gap) + Gap;
    // One pixel is held back from the viewport width. For example, an 800-pixel viewport and one
    // A4 column at 96 dpi give 799 / 817.7, about 0.977.
    double factor = (area.width() - 1) / width;
    if (m_zoomMode == FitPage)
        factor = qMin(factor, (area.height() - 1) / (size.height() + 2 * Gap));
    applyZoom(factor);
    if (m_zoomMode == FitPage)
        setCurrentPage(m_current);
}

void ReportPreview::setCurrentPage(int page)
{
    page = qBound(1, page, pageCount());
    const QRectF r = pageRect(page - 1);
    m_scrolling = true;
    // The value is in view pixels, so the page's scene top, less one gap, is scaled by the zoom.
    // Page 3 in one column at zoom 1 has its top at 2281, giving 2269.
    m_view->verticalScrollBar()->setValue(qRound((r.top() - Gap) * m_zoom));
    m_scrolling = false;
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(page);
    }
}

void ReportPreview::findCurrentPage()
{
    const QRectF seen = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    const double rowHeight = pageSize().height() + Gap;
    const int count = pageCount();
    // Rows wholly above the visible area are skipped.
    const int firstRow = qMax(0, int(std::floor((seen.top() - Gap) / rowHeight)));
    int best = m_current;
    double bestArea = -1;
    for (int index = firstRow * columns(); index < count; ++index) {
        const QRectF r = pageRect(index);
        if (r.top() > seen.bottom())
            break;
        const QRectF shown = r.intersected(seen);
        const double area = shown.width() * shown.height();
        // The page showing the largest area wins, and the tolerance keeps the earlier page on a
        // tie. If no page is scanned, the current page stays.
        if (area > bestArea + 1e-6) {
            bestArea = area;
            best = index + 1;
        }
    }
    if (best != m_current) {
        m_current = best;
        emit currentPageChanged(best);
    }
}

QPixmap ReportPreview::pagePixmap(int index, const QSize &pixels)
{
    // A hit needs both the same page and the same pixel size; it is moved to the front.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->page == index && it->pixmap.size() == pixels) {
            Cached found = std::move(*it);
            m_cache.erase(it);
            m_cache.insert(m_cache.begin(), std::move(found));
            return m_cache.front().pixmap;
        }
    }
    // Matches the pixel size that paintPages asks for: logical dpi times zoom times the device
    // pixel ratio.
    const double dpi = m_view->logicalDpiX() * m_zoom * m_view->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(m_layout->PageImage(index, dpi));
    ++m_drawn;
    m_cache.insert(m_cache.begin(), Cached{index, pixmap});
    qint64 bytes = 0;
    // Sizes are summed from the newest picture. The oldest ones are cut at the first entry that
    // passes the limit, but never below four pictures.
    for (size_t i = 0; i < m_cache.size(); ++i) {
        bytes += qint64(m_cache[i].pixmap.width()) * m_cache[i].pixmap.height() * 4;
        if (i >= 4 && bytes > CacheBytes) {
            m_cache.resize(i);
            break;
        }
    }
    return pixmap;
}

void ReportPreview::paintPages(QPainter &painter, const QRectF &exposed)
{
    // The dark fill shows through the gaps between the pages.
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    const QSizeF size = pageSize();
    const double rowHeight = size.height() + Gap;
    const int count = pageCount();
    const int firstRow = qMax(0, int(std::floor((exposed.top() - Gap) / rowHeight)));
    const double scale = m_zoom * m_view->devicePixelRatioF();
    for (int index = firstRow * columns(); index < count; ++index) {
        const QRectF r = pageRect(index);
        if (r.top() > exposed.bottom())
            break;
        if (!r.intersects(exposed))
            continue;
        // Divided by the zoom, so the shadow stays 3 view pixels wide at any zoom.
        const double shadow = 3 / m_zoom;
        painter.fillRect(r.translated(shadow, shadow), QColor(0, 0, 0, 70));
        painter.fillRect(r, Qt::white);
        if (!m_layout || m_layout->PageCount() == 0)
            continue;
        const QSize pixels(qRound(r.width() * scale), qRound(r.height() * scale));
        if (qint64(pixels.width()) * pixels.height() <= PixmapLimit) {
            const QPixmap pixmap = pagePixmap(index, pixels);
            painter.drawPixmap(r, pixmap, QRectF(pixmap.rect()));
            continue;
        }
        // Zoomed in far: the page is drawn where it is seen, as no picture of it would fit.
        painter.save();
        painter.translate(r.topLeft());
        // The clip is in page coordinates and covers only the exposed part of the page.
        painter.setClipRect(exposed.intersected(r).translated(-r.topLeft()));
        m_layout->RenderPage(painter, index);
        painter.restore();
        // Counts direct renders together with the new pictures made by pagePixmap.
        ++m_drawn;
    }
}

} // namespace vgc
