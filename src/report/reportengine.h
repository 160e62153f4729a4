#pragma once

#include "report/reporttemplate.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace vgc {

// What a report is printed from: records numbered from 0, visited in order, and the values and
// pictures of each. The engine asks for a key once per variable name of a template and then
// only passes keys, so a source resolves names once and not once per record.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    virtual int RecordCount() const = 0;
    // A key for a variable the source knows, or -1; an unknown variable prints as empty text.
    virtual int VariableKey(const QString &name) const = 0;
    virtual QString Value(int key, int record) const = 0;
    // The picture for a picture object whose text is `lines`; a null image leaves it empty.
    virtual QImage EnterPicture(const QStringList &lines, int record) const = 0;
};

// A template laid out over a source: the pages, each a list of placed objects. Laying out is the
// first pass, which fixes the page count; drawing a page is the second, which fills in [Page]
// and [Pages]. Text is measured at a fixed resolution, so the pages are the same on every device.
class ReportLayout
{
public:
    ReportLayout();
    ~ReportLayout();
    ReportLayout(const ReportLayout &) = delete;
    ReportLayout &operator=(const ReportLayout &) = delete;

    // Lays out `report` over `source`; both must outlive the layout. `progress` (may be empty) is
    // called now and then with the records done and their total.
    void Prepare(const ReportTemplate &report, const ReportSource &source,
                 const std::function<void(int done, int total)> &progress = {});
    // The same in steps, for a window that shows the first pages while the others are laid out:
    // Start, then Continue with about `records` records at a time until it answers true. Until
    // then PageCount gives the pages finished so far and [Pages] draws as "…".
    void Start(const ReportTemplate &report, const ReportSource &source);
    bool Continue(int records);
    bool isComplete() const;
    void Clear();
    bool isPrepared() const;
    const ReportTemplate *Template() const; // the prepared template, or null

    int PageCount() const;
    QSizeF PageSizeMm() const; // as the page is oriented

    // Draws one page onto a painter whose device's origin is the paper's top left corner.
    void RenderPage(QPainter &painter, int page) const;
    // Every page onto a paged device (printer, PDF writer) whose page layout was set by
    // ApplyPageLayout; false when the device refuses a new page or the layout is not complete.
    bool Print(QPagedPaintDevice &device) const;
    // Sets the device's page size and orientation to the template's, without margins.
    bool ApplyPageLayout(QPagedPaintDevice &device) const;
    QImage PageImage(int page, double dpi) const;

    // The texts of one page in drawing order, with [Page] and [Pages] filled in (for tests).
    QStringList PageTexts(int page) const;
    struct PlacedText
    {
        QString text;
        QRectF rect; // mm on the page
        int record;
    };
    std::vector<PlacedText> PlacedTexts(int page) const;
    int PlacedPictures(int page) const; // picture objects on the page that received a picture

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Lays out a template over a source and writes it as a PDF (text as real text). False with
// `error` when the file cannot be written.
bool WriteReportPdf(const ReportTemplate &report, const ReportSource &source, const QString &fileName,
                    QString &error, const QString &title = QString());
// Writes a prepared layout as a PDF; the title defaults to the template's.
bool WriteLayoutPdf(const ReportLayout &layout, const QString &fileName, QString &error, const QString &title = QString());

} // namespace vgc
