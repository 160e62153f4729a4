#include "cli/scriptrun.h"

#include <QStringList>
#include <QTextStream>

namespace vgc::cli {

int runScriptCommand(const QStringList &, QTextStream &, QTextStream &err)
{
    err << "velmaris-cli script run: not available yet" << Qt::endl;
    return 2;
}

} // namespace vgc::cli
