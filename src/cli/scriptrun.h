#pragma once

#include <QStringList>

class QTextStream;

namespace vgc::cli {

// velmaris-cli script run.
int runScriptCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace vgc::cli
