/*
 * Reads report templates from XML with pugixml into a ReportTemplate, checking every band, object
 * and attribute, and finds template files on disk. Reader walks the document in order, filling the
 * template as it goes, and throws TemplateError with the byte offset of the offending node.
 * ReadReportTemplate parses the bytes, runs the reader into a fresh template, and turns either a
 * parse failure or a reader failure into a message of the form "line N: reason". The template's
 * query methods serve both the reader, which uses them to reject duplicate bands, and the layout
 * engine.
 */
#include "report/reporttemplate.h"

#include "catalog/appinfo.h"
#include "settings/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace vgc {

namespace {

// Thrown inside the reader only; ReadReportTemplate turns it into its error text.
struct TemplateError
{
    // Byte offset into the parsed buffer; lineOf turns it into a line number.
    ptrdiff_t offset;
    QString reason;
};

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// An offending value as a message shows it: a template can hold a megabyte in one attribute.
QString shortened(const QString &value)
{
    // A value over 80 characters keeps its first 80 and gets "...". When the 80th character is the
    // first half of a surrogate pair, only 79 are kept so the pair is not split.
    constexpr qsizetype Shown = 80;
    if (value.size() <= Shown)
        return value;
    const qsizetype cut = value.at(Shown - 1).isHighSurrogate() ? Shown - 1 : Shown;
    return value.left(cut) + QStringLiteral("...");
}

QString quoted(const QString &value)
{
    return u'"' + shortened(value) + u'"';
}

QString nodeName(const pugi::xml_node &node)
{
    return text(node.name());
}

class Reader
{
public:
    explicit Reader(ReportTemplate &report)
        : m_report(report)
    {
    }

    // Checks the root element and its version, which must be exactly the text "1", so "1.0" fails.
    // It then reads each child element in document order: <page> sets the paper and any other name
    // is taken for a band. Comments and text between elements are skipped, and a missing title or
    // onlyWith reads as empty. The required <detail> band is checked only at the end, so it may
    // appear anywhere.
    void read(const pugi::xml_node &root)
    {
        if (std::strcmp(root.name(), "report") != 0)
            fail(root, QStringLiteral("the root element must be <report>"));
        const pugi::xml_attribute version = root.attribute("version");
        if (!version)
            fail(root, QStringLiteral("<report> has no version"));
        if (text(version.value()) != QLatin1String("1"))
            fail(root, QStringLiteral("version %1 is not supported (this program reads version 1)").arg(text(version.value())));
        m_report.title = text(root.attribute("title").value());
        m_report.onlyWith = text(root.attribute("onlyWith").value());
        for (const pugi::xml_node &child : root.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString name = nodeName(child);
            if (name == QLatin1String("page"))
                readPage(child);
            else
                readBand(child);
        }
        if (!m_report.band(ReportBand::Detail))
            fail(root, QStringLiteral("the report has no <detail> band"));
    }

