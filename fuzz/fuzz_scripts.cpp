// Feeds arbitrary bytes to the script file readers: the header block of a script (through the
// script list's scan, as at start-up) and the scripts.ini cache, whose text must read back the same
// after a write.
#include "fuzzfile.h"

#include "scripting/scriptcache.h"
#include "scripting/scriptinfo.h"

#include <cstdlib>

using namespace vgc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    IniCache ini;
    ini.parse(bytes);
    IniCache again;
    again.parse(ini.toText());
    if (again.toText() != ini.toText())
        std::abort();

    const QString folder = fuzz::scratchFolder() + QStringLiteral("/Scripts");
    QDir().mkpath(folder);
    fuzz::scratchFile(bytes, QStringLiteral("Scripts/input.ifs"));
    const QString cache = fuzz::scratchFile(bytes, QStringLiteral("scripts.ini"));
    {
        ScriptList list(folder, cache);
        list.Flush();
    }
    ScriptList fromCache(folder, cache); // now current: read back from the cache alone
    ScriptInfo::CodeOf(bytes);
    ScriptOptions options;
    options.FromText(QString::fromUtf8(bytes));
    options.ToText();
    return 0;
}
