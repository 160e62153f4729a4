#pragma once

#include <QPixmap>
#include <QWidget>

#include <vector>

class QGraphicsScene;
class QPainter;
class QGraphicsView;

namespace vgc {

class ReportLayout;
class PreviewPageView;

// The pages of a laid-out report on screen. Only the pages in view are drawn, each when it first
// comes into view at the current zoom, and the last few are kept; a report of thousands of pages
// opens as fast as one of a single page. Without a report it shows one blank page.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    enum ViewMode { SinglePage, FacingPages };
    enum ZoomMode { CustomZoom, FitWidth, FitPage };

    explicit ReportPreview(QWidget *parent = nullptr);
    ~ReportPreview() override;

    // The report to show (null: none); call again after the layout changed. The layout must stay
    // alive while it is shown. The view goes back to the first page.
    void setReport(const ReportLayout *layout);

    // The layout has more pages (or is complete): the view grows and stays where it is.
    void updatePages();

    int pageCount() const;
    int currentPage() const { return m_current; } // from 1
    void setCurrentPage(int page);                // clamped to the pages there are

    double zoomFactor() const { return m_zoom; } // 1: the paper's real size on the screen
    void setZoomFactor(double factor);           // leaves a fitting mode
    void fitToWidth();                           // the page's width, kept when the window is resized
    void fitInView();                            // the whole page (two pages side by side), kept alike
    ZoomMode zoomMode() const { return m_zoomMode; }
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);

    QGraphicsView *view() const;
    // How many times a page was drawn since the report was set (for tests: never every page).
    int drawnPages() const { return m_drawn; }

    // Paints the pages that meet `exposed` (scene coordinates); the view calls it.
    void paintPages(QPainter &painter, const QRectF &exposed);

signals:
    void currentPageChanged(int page);
    void zoomChanged(double factor);

private:
    friend class PreviewPageView;
    QSizeF pageSize() const; // in scene units: pixels at 100 % zoom
    QRectF pageRect(int index) const;
    int columns() const { return m_viewMode == FacingPages ? 2 : 1; }
    void updateScene();
    void applyZoom(double factor);
    void refit();
    void findCurrentPage();
    QPixmap pagePixmap(int index, const QSize &pixels);

    PreviewPageView *m_view;
    QGraphicsScene *m_scene;
    const ReportLayout *m_layout = nullptr;
    double m_zoom = 1.0;
    ZoomMode m_zoomMode = CustomZoom;
    ViewMode m_viewMode = SinglePage;
    int m_current = 1;
    int m_drawn = 0;
    bool m_complete = true; // the layout was complete when last seen
    bool m_scrolling = false; // moving the view to a page: the current page is set already

    struct Cached
    {
        int page;
        QPixmap pixmap;
    };
    std::vector<Cached> m_cache; // most recently used first
};

} // namespace vgc