    // Never returns, which lets methods such as flag end on it without a return statement.
    [[noreturn]] static void fail(const pugi::xml_node &node, const QString &reason) { throw TemplateError{node.offset_debug(), reason}; }

private:
    void readPage(const pugi::xml_node &node)
    {
        // The size name is matched without regard to letter case and defaults to A4. CUSTOM
        // requires both width and height.
        const QString size = text(node.attribute("size").as_string("A4")).toUpper();
        if (size == QLatin1String("A4"))
            m_report.pageSize = {210, 297};
        else if (size == QLatin1String("A5"))
            m_report.pageSize = {148, 210};
        else if (size == QLatin1String("A3"))
            m_report.pageSize = {297, 420};
        else if (size == QLatin1String("LETTER"))
            m_report.pageSize = {215.9, 279.4};
        else if (size == QLatin1String("LEGAL"))
            m_report.pageSize = {215.9, 355.6};
        else if (size == QLatin1String("CUSTOM"))
            m_report.pageSize = {length(node, "width", 0, true), length(node, "height", 0, true)};
        else
            fail(node, QStringLiteral("unknown page size %1").arg(quoted(text(node.attribute("size").value()))));
        const QString orientation = text(node.attribute("orientation").as_string("portrait"));
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
            fail(node, QStringLiteral("orientation must be portrait or landscape, not %1").arg(quoted(orientation)));
        m_report.landscape = orientation == QLatin1String("landscape");
        // Margins are stored in a QRectF as left, top, right and bottom, not as a rectangle. Each
        // side defaults to `margin`, which itself defaults to 15 mm.
        const double all = length(node, "margin", 15);
        m_report.margins = QRectF(length(node, "left", all), length(node, "top", all), length(node, "right", all),
                                  length(node, "bottom", all));
        // The check uses the turned page: A5 landscape is 210 × 148 mm, so top and bottom margins
        // of 75 mm each (150 mm in total) fail.
        const QSizeF page = m_report.orientedPageSize();
        if (m_report.margins.x() + m_report.margins.width() >= page.width()
            || m_report.margins.y() + m_report.margins.height() >= page.height())
            fail(node, QStringLiteral("the margins leave no room on the page"));
    }

    // Reads one band element. Group headers and footers need a field, and every other kind may
    // appear only once. A group footer must follow a header on the same field in document order,
    // and only one footer is allowed per field. Height is required. Only a detail band reads
    // columns and a column gap. Each element child becomes an object.
    void readBand(const pugi::xml_node &node)
    {
        static const struct
        {
            const char *name;
            ReportBand::Kind kind;
        } kinds[] = {{"reportTitle", ReportBand::ReportTitle}, {"pageHeader", ReportBand::PageHeader},
                     {"groupHeader", ReportBand::GroupHeader}, {"detail", ReportBand::Detail},
                     {"groupFooter", ReportBand::GroupFooter}, {"pageFooter", ReportBand::PageFooter},
                     {"summary", ReportBand::Summary}};
        ReportBand band;
        bool known = false;
        for (const auto &k : kinds) {
            if (std::strcmp(node.name(), k.name) == 0) {
                band.kind = k.kind;
                known = true;
            }
        }
        if (!known)
            fail(node, QStringLiteral("unknown element <%1>").arg(shortened(nodeName(node))));
        const bool grouped = band.kind == ReportBand::GroupHeader || band.kind == ReportBand::GroupFooter;
        if (grouped) {
            band.field = text(node.attribute("field").value());
            if (band.field.isEmpty())
                fail(node, QStringLiteral("<%1> needs a field").arg(nodeName(node)));
        } else if (band.kind != ReportBand::Detail && m_report.band(band.kind)) {
            fail(node, QStringLiteral("<%1> appears twice").arg(nodeName(node)));
        }
        // The detail band gets its own duplicate check only to give its own message; the branch
        // above skips it.
        if (band.kind == ReportBand::Detail && m_report.band(ReportBand::Detail))
            fail(node, QStringLiteral("<detail> appears twice"));
        if (band.kind == ReportBand::GroupFooter && !m_report.groupFooter(band.field)) {
            bool hasHeader = false;
            for (const ReportBand *h : m_report.groupHeaders())
                hasHeader = hasHeader || h->field == band.field;
            if (!hasHeader)
                fail(node, QStringLiteral("<groupFooter> on %1 comes without a <groupHeader> before it").arg(quoted(band.field)));
        } else if (band.kind == ReportBand::GroupFooter) {
            fail(node, QStringLiteral("a second <groupFooter> on %1").arg(quoted(band.field)));
        }
        band.height = length(node, "height", 0, true);
        band.canGrow = flag(node, "canGrow", false);
        if (band.kind == ReportBand::Detail) {
            // A missing columns attribute means one column; the value must then lie in 1 to 20.
            band.columns = int(node.attribute("columns").as_int(1));
            if (band.columns < 1 || band.columns > 20)
                fail(node, QStringLiteral("columns must be 1 to 20, not %1").arg(quoted(text(node.attribute("columns").value()))));
            band.columnGap = length(node, "columnGap", 0);
        }
        for (const pugi::xml_node &child : node.children()) {
            if (child.type() == pugi::node_element)
                band.objects.push_back(readObject(child));
        }
        m_report.bands.push_back(std::move(band));
    }

