#pragma once

#include <QString>
#include <QStringList>

namespace vgc {

// Field lists kept in the preferences (export fields, sort fields) hold the fields' internal names
// (AttributeName), so that they survive a change of language.
QStringList StoredFieldNames(const QStringList &displayNames);

// The field a stored name means: an internal name, a current or English display name, or, as
// older preferences wrote them, a caption from any language file of the Languages folder (letter
// case ignored). -1 when none.
int FieldIdOfStoredName(const QString &name);

// The current display names of stored fields, in their order; unknown names are dropped.
QStringList DisplayFieldNames(const QStringList &stored);

} // namespace vgc
