#pragma once

#include <QStringList>

namespace vgc {

// The few preferences the catalog itself reads. The preferences code fills the one instance;
// everything in the catalog library reads it from here.
struct CatalogOptions
{
    bool ratingTrunc = false;   // show ratings as whole numbers
    int titleColumn = 2;        // FormattedTitle format used for "Formatted Title" (0..4)
    bool prefixesUse = false;   // move leading articles to the end
    QStringList prefixes;       // articles, compared ignoring letter case
};

CatalogOptions &catalogOptions();

} // namespace vgc