    // Reads one object, and each kind reads only its own attributes. A line stops after its
    // points, pen width and colour; a rectangle stops after its frame and fill; a picture also
    // keeps its text. Only a text reads colour, font, wrap and alignment.
    ReportObject readObject(const pugi::xml_node &node)
    {
        ReportObject o;
        const QString name = nodeName(node);
        if (name == QLatin1String("text"))
            o.kind = ReportObject::Text;
        else if (name == QLatin1String("picture"))
            o.kind = ReportObject::Picture;
        else if (name == QLatin1String("line"))
            o.kind = ReportObject::Line;
        else if (name == QLatin1String("rect"))
            o.kind = ReportObject::Rect;
        else
            fail(node, QStringLiteral("unknown object <%1>").arg(shortened(name)));

        if (o.kind == ReportObject::Line) {
            // The line's rectangle is built from its two end points, so x2 below x1 gives a
            // negative width, and the engine draws from point 1 to point 2. Here width means the
            // pen width.
            o.rect = QRectF(QPointF(length(node, "x1", 0), length(node, "y1", 0)), QPointF(length(node, "x2", 0), length(node, "y2", 0)));
            o.frameWidth = length(node, "width", 0.2);
            o.frameColor = color(node, "color", Qt::black);
            return o;
        }
        o.rect = QRectF(length(node, "x", 0), length(node, "y", 0), length(node, "width", 0, true), length(node, "height", 0, true));
        o.frame = frame(node);
        o.frameWidth = length(node, "frameWidth", 0.2);
        o.frameColor = color(node, "frameColor", Qt::black);
        o.fill = color(node, "fill", QColor());
        if (o.kind == ReportObject::Rect)
            return o;

        // The element's own text is kept whole and also split into literal and variable parts.
        o.source = text(node.child_value());
        o.parts = SplitReportText(o.source);
        if (o.kind == ReportObject::Picture)
            return o;
        o.color = color(node, "color", Qt::black);
        o.font = QFont(text(node.attribute("font").as_string("Sans")));
        // The font family defaults to Sans and the size to 10 points.
        const double size = node.attribute("size").as_double(10);
        // Written so that "nan" fails too.
        if (!(size >= 1 && size <= 400))
            fail(node, QStringLiteral("font size must be 1 to 400, not %1").arg(quoted(text(node.attribute("size").value()))));
        o.font.setPointSizeF(size);
        o.font.setBold(flag(node, "bold", false));
        o.font.setItalic(flag(node, "italic", false));
        o.font.setUnderline(flag(node, "underline", false));
        o.wrap = flag(node, "wrap", false);
        o.align = alignment(node);
        return o;
    }

