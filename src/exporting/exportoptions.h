#pragma once

#include "catalog/game.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vgc {

// The six export formats, in the order of the export window's format list.
enum class ExportFormat : int { Html = 0, Csv = 1, Sql = 2, Pictures = 3, Xml = 4, Qvr = 5 };
inline constexpr int ExportFormatCount = 6;

// What the export window shows for a format.
struct ExportFormatInfo
{
    const char *caption;          // format list caption
    const char *defaultExtension; // without dot; empty for Pictures
    const char *filter;           // save-dialog filter, "description|patterns"
    int titleMessage;             // index of the save dialog's title in the window's messages
    const char *progressName;     // name in the progress text; empty = the target folder
};
const ExportFormatInfo &FormatInfo(ExportFormat format);

// Sort choice before the export (every format but Pictures).
enum ExportSortOrder : int {
    SortByNumber = 0,
    SortByOriginalTitle = 1,
    SortByTranslatedTitle = 2,
    SortByFormattedTitle = 3,
    SortAdvanced = 4 // by ExportOptions::sortFields
};

// Which template the HTML page displays; matters with exportBoth off.
enum class HtmlTemplateKind : int { Full = 0, Individual = 1 };

// Everything one export reads from the preferences and the export window. Defaults are the
// preferences' defaults; the window (or the command line) fills the rest.
struct ExportOptions
{
    // Common choices.
    int gameState = StateAll;      // Export.Includegam
    int sortOrder = SortByNumber;  // Export/Sort.Order
    QStringList sortFields;        // Export/Sort/Fields (display names)
    bool copyPictures = true;      // Options/Export.CopyPictures
    bool copyPicturesNew = false;  // Options/Export.CopyPicturesNew
    bool addZeroes = false;        // Options/Export.AddZeroes
    int expFileStyle = 0;          // Options/Export.ExpFileStyle: 0 export name, 1 catalog name, 2 title
    QString expFileExt;            // Options/Export.ExpFileExt; empty = the export file's extension
    int forcePicSizeW = -1;        // Options/Export.ForcePicSizeW; negative = no attribute
    int forcePicSizeH = -1;        // Options/Export.ForcePicSizeH

    // HTML.
    QString fullTemplate;          // template texts (lines joined with CR LF)
    QString individualTemplate;
    bool exportBoth = true;        // Export/HTML.ExportBoth
    HtmlTemplateKind displayed = HtmlTemplateKind::Full;
    QString lineBreak = QStringLiteral("<br />"); // Options/Export.LineBreak; empty keeps line breaks
    QString templatesFolder;       // where appr*.gif come from; empty = ProgramFolder() + "Templates"
    // $$TOTALGAMES and $$TOTALDISKS when the exported list is a sample of the real one (the
    // preview); negative = counted from the exported games.
    qint64 totalGames = -1;
    qint64 totalDisks = -1;

    // Delimited text.
    QString csvDelimiter = QStringLiteral(",");   // Export/CSV.Delimiter ("[tab]" = TAB)
    QString csvBloc = QStringLiteral("\"");       // Export/CSV.Bloc; empty = no quoting
    QString csvLinebreaks = QStringLiteral(" ");  // Export/CSV.Linebreaks
    bool csvColumnTitles = false;                 // Export/CSV.ColumnTitles
    QStringList csvFields;                        // Export/CSV/Fields (display names, in order)

    // SQL.
    QString sqlTableName = QStringLiteral("games");  // Export/SQL.SQLTableName
    bool sqlUpdate = false;                          // Export/SQL.SQLUpdate (drop and create then off)
    bool sqlDrop = true;                             // Export/SQL.SQLDrop
    bool sqlCreate = true;                           // Export/SQL.SQLCreate
    QString sqlLinebreaks = QStringLiteral("\\n");   // Export/SQL.SQLLinebreaks
    QString sqlDate = QStringLiteral("yyyy'-'mm'-'dd"); // Options/Export.SQLDate; empty = short date
    QStringList sqlFields;                           // Export/SQL/Fields (display names, in order)

    // XML catalog picture naming (Export/XML); the first true one of title, number wins.
    bool xmlPicNamOriginal = true;
    bool xmlPicNamNum = false;
    bool xmlPicNamTitle = false;
    bool xmlPicNamPrefix = false;

    // Pictures: 0 chosen name + number, 1 number, 2 formatted title (Export.ImgFileName).
    int imgFileName = 0;

    // Moment used for $$DATE and $$TIME; invalid = now.
    QDateTime now;
};

} // namespace vgc
