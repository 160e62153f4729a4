/*
 * Holds the one CatalogOptions instance, created on first use.
 */
#include "catalog/catalogoptions.h"

namespace vgc {

CatalogOptions &catalogOptions()
{
    static CatalogOptions options;
    return options;
}

} // namespace vgc
