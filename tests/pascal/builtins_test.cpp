// Every native routine of the dialect, called with edge arguments: each call ends normally or
// with a script error, never by taking the process down. The calls are made from the
// routines' own registration, so a routine added later is covered without touching this file.

#include "pascal/interpreter.h"
#include "pascal/units.h"
#include "pascal/edgecalls.h"

#include <gtest/gtest.h>

#include <limits>

#include <map>
#include <string>
#include <vector>

using namespace vgc::pascal;

namespace {

struct Outcome
{
    int compiled = 0, failedToCompile = 0, ran = 0, scriptErrors = 0;
};

Outcome callEveryRoutine(const std::vector<RoutineInfo> &routines, const std::function<void(Interpreter &)> &setUp)
{
    Outcome o;
    for (const RoutineInfo &r : routines) {
        std::string src, call;
        for (size_t combination = 0; test::edgeCall(r, combination, src, call); ++combination) {
            Interpreter in;
            in.setConsole([](std::string_view) {}, [](std::string &) { return false; });
            setUp(in);
            in.setRunLimits({1000, 256 << 20});
            if (!in.compile(src)) {
                ++o.failedToCompile;
                continue;
            }
            ++o.compiled;
            if (in.run()) {
                ++o.ran;
            } else {
                ++o.scriptErrors;
                EXPECT_NE(in.error().code, ErrNone) << call;
            }
            in.releaseRunData();
        }
    }
    return o;
}

} // namespace

TEST(PascalBuiltins, EveryRoutineWithEdgeArgumentsEndsInAResultOrAScriptError)
{
    Interpreter probe;
    registerStringListClasses(probe);
    registerXmlClasses(probe);
    probe.setParseAllDeclarations(true);
    ASSERT_TRUE(probe.compile("begin end.")) << probe.error().message;
    const std::vector<RoutineInfo> routines = probe.routines();
    ASSERT_GT(routines.size(), 80u);
    const Outcome o = callEveryRoutine(routines, [](Interpreter &in) {
        registerStringListClasses(in);
        registerXmlClasses(in);
    });
    // Most calls compile; the rest are argument combinations the compiler refuses outright.
    EXPECT_GT(o.compiled, o.failedToCompile * 3) << o.compiled << " compiled, " << o.failedToCompile << " not";
    EXPECT_GT(o.ran, 0);
    EXPECT_GT(o.scriptErrors, 0);
}

TEST(PascalBuiltins, DatesWithoutACalendarDayAreConversionErrors)
{
    // Each once took the process down or read outside the month names.
    const char *const calls[] = {
        "S := FormatDateTime('mmm', -693594)",
        "S := FormatDateTime('mmmm dddd', NaN)",
        "S := FormatDateTime('yyyy', 1e300)",
        "S := DateToStr(-1e18)",
        "S := DateTimeToStr(NaN)",
        "N := DayOfWeek(Inf)",
        // Found by fuzz_builtins: the routines that take a date apart overflowed on huge days.
        "N := YearOf(1e100)",
        "N := MonthOf(-1e100)",
        "D := IncMonth(1e100, 1)",
        "N := DaysBetween(2e130, 0)",
    };
    for (const char *call : calls) {
        Interpreter in;
        // Float overflow raises in scripts, so the host hands over the values no arithmetic may make.
        in.registerFunction("function HostInf: Double;", [](const std::string &, std::vector<Value> &, Value *r, std::string &) {
            r->setReal(std::numeric_limits<double>::infinity());
            return 0;
        });
        in.registerFunction("function HostNaN: Double;", [](const std::string &, std::vector<Value> &, Value *r, std::string &) {
            r->setReal(std::numeric_limits<double>::quiet_NaN());
            return 0;
        });
        const std::string src = std::string("var S: string; N: Integer; D, NaN, Inf: Double;\nbegin Inf := HostInf; NaN := HostNaN;\n") + call
            + "; end.";
        ASSERT_TRUE(in.compile(src)) << call << ": " << in.error().message;
        EXPECT_FALSE(in.run()) << call;
        EXPECT_EQ(in.error().code, ErrConvert) << call << ": " << in.error().message;
    }
    Interpreter in;
    std::string out;
    in.setConsole([&out](std::string_view s) { out += s; }, nullptr);
    ASSERT_TRUE(in.compile(
        "begin WriteLn(FormatDateTime('d mmm yyyy', -693593)); WriteLn(FormatDateTime('d mmmm yyyy', 2958465)); end."));
    ASSERT_TRUE(in.run()) << in.error().message;
    EXPECT_EQ(out, "1 Jan 0001\n31 December 9999\n");
}

TEST(PascalBuiltins, TheCompilersOwnHelpersCannotBeNamed)
{
    // They take raw cells: an integer passed as an array was read as a pointer.
    const char *const programs[] = {
        "var A: Int64; begin A := _CopyArr(12345, 0, 1); end.",
        "var S: string; begin S := _VarToStr(_VarFromInt(1, 999)); end.",
        "type TF = function(A, B, C: Int64): Int64; var F: TF; begin F := @_CopyArr; F(1, 2, 3); end.",
    };
    for (const char *src : programs) {
        Interpreter in;
        EXPECT_FALSE(in.compile(src)) << src;
        EXPECT_EQ(in.error().code, ErrUnknownIdentifier) << src << ": " << in.error().message;
    }
}
