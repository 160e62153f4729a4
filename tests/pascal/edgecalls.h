#pragma once

// Programs that call one native routine with edge arguments (zero, negative, huge, empty, NaN,
// very long strings), made from the routine's registration: tests of the interpreter and of the
// script API call every routine through them.

#include "pascal/interpreter.h"

#include <map>
#include <string>
#include <vector>

namespace vgc::pascal::test {

// Edge values per parameter kind, as Pascal expressions over the variables the program declares.
inline const std::map<std::string, std::vector<std::string>> kEdges = {
    {"Integer", {"0", "-1", "1", "MaxInt", "-MaxInt - 1", "I64", "-I64", "255", "100000000"}},
    {"Real", {"0.0", "-1.0", "NaN", "Inf", "-Inf", "1e308", "-693594.0", "2958466.0", "0.5"}},
    {"String", {"''", "'x'", "Long", "'%s%d% mmmm dddd c t'", "#0", "'-1'", "'NaN'", "'1e400'", "Utf"}},
    {"Char", {"#0", "'a'", "#255", "' '", "#13", "'%'", "'9'", "#1", "'z'"}},
    {"Boolean", {"False", "True"}},
    {"Variant", {"V", "0", "'x'", "1.5", "Long", "-1", "True", "NaN", "I64"}},
    {"Object", {"nil"}},
};

// A value for a parameter: by reference a variable of its own type, else an edge expression.
inline std::string edgeArgument(const RoutineInfo::Param &p, size_t level, std::string &decls, int &vars)
{
    if (p.byRef) {
        const std::string name = "R" + std::to_string(++vars);
        decls += name + ": " + p.typeName + ";\n";
        return name;
    }
    if (p.kind == "Array")
        return level % 3 == 0 ? "[]" : level % 3 == 1 ? "[I64, Long, NaN, nil, #0]" : "['%', -1, '%s%s%s%d']";
    if (p.kind == "Enum")
        return p.typeName + "(" + (level % 2 ? "255" : "0") + ")";
    const auto it = kEdges.find(p.kind);
    if (it == kEdges.end())
        return {};
    return it->second[level % it->second.size()];
}

// Each edge of every parameter against other edges of the rest: 18
// combinations per routine (one for a routine without parameters). False for a combination
// that does not exist or a parameter kind without edges.
inline bool edgeCall(const RoutineInfo &r, size_t combination, std::string &program, std::string &call)
{
    if (combination >= 18 || (r.params.empty() && combination > 0))
        return false;
    const size_t level = combination % 9, shift = combination / 9 + 1;
    std::string decls, args;
    int vars = 0;
    for (size_t i = 0; i < r.params.size(); ++i) {
        const std::string a = edgeArgument(r.params[i], level + shift * i, decls, vars);
        if (a.empty())
            return false;
        args += (args.empty() ? "" : ", ") + a;
    }
    call = r.name + (r.params.empty() ? "" : "(" + args + ")");
    program = "var Long, Utf: string; I64: Int64; NaN, Inf: Double; V: Variant;\n" + decls
        + "begin\n  Long := StringOfChar('x', 100000); Utf := #$C3#$A9 + #$FF; I64 := 9223372036854775807;\n"
          // Float overflow raises in scripts: where it does, the largest values stand in.
          "  Inf := 1e308; try Inf := Inf * 10; except end; try NaN := Inf - Inf; except NaN := -Inf; end;\n  "
        + call + ";\nend.";
    return true;
}

} // namespace vgc::pascal::test
