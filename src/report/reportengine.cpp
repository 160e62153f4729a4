/*
 * Lays a report template out over a record source in two passes and draws the result. The first
 * pass (start, then step with a budget of records) filters the records, marks where groups begin,
 * and stacks bands from top to bottom into pages. Each page is a list of placed objects, with
 * [Page] and [Pages] still held as marker characters. The second pass (draw, once per page) scales
 * from the fixed measuring resolution to the device, fills those markers in and paints each item.
 * ReportLayout wraps this shared state, and Print, PageImage and the PDF writers all draw through
 * the same routine, which only draws pages already finished.
 */
#include "report/reportengine.h"

#include "catalog/fileutil.h"
#include "catalog/localeutil.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <array>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vgc {

namespace {

// Text is measured and drawn in pixels of this resolution; a painter scales them to its device.
constexpr double RefDpi = 600.0;
constexpr double TextPadding = 0.5; // mm left and right of a text inside its frame

// [Page] and [Pages] are known only when a page is drawn; until then they stand as these.
constexpr QChar PageMark(0xE000);
constexpr QChar PagesMark(0xE001);

// Converts millimetres to measuring pixels: 10 mm gives 10 × 600 / 25.4 ≈ 236.2 px. The function
// below is its inverse.
double px(double mm)
{
    return mm * RefDpi / 25.4;
}

double mm(double pixels)
{
    return pixels * 25.4 / RefDpi;
}

QRectF pxRect(const QRectF &r)
{
    return QRectF(px(r.x()), px(r.y()), px(r.width()), px(r.height()));
}

// Keys for the engine's own variables. They are negative so they cannot collide with a source's
// keys, which are 0 or more, and VarUnknown equals the -1 a source returns for a name it does not
// know.
enum Builtin : int { VarPage = -2, VarPages = -3, VarDate = -4, VarCount = -5, VarUnknown = -1 };

// What layout and drawing need of one template object, computed once per run in prepareObjects and
// looked up by the object's address.
struct PreparedObject
{
    QFont font; // pixel size at RefDpi
    std::vector<int> keys; // per part: a source key or a Builtin for variables
    QStringList lines;     // picture objects: their text lines
    int flags = 0;
    // One-line texts: the advance of each printable ASCII character, to tell a text that surely
    // fits from one that must be measured (and perhaps cut) before it is drawn.
    std::array<float, 95> asciiAdvance{};
    // Adds the cached advances and gives up on the first character outside printable ASCII, whose
    // width was never measured. Example: ten characters of 50 px sum to 500, and the line counts
    // as fitting only when the width is at least 500 × 1.1 + 1 = 551 px.
    bool surelyFits(QStringView line, double width) const
    {
        double sum = 0;
        for (QChar c : line) {
            const char16_t u = c.unicode();
            if (u < 32 || u > 126)
                return false;
            sum += asciiAdvance[u - 32];
        }
        // Kerning and ligatures make a line narrower than its characters' advances, rarely wider.
        return sum * 1.1 + 1 <= width;
    }
};

// The PDF writer compresses every page with a fresh zlib stream and builds the page in a buffer
// of a few hundred KiB; with glibc's default thresholds these are mapped and unmapped page after
// page, and the kernel's zeroing of the new mappings took a quarter of the time. While printing,
// the freed memory stays in the heap; afterwards it is handed back.
class HeapKeeper
{
public:
    // Raising both thresholds keeps blocks of up to 32 MiB inside the heap and lets up to 64 MiB
    // of free memory stay there for as long as this object lives.
    HeapKeeper()
    {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    }
    ~HeapKeeper()
    {
#if defined(__GLIBC__)
        // Sets the thresholds to 1 MiB and 2 MiB, and malloc_trim releases the free heap memory
        // the print kept.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 2 << 20);
        malloc_trim(0);
#endif
    }
    HeapKeeper(const HeapKeeper &) = delete;
    HeapKeeper &operator=(const HeapKeeper &) = delete;
};

// An object fixed on a page: its rectangle after band growth and placement, its text with the page
// markers still unresolved, and the record it shows (-1 when none applies).
struct Placed
{
    const ReportObject *object;
    QRectF rect; // mm on the page
    QString text;
    int record;
};

struct Page
{
    std::vector<Placed> items;
};

} // namespace

