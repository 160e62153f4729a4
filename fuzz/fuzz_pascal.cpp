// Feeds arbitrary text to the Pascal compiler, and runs what compiles for a bounded number of
// statements, under a call depth and memory ceiling. Includes are served from memory, so the
// directives take part; no file is read.
#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <cstdint>
#include <string>

using namespace vgc::pascal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string src(reinterpret_cast<const char *>(data), size);
    Interpreter in;
    in.setConsole([](std::string_view) {}, [](std::string &) { return false; });
    in.setUsesHook([](Interpreter &self, const std::string &unit) {
        if (unit != "SYSTEM")
            return int(ErrUnitNotFound);
        registerStringListClasses(self);
        registerXmlClasses(self);
        registerJsonClasses(self);
        return 0;
    });
    // Every include gets a piece of the input itself, so nesting and recursion are reached too.
    in.setIncludeHook([&src](Interpreter &, const std::string &name, const std::string &, std::string &text, std::string &resolved) {
        text = src.substr(0, std::min<size_t>(src.size(), 200 + name.size()));
        resolved = name;
        return !name.empty() && name[0] != 'x';
    });
    // No input reads or writes a file of the machine.
    in.setFileGuard([](FileAccess, std::string &, std::string &message) {
        message = "no files while fuzzing";
        return FileVerdict::Refuse;
    });
    // Small ceilings keep each input fast; what they guard is tested, not their size.
    in.setRunLimits({10000, 64 << 20});
    int steps = 0;
    in.setStatementHook([&steps](Interpreter &, int) { return ++steps > 20000 ? int(ErrExit) : 0; });
    if (in.compile(src))
        in.run();
    in.releaseRunData();
    return 0;
}
