#pragma once

#include <QString>

namespace vgc {

// "Description|*.a;*.b" (the form engines and writers give) as a file dialog filter,
// "Description (*.a *.b)". A description's own pattern list in parentheses is replaced.
QString DialogFilter(const QString &pipeFilter);

} // namespace vgc