    // Reads a length in millimetres. A missing attribute gives `fallback`, or fails when
    // `required` is set. A present value must parse after trimming and lie between 0 and 10000, so
    // an empty value and "-1" fail just as "nan" does.
    double length(const pugi::xml_node &node, const char *name, double fallback, bool required = false)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            if (required)
                fail(node, QStringLiteral("<%1> needs %2").arg(nodeName(node), text(name)));
            return fallback;
        }
        bool ok = false;
        const double v = text(a.value()).trimmed().toDouble(&ok);
        if (!ok || !(v >= 0 && v <= 10000)) // "nan" parses as a number
            fail(node, QStringLiteral("%1=%2 is not a length in millimetres").arg(text(name), quoted(text(a.value()))));
        return v;
    }

    // Accepts exactly true, false, 1 or 0, and any other text fails. A missing attribute gives
    // `fallback`.
    bool flag(const pugi::xml_node &node, const char *name, bool fallback)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        const QString v = text(a.value());
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        fail(node, QStringLiteral("%1 must be true or false, not %2").arg(text(name), quoted(v)));
    }

    QColor color(const pugi::xml_node &node, const char *name, const QColor &fallback)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        // Uses Qt's colour parsing, which accepts values such as "#ff0000" or "red". A value it
        // cannot parse is invalid and fails.
        const QColor c = QColor::fromString(text(a.value()));
        if (!c.isValid())
            fail(node, QStringLiteral("%1=%2 is not a colour").arg(text(name), quoted(text(a.value()))));
        return c;
    }

    // Turns a comma-separated list of sides into frame bits: "left, bottom" gives FrameLeft |
    // FrameBottom. "none" and empty entries add nothing, and a missing attribute means no frame.
    int frame(const pugi::xml_node &node)
    {
        const QString v = text(node.attribute("frame").as_string("none"));
        int bits = 0;
        for (const QString &side : v.split(u',', Qt::SkipEmptyParts)) {
            const QString s = side.trimmed();
            if (s == QLatin1String("none"))
                continue;
            if (s == QLatin1String("all"))
                bits |= ReportObject::FrameAll;
            else if (s == QLatin1String("left"))
                bits |= ReportObject::FrameLeft;
            else if (s == QLatin1String("top"))
                bits |= ReportObject::FrameTop;
            else if (s == QLatin1String("right"))
                bits |= ReportObject::FrameRight;
            else if (s == QLatin1String("bottom"))
                bits |= ReportObject::FrameBottom;
            else
                fail(node, QStringLiteral("frame side %1 is unknown (all, left, top, right, bottom)").arg(quoted(s)));
        }
        return bits;
    }

    // Combines the horizontal and vertical words into one Qt alignment, which is left and top when
    // both are absent.
    Qt::Alignment alignment(const pugi::xml_node &node)
    {
        const QString h = text(node.attribute("align").as_string("left"));
        const QString v = text(node.attribute("valign").as_string("top"));
        Qt::Alignment a;
        if (h == QLatin1String("left"))
            a = Qt::AlignLeft;
        else if (h == QLatin1String("center"))
            a = Qt::AlignHCenter;
        else if (h == QLatin1String("right"))
            a = Qt::AlignRight;
        else
            fail(node, QStringLiteral("align must be left, center or right, not %1").arg(quoted(h)));
        if (v == QLatin1String("top"))
            a |= Qt::AlignTop;
        else if (v == QLatin1String("middle"))
            a |= Qt::AlignVCenter;
        else if (v == QLatin1String("bottom"))
            a |= Qt::AlignBottom;
        else
            fail(node, QStringLiteral("valign must be top, middle or bottom, not %1").arg(quoted(v)));
        return a;
    }

    ReportTemplate &m_report;
};

int lineOf(const QByteArray &data, ptrdiff_t offset)
{
    if (offset < 0)
        return 1;
    return int(QByteArrayView(data).first(qMin<qsizetype>(offset, data.size())).count('\n')) + 1;
}

} // namespace