// The whole state of a layout run. report and source are borrowed. The prepared map's values keep
// their addresses while the map is unchanged, which drawItem relies on when it remembers the last
// font it set.
struct ReportLayout::Impl
{
    const ReportTemplate *report = nullptr;
    const ReportSource *source = nullptr;
    std::unordered_map<const ReportObject *, PreparedObject> prepared;
    std::vector<Page> pages;
    QString date;

    // Layout state.
    double y = 0;
    double contentTop = 0; // where records start on the current page (below the page header)
    double limit = 0;      // the page footer's top
    int currentRecord = -1;
    int total = 0;
    std::vector<int> records; // the records that print
    std::vector<const ReportBand *> headers;
    std::vector<std::vector<char>> groupStart;
    std::vector<int> groupFirst; // index in `records` where each open group began
    std::vector<int> row;        // records of the detail row being filled
    const ReportBand *detail = nullptr;
    size_t next = 0;             // the next record to place
    bool complete = false;
    // A page still being filled may receive more bands, so while layout is unfinished the last
    // page is not counted: two pages begun means one finished.
    int finishedPages() const { return complete ? int(pages.size()) : qMax(0, int(pages.size()) - 1); }

    void prepareObjects();
    QString resolve(const ReportObject &o, int record, int count) const;
    double bandHeight(const ReportBand &band, std::vector<Placed> &items, double x, double width) const;
    std::vector<Placed> instance(const ReportBand &band, int record, int count, double x, double &height) const;
    void newPage(bool first);
    void closePage();
    void place(std::vector<Placed> items, double height, double fullHeight);
    void placeBand(const ReportBand *band, int record, int count);
    void placeRow(const ReportBand &band, const std::vector<int> &records);
    // Laying out in steps: start, then step until it answers true (every record placed).
    void start();
    bool step(int budget);
    int groupSize(size_t level, size_t i) const;
    void flushRow();
    void closeGroups(size_t from, size_t end);
    void draw(QPainter &painter, int page) const;
    void drawItem(QPainter &painter, const Placed &item, int page, const QFont *&lastFont) const;
};

