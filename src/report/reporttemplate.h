#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;

namespace vgc {

// One piece of an object's text: literal text, or a variable written "[Name]" in the template.
struct TextPart
{
    QString text;
    bool variable = false;
};

// Something placed on a band, in millimetres from the band's top left corner.
struct ReportObject
{
    enum Kind { Text, Picture, Line, Rect };
    enum Frame { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

    Kind kind = Text;
    QRectF rect;           // for a line: from topLeft to bottomRight
    QString source;        // the text as written in the template
    std::vector<TextPart> parts;
    QFont font;            // point size in points
    QColor color = Qt::black;
    QColor fill;           // invalid: no fill
    QColor frameColor = Qt::black;
    double frameWidth = 0.2; // mm, also the width of a line
    int frame = 0;         // Frame bits
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
};

// A horizontal strip of a page, printed once per occasion its kind names.
struct ReportBand
{
    enum Kind { ReportTitle, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };

    Kind kind = Detail;
    double height = 0; // mm
    bool canGrow = false;
    QString field;     // group bands: the attribute name of the field the group follows
    int columns = 1;   // detail: records side by side, filled across then down
    double columnGap = 0;
    std::vector<ReportObject> objects;
};

// One report template (".vgr"): the page and its bands.
struct ReportTemplate
{
    QString title;
    QSizeF pageSize{210, 297}; // mm, portrait
    bool landscape = false;
    QRectF margins{15, 15, 15, 15}; // left, top, right, bottom as x, y, width, height
    QString onlyWith; // a field; records where it is empty are left out
    std::vector<ReportBand> bands;

    const ReportBand *band(ReportBand::Kind kind) const;
    // Group headers, outermost first; a group footer belongs to the header with its field.
    std::vector<const ReportBand *> groupHeaders() const;
    const ReportBand *groupFooter(const QString &field) const;
    QStringList groupFields() const;
    QSizeF orientedPageSize() const;
};

// Reading templates: false with `error` as "line N: reason" (or the file's problem) on failure.
bool ReadReportTemplate(QIODevice &device, ReportTemplate &report, QString &error);
bool ReadReportTemplate(const QString &fileName, ReportTemplate &report, QString &error);

// Report template files: the shipped ones in one folder and the user's own in another. A user's
// template hides a shipped one of the same name, and edits of a shipped template are saved as a
// user's template, so that the shipped files stay as they came.
struct ReportTemplateFile
{
    QString name; // the file name without ".vgr"
    QString path;
    bool shipped = false;
};
// The shipped Templates folder, and the folder of the user's own and changed templates.
QString ShippedReportFolder();
QString UserReportFolder();
// The templates of both folders by name (case-insensitive), the user's winning.
std::vector<ReportTemplateFile> ListReportTemplates(const QString &shippedFolder, const QString &userFolder);
// The file edits of `path` are written to: in the user's folder when `path` is in the shipped one.
QString ReportSaveTarget(const QString &path, const QString &shippedFolder, const QString &userFolder);

// Splits a text into literals and "[Name]" variables; an unclosed "[" stays literal.
std::vector<TextPart> SplitReportText(const QString &text);

} // namespace vgc
