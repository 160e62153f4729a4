// Calls the dialect's native routines with arguments made from the input: the first byte picks
// the routine, the rest become its arguments (integers and reals from raw bits, so NaN,
// infinities and extremes come up; strings of any bytes, long ones by repetition). The list of
// routines comes from their registration, so new routines are fuzzed without a change here.
// Files are refused, so no input touches the disk.
#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace vgc::pascal;

namespace {

// Console output is discarded, console input always reports failure, and every file access is
// refused with a message.
void setUp(Interpreter &in)
{
    registerStringListClasses(in);
    registerXmlClasses(in);
    in.setConsole([](std::string_view) {}, [](std::string &) { return false; });
    in.setFileGuard([](FileAccess, std::string &, std::string &message) {
        message = "no files while fuzzing";
        return FileVerdict::Refuse;
    });
}

const std::vector<RoutineInfo> &routines()
{
    // Computed once: a probe interpreter compiles an empty program with all declarations parsed,
    // and its routine list serves every later input.
    static const std::vector<RoutineInfo> list = [] {
        Interpreter probe;
        setUp(probe);
        probe.setParseAllDeclarations(true);
        probe.compile("begin end.");
        return probe.routines();
    }();
    return list;
}

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    // Past the end of the input every byte reads as 0, so short inputs still yield complete
    // argument lists.
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint64_t bits()
    {
        uint64_t v = 0;
        // Big-endian: input bytes 01 02 then the end give 0x0102000000000000.
        for (int i = 0; i < 8; ++i)
            v = v << 8 | byte();
        return v;
    }

private:
    const uint8_t *m_data;
    size_t m_size, m_pos = 0;
};

std::string charLiteral(uint8_t c)
{
    return "#" + std::to_string(int(c));
}

std::string stringArgument(Input &in)
{
    const uint8_t n = in.byte();
    // Six of the 256 values give StringOfChar with up to 1,999,999 characters; the rest give n %
    // 40 characters, so n = 45 gives 5.
    if (n >= 250) // a long run of one character
        return "StringOfChar(" + charLiteral(in.byte()) + ", " + std::to_string((in.bits() % 2000000)) + ")";
    // Starting from '' keeps a zero-character result a valid string expression.
    std::string s = "''";
    for (uint8_t i = 0; i < n % 40; ++i)
        s += " + " + charLiteral(in.byte());
    return s;
}

std::string realArgument(Input &in)
{
    const uint64_t b = in.bits();
    double d;
    std::memcpy(&d, &b, sizeof d);
    // NaN and infinities have no literal form, so the program's own variables stand in for them.
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    std::string t = buf;
    // %.17g prints 5.0 as "5"; appending ".0" keeps it a real literal.
    if (t.find_first_of(".e") == std::string::npos)
        t += ".0";
    return "(" + t + ")";
}

std::string argument(const RoutineInfo::Param &p, Input &in, std::string &decls, int &vars)
{
    if (p.byRef) {
        // A by-reference parameter needs a variable, so each one gets a fresh declaration R1, R2
        // and so on of the parameter's type.
        const std::string name = "R" + std::to_string(++vars);
        decls += name + ": " + p.typeName + ";\n";
        return name;
    }
    if (p.kind == "Integer") {
        const int64_t v = int64_t(in.bits());
        // The magnitude 9223372036854775808 does not fit as a positive literal, so the minimum is
        // written as an expression.
        return v == INT64_MIN ? "(-9223372036854775807 - 1)" : "(" + std::to_string(v) + ")";
    }
    if (p.kind == "Real")
        return realArgument(in);
    if (p.kind == "String")
        return stringArgument(in);
    if (p.kind == "Char")
        return charLiteral(in.byte());
    if (p.kind == "Boolean")
        return in.byte() & 1 ? "True" : "False";
    if (p.kind == "Enum")
        return p.typeName + "(" + std::to_string(int(in.byte())) + ")";
    if (p.kind == "Object")
        return "nil";
    if (p.kind == "Variant" || p.kind == "Array") {
        std::string items;
        const int n = in.byte() % 4;
        for (int i = 0; i < n; ++i) {
            const uint8_t k = in.byte() % 3;
            items += (i ? ", " : "")
                + (k == 0        ? stringArgument(in)
                        : k == 1 ? realArgument(in)
                                 : std::to_string(int64_t(in.bits())));
        }
        if (p.kind == "Array")
            return "[" + items + "]";
        // A Variant takes only the text before the first comma, or the unassigned V when no items
        // were made.
        return items.empty() ? "V" : items.substr(0, items.find(','));
    }
    // An unknown kind gives an empty string, and the caller then drops the whole input.
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<RoutineInfo> &list = routines();
    if (list.empty() || size == 0)
        return 0;
    Input input(data, size);
    const RoutineInfo &r = list[input.byte() % list.size()];
    std::string decls, args;
    int vars = 0;
    for (const RoutineInfo::Param &p : r.params) {
        const std::string a = argument(p, input, decls, vars);
        if (a.empty())
            return 0;
        args += (args.empty() ? "" : ", ") + a;
    }
    // Inf comes from overflowing 1e308 and NaN from Inf - Inf, each inside try so that a raise
    // does not stop the program; if the subtraction raises, NaN becomes -Inf.
    const std::string src = "var NaN, Inf: Double; V: Variant;\n" + decls
        + "begin\n  Inf := 1e308; try Inf := Inf * 10; except end; try NaN := Inf - Inf; except NaN := -Inf; end;\n  " + r.name
        + (r.params.empty() ? "" : "(" + args + ")") + ";\nend.";
    Interpreter in;
    setUp(in);
    in.setRunLimits({1000, 64 << 20});
    int steps = 0;
    // The hook counts statements and ends the run after 1000 by returning ErrExit.
    in.setStatementHook([&steps](Interpreter &, int) { return ++steps > 1000 ? int(ErrExit) : 0; });
    if (in.compile(src))
        in.run();
    // Run data is released whether or not the source compiled.
    in.releaseRunData();
    return 0;
}