// Returns the first band of that kind in document order, or null.
const ReportBand *ReportTemplate::band(ReportBand::Kind kind) const
{
    for (const ReportBand &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

// Returns group headers in document order, which is also the grouping order: the first is the
// outermost level.
std::vector<const ReportBand *> ReportTemplate::groupHeaders() const
{
    std::vector<const ReportBand *> out;
    for (const ReportBand &b : bands)
        if (b.kind == ReportBand::GroupHeader)
            out.push_back(&b);
    return out;
}

const ReportBand *ReportTemplate::groupFooter(const QString &field) const
{
    for (const ReportBand &b : bands)
        if (b.kind == ReportBand::GroupFooter && b.field == field)
            return &b;
    return nullptr;
}

QStringList ReportTemplate::groupFields() const
{
    QStringList out;
    for (const ReportBand *b : groupHeaders())
        out << b->field;
    return out;
}

QSizeF ReportTemplate::orientedPageSize() const
{
    return landscape ? pageSize.transposed() : pageSize;
}

// Splits a text into literal and variable parts at brackets: "Total: [Count] games" gives "Total:
// ", the variable Count, and " games". A "[" without a closing "]" stays literal, and adjacent
// literal characters are merged into one part.
std::vector<TextPart> SplitReportText(const QString &text)
{
    std::vector<TextPart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype close = text.at(i) == u'[' ? text.indexOf(u']', i + 1) : -1;
        // A "[" followed by a line break before its "]" is ordinary text, not a variable.
        if (close > i && !QStringView(text).sliced(i + 1, close - i - 1).contains(u'\n')) {
            if (!literal.isEmpty())
                parts.push_back({std::exchange(literal, QString()), false});
            parts.push_back({text.sliced(i + 1, close - i - 1), true});
            i = close + 1;
        } else {
            literal += text.at(i++);
        }
    }
    if (!literal.isEmpty())
        parts.push_back({literal, false});
    return parts;
}

// Reads the whole device, parses it, and reads it into a fresh template that replaces `report`
// only on success, so a failed read leaves `report` unchanged. parse_ws_pcdata_single keeps
// element text made only of whitespace, so a text of spaces reads as spaces.
bool ReadReportTemplate(QIODevice &device, ReportTemplate &report, QString &error)
{
    const QByteArray data = device.readAll();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
        error = QStringLiteral("line %1: %2").arg(lineOf(data, parsed.offset)).arg(text(parsed.description()));
        return false;
    }
    ReportTemplate read;
    try {
        Reader(read).read(doc.document_element());
    } catch (const TemplateError &e) {
        error = QStringLiteral("line %1: %2").arg(lineOf(data, e.offset)).arg(e.reason);
        return false;
    }
    report = std::move(read);
    return true;
}

bool ReadReportTemplate(const QString &fileName, ReportTemplate &report, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return ReadReportTemplate(file, report, error);
}

QString ShippedReportFolder()
{
    return ProgramFolder() + QStringLiteral("Templates");
}

QString UserReportFolder()
{
    // An installed copy keeps the user's templates in the user's data folder; a portable one
    // beside the shipped ones, in a folder of their own.
    return IsInstalledCopy() ? UserDataFolder() + QStringLiteral("Templates") : ProgramFolder() + QStringLiteral("Templates/User");
}

// Lists the .vgr files of both folders by base name, compared without regard to letter case. A
// user template replaces a shipped one with the same name. An empty folder name is skipped, and so
// is the user folder when it is the shipped folder. The result is sorted by name without regard to
// letter case.
std::vector<ReportTemplateFile> ListReportTemplates(const QString &shippedFolder, const QString &userFolder)
{
    std::vector<ReportTemplateFile> out;
    const auto add = [&out](const QString &folder, bool shipped) {
        if (folder.isEmpty())
            return;
        for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.vgr")}, QDir::Files)) {
            const QString name = f.completeBaseName();
            const auto same = std::find_if(out.begin(), out.end(), [&name](const ReportTemplateFile &t) {
                return t.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (same == out.end())
                out.push_back({name, f.absoluteFilePath(), shipped});
            else if (!shipped)
                *same = {name, f.absoluteFilePath(), false};
        }
    };
    add(shippedFolder, true);
    if (QFileInfo(userFolder) != QFileInfo(shippedFolder))
        add(userFolder, false);
    std::sort(out.begin(), out.end(), [](const ReportTemplateFile &a, const ReportTemplateFile &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// A path inside the shipped folder is redirected to the user folder under the same file name. Any
// other path, or any path when no shipped folder is given, is returned unchanged.
QString ReportSaveTarget(const QString &path, const QString &shippedFolder, const QString &userFolder)
{
    const QFileInfo file(path);
    if (shippedFolder.isEmpty() || file.absoluteDir() != QDir(shippedFolder))
        return path;
    return QDir(userFolder).filePath(file.fileName());
}

} // namespace vgc
