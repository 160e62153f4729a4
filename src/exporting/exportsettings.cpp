/*
 * Converts between the preferences' Export and Options/Export groups and an ExportOptions value.
 * Reading keeps the game state and sort order inside their known ranges, turns stored field names
 * into display names and forces drop and create off in update mode. Storing writes back only part
 * of what reading fills: the zero padding, file style, extension, forced picture sizes, line break
 * and SQL date are left as they are in the preferences.
 */
#include "exporting/exportsettings.h"

#include "catalog/fields.h"
#include "settings/settings.h"
#include "settings/storedfields.h"

namespace vgc {

ExportOptions ExportOptionsFromSettings(const Settings &settings)
{
    const ExportKeys &e = settings.Export;
    const auto &x = settings.Options.Export;
    ExportOptions o;
    // A stored value outside StateAll..StateVisible, for example one from a damaged preferences
    // file, falls back to StateAll instead of passing through.
    o.gameState = e.Includegam >= StateAll && e.Includegam <= StateVisible ? e.Includegam : StateAll;
    o.sortOrder = e.Sort.Order >= SortByNumber && e.Sort.Order <= SortAdvanced ? e.Sort.Order : SortByNumber;
    // Long-text fields are dropped here, so a stored sort on such a field never reaches the
    // export's sort.
    for (const QString &name : DisplayFieldNames(e.Sort.Fields))
        if (FieldKindOf(FieldIdOfName(name)) != FieldKind::LongText)
            o.sortFields << name;
    o.copyPictures = x.CopyPictures;
    o.copyPicturesNew = x.CopyPicturesNew;
    o.addZeroes = x.AddZeroes;
    // The file style and extension are copied without any check at this point.
    o.expFileStyle = x.ExpFileStyle;
    o.expFileExt = x.ExpFileExt;
    o.forcePicSizeW = x.ForcePicSizeW;
    o.forcePicSizeH = x.ForcePicSizeH;
    o.lineBreak = x.LineBreak;
    o.sqlDate = x.SQLDate;

    o.exportBoth = e.HTML.ExportBoth;
    o.csvDelimiter = e.CSV.Delimiter;
    o.csvBloc = e.CSV.Bloc;
    o.csvLinebreaks = e.CSV.Linebreaks;
    o.csvColumnTitles = e.CSV.ColumnTitles;
    o.csvFields = DisplayFieldNames(e.CSV.Fields);
    o.sqlTableName = e.SQL.SQLTableName;
    o.sqlUpdate = e.SQL.SQLUpdate;
    // Update statements never go with drop and create.
    o.sqlDrop = e.SQL.SQLDrop && !o.sqlUpdate;
    o.sqlCreate = e.SQL.SQLCreate && !o.sqlUpdate;
    o.sqlLinebreaks = e.SQL.SQLLinebreaks;
    o.sqlFields = DisplayFieldNames(e.SQL.Fields);
    o.xmlPicNamOriginal = e.XML.XMLPicNamOriginal;
    o.xmlPicNamNum = e.XML.XMLPicNamNum;
    o.xmlPicNamTitle = e.XML.XMLPicNamTitle;
    o.xmlPicNamPrefix = e.XML.XMLPicNamPrefix;
    o.imgFileName = e.ImgFileName;
    return o;
}

// Field lists are turned back from display names into stored names with StoredFieldNames.
void StoreExportOptions(Settings &settings, const ExportOptions &o)
{
    ExportKeys &e = settings.Export;
    e.Includegam = o.gameState;
    e.Sort.Order = o.sortOrder;
    e.Sort.Fields = StoredFieldNames(o.sortFields);
    settings.Options.Export.CopyPictures = o.copyPictures;
    settings.Options.Export.CopyPicturesNew = o.copyPicturesNew;
    e.HTML.ExportBoth = o.exportBoth;
    e.CSV.Delimiter = o.csvDelimiter;
    e.CSV.Bloc = o.csvBloc;
    e.CSV.Linebreaks = o.csvLinebreaks;
    e.CSV.ColumnTitles = o.csvColumnTitles;
    e.CSV.Fields = StoredFieldNames(o.csvFields);
    e.SQL.SQLTableName = o.sqlTableName;
    e.SQL.SQLUpdate = o.sqlUpdate;
    // In update mode options read through ExportOptionsFromSettings already hold false here, so
    // storing them back also turns the stored drop and create flags off.
    e.SQL.SQLDrop = o.sqlDrop;
    e.SQL.SQLCreate = o.sqlCreate;
    e.SQL.SQLLinebreaks = o.sqlLinebreaks;
    e.SQL.Fields = StoredFieldNames(o.sqlFields);
    e.XML.XMLPicNamOriginal = o.xmlPicNamOriginal;
    e.XML.XMLPicNamNum = o.xmlPicNamNum;
    e.XML.XMLPicNamTitle = o.xmlPicNamTitle;
    e.XML.XMLPicNamPrefix = o.xmlPicNamPrefix;
    e.ImgFileName = o.imgFileName;
}

} // namespace vgc
