#pragma once

#include <QString>
#include <QStringList>

namespace vgc {

// HTML template files and tags.

// Loads a template: UTF-8 when the bytes are valid UTF-8, else Windows-1252; its lines joined
// with CR LF. On failure `error` holds the system's reason.
bool LoadTemplateFile(const QString &fileName, QString &text, QString *error);
// Writes the template's lines, each followed by CR LF.
bool SaveTemplateFile(const QString &fileName, const QString &text, QString *error);

// "<img src="apprN.gif" alt="N/4" />" for a rating in tenths; empty when unset or above 10.
QString AppreciationTag(qint32 ratingTenths);

// The item tags in replacement order ("$$ITEM_RECNR" ... "$$ITEM_FILEINDIV").
QStringList HtmlItemTags();

// One entry of the "Insert Tag" menu: the caption (for Game entries the field's current
// display name) and the text inserted.
struct TemplateTag
{
    QString caption;
    QString tag;
};
QList<TemplateTag> GeneralTags();
QList<TemplateTag> CatalogTags(); // an entry with an empty tag is the separator
QList<TemplateTag> GameTags();

} // namespace vgc