// Derives the PreparedObject of every object: a pixel font, one key per text part, the picture
// lines, the drawing flags and, for one-line texts, the ASCII advance table. Variable names are
// resolved here once, so Value later only ever receives keys.
void ReportLayout::Impl::prepareObjects()
{
    prepared.clear();
    for (const ReportBand &band : report->bands) {
        for (const ReportObject &o : band.objects) {
            PreparedObject p;
            p.font = o.font;
            // Converts point size to pixels at the measuring resolution: 10 pt gives 10 × 600 / 72
            // ≈ 83 px, and the result is at least 1 px.
            p.font.setPixelSize(qMax(1, qRound(o.font.pointSizeF() * RefDpi / 72.0)));
            for (const TextPart &part : o.parts) {
                if (!part.variable)
                    p.keys.push_back(VarUnknown);
                else if (part.text == QLatin1String("Page"))
                    p.keys.push_back(VarPage);
                else if (part.text == QLatin1String("Pages"))
                    p.keys.push_back(VarPages);
                else if (part.text == QLatin1String("Date"))
                    p.keys.push_back(VarDate);
                else if (part.text == QLatin1String("Count"))
                    p.keys.push_back(VarCount);
                else
                    p.keys.push_back(source->VariableKey(part.text));
            }
            p.lines = o.source.split(u'\n');
            // Texts without wrap are marked single-line. Measuring and drawing remove that flag
            // again so that a text's own line breaks still take effect.
            p.flags = int(o.align) | (o.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
            if (o.kind == ReportObject::Text && !o.wrap) {
                const QFontMetricsF metrics(p.font);
                for (int c = 32; c <= 126; ++c)
                    p.asciiAdvance[size_t(c - 32)] = float(metrics.horizontalAdvance(QChar(char16_t(c))));
            }
            prepared.emplace(&o, std::move(p));
        }
    }
}

// Joins the parts of a text into the string one record shows. Page markers stay as characters for
// draw to replace. The source is asked for a value only with a known key and a real record, so an
// unknown variable, or any source variable when the record is -1, adds nothing.
QString ReportLayout::Impl::resolve(const ReportObject &o, int record, int count) const
{
    const PreparedObject &p = prepared.at(&o);
    QString out;
    for (size_t i = 0; i < o.parts.size(); ++i) {
        const int key = p.keys[i];
        if (!o.parts[i].variable)
            out += o.parts[i].text;
        else if (key == VarPage)
            out += PageMark;
        else if (key == VarPages)
            out += PagesMark;
        else if (key == VarDate)
            out += date;
        else if (key == VarCount)
            out += QString::number(count);
        else if (key >= 0 && record >= 0)
            out += source->Value(key, record);
    }
    return out;
}

// Builds a band's objects for one record at horizontal offset x and reports the band's height.
// Heights only grow: a growing band measures its wrapping or multi-line texts, stretches each
// text's rectangle to the height needed, and extends the band to reach the lowest bottom.
std::vector<Placed> ReportLayout::Impl::instance(const ReportBand &band, int record, int count, double x, double &height) const
{
    std::vector<Placed> items;
    items.reserve(band.objects.size());
    height = band.height;
    for (const ReportObject &o : band.objects) {
        Placed item{&o, o.rect.translated(x, 0), QString(), record};
        if (o.kind == ReportObject::Text) {
            item.text = resolve(o, record, count);
            if (band.canGrow && (o.wrap || item.text.contains(u'\n'))) {
                const PreparedObject &p = prepared.at(&o);
                QString measured = item.text;
                // Each page marker is measured as three digits, since the page numbers are not
                // known yet.
                measured.replace(PageMark, QLatin1String("000")).replace(PagesMark, QLatin1String("000"));
                const QFontMetricsF metrics(p.font);
                const double width = px(qMax(0.1, o.rect.width() - 2 * TextPadding));
                // The height of 1e7 leaves the bounding rectangle free to grow downward, and
                // removing the single-line flag lets explicit line breaks add lines.
                const double need = mm(metrics.boundingRect(QRectF(0, 0, width, 1e7), p.flags & ~Qt::TextSingleLine, measured).height());
                if (need > item.rect.height())
                    item.rect.setHeight(need);
                height = qMax(height, item.rect.bottom());
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Adds the page footer to the last page at a fixed position above the bottom margin, whatever
// height the band grew to. Its values come from currentRecord, the record placed last. With no
// page yet, or no footer band, it adds nothing.
void ReportLayout::Impl::closePage()
{
    if (pages.empty())
        return;
    const ReportBand *footer = report->band(ReportBand::PageFooter);
    if (!footer)
        return;
    double height = 0;
    std::vector<Placed> items = instance(*footer, currentRecord, total, report->margins.x(), height);
    const double top = report->orientedPageSize().height() - report->margins.height() - footer->height;
    for (Placed &p : items) {
        p.rect.translate(0, top);
        pages.back().items.push_back(std::move(p));
    }
}

// Closes the current page, starts a new one at the top margin and sets limit to where the footer
// begins. The report title goes only on the first page, followed by the page header, and
// contentTop ends below both so that placeBand and placeRow can tell whether anything else is on
// the page yet.
void ReportLayout::Impl::newPage(bool first)
{
    closePage();
    pages.emplace_back();
    y = report->margins.y();
    const ReportBand *footer = report->band(ReportBand::PageFooter);
    limit = report->orientedPageSize().height() - report->margins.height() - (footer ? footer->height : 0);
    contentTop = y;
    if (first)
        placeBand(report->band(ReportBand::ReportTitle), currentRecord, total);
    contentTop = y;
    if (const ReportBand *header = report->band(ReportBand::PageHeader)) {
        double height = 0;
        std::vector<Placed> items = instance(*header, currentRecord, total, report->margins.x(), height);
        // The header is placed whole and without a page-break check, since nothing precedes it on
        // the page.
        place(std::move(items), height, height);
        contentTop = y;
    }
}

// Moves items from band coordinates down to the current y and adds them to the last page. height
// is the space allotted on this page; only when it is less than fullHeight was the band cut, and
// only then are texts reaching below it shortened.
void ReportLayout::Impl::place(std::vector<Placed> items, double height, double fullHeight)
{
    for (Placed &p : items) {
        // A band cut at the page's end cuts the texts that grew past it too.
        if (height < fullHeight && p.object->kind == ReportObject::Text && p.rect.bottom() > height)
            p.rect.setBottom(qMax(p.rect.top(), height));
        p.rect.translate(0, y);
        pages.back().items.push_back(std::move(p));
    }
    y += height;
}

// Places a band below the last one, moving to a new page when it does not fit; a band taller
// than a whole page is cut at the page's end rather than pushed on for ever.
void ReportLayout::Impl::placeBand(const ReportBand *band, int record, int count)
{
    if (!band)
        return;
    double height = 0;
    std::vector<Placed> items = instance(*band, record, count, report->margins.x(), height);
    // The 1e-6 tolerance keeps a band that ends exactly at the footer from moving on through
    // rounding. limit - y is clamped at zero for a page whose headers already reach past the
    // footer's top.
    if (y + height > limit + 1e-6 && y > contentTop + 1e-6)
        newPage(false);
    place(std::move(items), qMin(height, qMax(0.0, limit - y)), height);
}

// Places up to `columns` records side by side as one row of the detail band. Column offsets follow
// from the content width: 180 mm across 3 columns with a 5 mm gap gives (180 − 10) / 3 ≈ 56.7 mm
// per column, so the columns start 61.7 mm apart. The row is as tall as its tallest instance and
// moves to a new page as a whole.
void ReportLayout::Impl::placeRow(const ReportBand &band, const std::vector<int> &records)
{
    const double content = report->orientedPageSize().width() - report->margins.x() - report->margins.width();
    const double columnWidth = (content - band.columnGap * (band.columns - 1)) / band.columns;
    std::vector<Placed> row;
    double rowHeight = 0;
    for (size_t c = 0; c < records.size(); ++c) {
        double height = 0;
        std::vector<Placed> items = instance(band, records[c], total, report->margins.x() + double(c) * (columnWidth + band.columnGap), height);
        rowHeight = qMax(rowHeight, height);
        std::move(items.begin(), items.end(), std::back_inserter(row));
    }
    // If this row breaks to a new page, the finished page's footer and the new page's header take
    // their values from the row's last record.
    currentRecord = records.back();
    if (y + rowHeight > limit + 1e-6 && y > contentTop + 1e-6)
        newPage(false);
    place(std::move(row), qMin(rowHeight, qMax(0.0, limit - y)), rowHeight);
}

// Begins a layout run. It clears the pages, fixes the date that [Date] prints for the whole run,
// prepares the objects, and computes the printable records and group boundaries before opening the
// first page. step reads these precomputed tables, so the source must not change until the run
// completes.
void ReportLayout::Impl::start()
{
    pages.clear();
    complete = false;
    date = FormatUserDate(DaysFromDate(QDate::currentDate()));
    prepareObjects();

    // The records that print and, per group level, the group key of each.
    const int count = source->RecordCount();
    records.clear();
    records.reserve(size_t(qMax(0, count)));
    // With no onlyWith, or with a name the source does not know (key -1), every record prints.
    // Otherwise only records whose value for that name is not empty print.
    const int onlyKey = report->onlyWith.isEmpty() ? -1 : source->VariableKey(report->onlyWith);
    for (int r = 0; r < count; ++r)
        if (onlyKey < 0 || !source->Value(onlyKey, r).isEmpty())
            records.push_back(r);
    total = int(records.size());

    headers = report->groupHeaders();
    const size_t levels = headers.size();
    std::vector<int> groupKeys;
    for (const ReportBand *h : headers)
        groupKeys.push_back(source->VariableKey(h->field));
    const auto keyOf = [&](size_t level, int record) {
        return groupKeys[level] >= 0 ? source->Value(groupKeys[level], record) : QString();
    };
    // groupStart[level][i]: true when records[i] starts a group at that level (or an outer one).
    groupStart.assign(levels, std::vector<char>(records.size(), 0));
    for (size_t i = 0; i < records.size(); ++i) {
        // The i == 0 test short-circuits, so records[i - 1] is never read for the first record.
        // Once an outer level changes, every inner level starts too: keys (A,X), (A,Y), (B,Y) give
        // 1,0,1 at the outer level and 1,1,1 at the inner one.
        bool changed = i == 0;
        for (size_t l = 0; l < levels; ++l) {
            changed = changed || keyOf(l, records[i]) != keyOf(l, records[i - 1]);
            groupStart[l][i] = changed;
        }
    }

    // The title and the first page header show the first printing record, or none when nothing
    // prints.
    currentRecord = records.empty() ? -1 : records.front();
    newPage(true);
    detail = report->band(ReportBand::Detail);
    groupFirst.assign(levels, 0);
    row.clear();
    next = 0;
}

// Counts the records from i up to the next start at this level. Because an outer start also marks
// every inner level, a group never runs past the end of its outer group. This count is what
// [Count] shows in a group header.
int ReportLayout::Impl::groupSize(size_t level, size_t i) const
{
    size_t end = i + 1;
    while (end < records.size() && !groupStart[level][end])
        ++end;
    return int(end - i);
}

// Prints the detail records collected so far, even fewer than the band's columns, so a group's
// records come before its footer.
void ReportLayout::Impl::flushRow()
{
    if (!row.empty())
        placeRow(*detail, row);
    row.clear();
}

// Prints the footers of the levels from `from` inward, innermost first, for groups ending just
// before index `end` of records. Each footer shows the group's last record, and [Count] shows the
// records since the group began: a group that began at index 4 and ends before 9 counts 5.
void ReportLayout::Impl::closeGroups(size_t from, size_t end)
{
    flushRow();
    for (size_t l = headers.size(); l-- > from;) {
        const int first = groupFirst[l];
        placeBand(report->groupFooter(headers[l]->field), records[end - 1], int(end) - first);
    }
}

// Places up to `budget` records and answers whether layout is done. For each record it finds the
// outermost level starting there, closes that level and every inner one, opens their headers from
// the outside in, and queues the record into the current detail row. After the last record it
// closes every group and adds the summary and the last footer. `next` survives between calls, so
// layout can pause at any record.
bool ReportLayout::Impl::step(int budget)
{
    if (complete)
        return true;
    const size_t levels = headers.size();
    for (; next < records.size() && budget > 0; ++next, --budget) {
        const size_t i = next;
        size_t opened = levels;
        for (size_t l = 0; l < levels; ++l) {
            if (groupStart[l][i]) {
                opened = l;
                break;
            }
        }
        if (opened < levels) {
            if (i > 0)
                closeGroups(opened, i);
            currentRecord = records[i];
            for (size_t l = opened; l < levels; ++l) {
                groupFirst[l] = int(i);
                placeBand(headers[l], records[i], groupSize(l, i));
            }
        }
        row.push_back(records[i]);
        // A full row is placed at once. A partial row waits for the next record, a group change or
        // the end.
        if (int(row.size()) == detail->columns)
            flushRow();
    }
    if (next < records.size())
        return false;
    if (!records.empty())
        closeGroups(0, records.size());
    placeBand(report->band(ReportBand::Summary), currentRecord, total);
    closePage();
    complete = true;
    return true;
}

// Draws one placed object in measuring pixels in layers: fill, then text or picture, then frame,
// so a frame lies over the content. lastFont carries the font set by the previous item, so setFont
// is called only when the font changes.
void ReportLayout::Impl::drawItem(QPainter &painter, const Placed &item, int page, const QFont *&lastFont) const
{
    const ReportObject &o = *item.object;
    const QRectF r = pxRect(item.rect);
    // A line's rectangle holds its two end points as top left and bottom right, unnormalized, so
    // the line runs from the first point to the second whatever their order. Lines skip fill and
    // frame.
    if (o.kind == ReportObject::Line) {
        painter.setPen(QPen(o.frameColor, px(o.frameWidth)));
        painter.drawLine(r.topLeft(), r.bottomRight());
        return;
    }
    if (o.fill.isValid())
        painter.fillRect(r, o.fill);
    if (o.kind == ReportObject::Text && !item.text.isEmpty()) {
        const PreparedObject &p = prepared.at(&o);
        if (lastFont != &p.font) {
            painter.setFont(p.font);
            lastFont = &p.font;
        }
        painter.setPen(o.color);
        QString text = item.text;
        if (text.contains(PageMark) || text.contains(PagesMark))
            text.replace(PageMark, QString::number(page + 1)).replace(PagesMark, complete ? QString::number(pages.size()) : QStringLiteral("…"));
        const QRectF inner = r.adjusted(px(TextPadding), 0, -px(TextPadding), 0);
        // Wrapping text is clipped to its frame, so text that does not fit never spills past the
        // rectangle.
        if (o.wrap) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
            painter.drawText(inner, p.flags, text);
            painter.restore();
        } else {
            // One line: cut what does not fit with an ellipsis, each line of a multi-line text alike.
            if (!text.contains(u'\n') && p.surelyFits(text, inner.width())) {
                painter.drawText(inner, p.flags & ~Qt::TextSingleLine, text);
            } else {
                const QFontMetricsF metrics(p.font);
                QStringList lines = text.split(u'\n');
                for (QString &line : lines)
                    if (!p.surelyFits(line, inner.width()) && metrics.horizontalAdvance(line) > inner.width())
                        line = metrics.elidedText(line, Qt::ElideRight, inner.width());
                painter.drawText(inner, (p.flags & ~Qt::TextSingleLine), lines.join(u'\n'));
            }
        }
    } else if (o.kind == ReportObject::Picture) {
        // The picture is requested again each time a page is drawn. It is scaled to fit the frame
        // with its proportions kept and centred: a 400 × 200 image in a 100 × 100 frame is drawn
        // 100 × 50, starting 25 from the top.
        const QImage image = source->EnterPicture(prepared.at(&o).lines, item.record);
        if (!image.isNull()) {
            const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(), size.height());
            painter.drawImage(target, image);
        }
    }
    if (o.frame) {
        painter.setPen(QPen(o.frameColor, px(o.frameWidth)));
        if (o.frame == ReportObject::FrameAll) {
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        } else {
            if (o.frame & ReportObject::FrameLeft)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            if (o.frame & ReportObject::FrameTop)
                painter.drawLine(r.topLeft(), r.topRight());
            if (o.frame & ReportObject::FrameRight)
                painter.drawLine(r.topRight(), r.bottomRight());
            if (o.frame & ReportObject::FrameBottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
}

// Scales measuring pixels to the device: a 600 dpi PDF writer gets a factor of 1 and a 150 dpi
// image a factor of 0.25. Pages not yet finished are ignored.
void ReportLayout::Impl::draw(QPainter &painter, int page) const
{
    if (page < 0 || page >= finishedPages())
        return;
    const QPaintDevice *device = painter.device();
    painter.save();
    painter.scale(device->logicalDpiX() / RefDpi, device->logicalDpiY() / RefDpi);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont *lastFont = nullptr;
    for (const Placed &item : pages[size_t(page)].items)
        drawItem(painter, item, page, lastFont);
    painter.restore();
}

ReportLayout::ReportLayout()
    : d(std::make_unique<Impl>())
{
}

ReportLayout::~ReportLayout() = default;

// Lays out in steps of 1000 records and reports progress after each step that leaves records still
// to place.
void ReportLayout::Prepare(const ReportTemplate &report, const ReportSource &source, const std::function<void(int, int)> &progress)
{
    Start(report, source);
    while (!Continue(1000))
        if (progress)
            progress(int(d->next), d->total);
}

void ReportLayout::Start(const ReportTemplate &report, const ReportSource &source)
{
    d->report = &report;
    d->source = &source;
    d->start();
}

bool ReportLayout::Continue(int records)
{
    // Without a template there is nothing to lay out, so it reports done. A budget below 1 is
    // raised to 1 so that each call makes progress.
    return !d->report || d->step(qMax(1, records));
}

bool ReportLayout::isComplete() const
{
    return !d->report || d->complete;
}

void ReportLayout::Clear()
{
    // Replacing the state forgets the template, the source and all pages, so isPrepared becomes
    // false.
    d = std::make_unique<Impl>();
}

bool ReportLayout::isPrepared() const
{
    return d->report != nullptr;
}

const ReportTemplate *ReportLayout::Template() const
{
    return d->report;
}

int ReportLayout::PageCount() const
{
    return d->finishedPages();
}

QSizeF ReportLayout::PageSizeMm() const
{
    // Without a template an A4 portrait sheet is assumed.
    return d->report ? d->report->orientedPageSize() : QSizeF(210, 297);
}

void ReportLayout::RenderPage(QPainter &painter, int page) const
{
    d->draw(painter, page);
}

// Gives the device the template's unturned size plus an orientation, so the device turns the page
// itself. Margins are zero because the layout already places everything from the paper's corner.
bool ReportLayout::ApplyPageLayout(QPagedPaintDevice &device) const
{
    const QSizeF size = d->report ? d->report->pageSize : QSizeF(210, 297);
    const bool landscape = d->report && d->report->landscape;
    const QPageLayout layout(QPageSize(size, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return device.setPageLayout(layout);
}

// Keeps the heap settings for the whole print and starts a new device page before every page after
// the first. It stops at the first page the device refuses.
bool ReportLayout::Print(QPagedPaintDevice &device) const
{
    if (!isComplete())
        return false;
    const HeapKeeper keep;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = 0; page < PageCount(); ++page) {
        if (page > 0 && !device.newPage())
            return false;
        d->draw(painter, page);
    }
    return painter.end();
}

// Renders a page on white at `dpi`: A4 at 150 dpi is 1240 × 1754 pixels. Setting the image's dots
// per metre makes its logical DPI equal `dpi`, which draw uses to choose its scale.
QImage ReportLayout::PageImage(int page, double dpi) const
{
    const QSizeF size = PageSizeMm();
    QImage image(qRound(size.width() * dpi / 25.4), qRound(size.height() * dpi / 25.4), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    d->draw(painter, page);
    return image;
}

// Lists the texts of a finished page in the order they were placed, with both markers filled in
// from the page count, each with the record it was built from.
std::vector<ReportLayout::PlacedText> ReportLayout::PlacedTexts(int page) const
{
    std::vector<PlacedText> out;
    if (page < 0 || page >= PageCount())
        return out;
    for (const Placed &p : d->pages[size_t(page)].items) {
        if (p.object->kind != ReportObject::Text)
            continue;
        QString text = p.text;
        text.replace(PageMark, QString::number(page + 1)).replace(PagesMark, QString::number(PageCount()));
        out.push_back({text, p.rect, p.record});
    }
    return out;
}

QStringList ReportLayout::PageTexts(int page) const
{
    QStringList out;
    for (const PlacedText &t : PlacedTexts(page))
        out << t.text;
    return out;
}

// Asks the source again for every picture object on the page and counts the pictures that come
// back non-null.
int ReportLayout::PlacedPictures(int page) const
{
    int n = 0;
    if (page < 0 || page >= PageCount())
        return n;
    for (const Placed &p : d->pages[size_t(page)].items)
        if (p.object->kind == ReportObject::Picture && !d->source->EnterPicture(d->prepared.at(p.object).lines, p.record).isNull())
            ++n;
    return n;
}

bool WriteReportPdf(const ReportTemplate &report, const ReportSource &source, const QString &fileName, QString &error,
                    const QString &title)
{
    ReportLayout layout;
    layout.Prepare(report, source);
    return WriteLayoutPdf(layout, fileName, error, title);
}

// Refuses a layout that is not finished. Output goes through a save file, so the target is
// replaced only when commit succeeds and is left as it was on every earlier failure. The writer
// draws at the measuring resolution, so the painter's scale is 1.
bool WriteLayoutPdf(const ReportLayout &layout, const QString &fileName, QString &error, const QString &title)
{
    if (!layout.isPrepared() || !layout.isComplete()) {
        error = QStringLiteral("the report is not laid out yet");
        return false;
    }
    const ReportTemplate &report = *layout.Template();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Unable to write \"%1\": %2").arg(fileName, FileErrorText(file));
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(int(RefDpi));
    writer.setCreator(QStringLiteral("Velmaris Game Catalog"));
    writer.setTitle(title.isEmpty() ? report.title : title);
    if (!layout.ApplyPageLayout(writer)) {
        error = QStringLiteral("the page size cannot be used");
        return false;
    }
    if (!layout.Print(writer) || !file.commit()) {
        error = QStringLiteral("Unable to write \"%1\": %2").arg(fileName, FileErrorText(file));
        return false;
    }
    return true;
}

} // namespace vgc
