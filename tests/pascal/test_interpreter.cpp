#include "pascal/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgc::pascal;

namespace {

std::string runCapture(Interpreter &in, const std::string &src)
{
    std::string out;
    in.setConsole([&out](std::string_view s) { out += s; }, nullptr);
    if (!in.compile(src))
        return "compile error: " + in.error().message;
    if (!in.run())
        return out + "run error: " + in.error().message;
    return out;
}

int offsetOf(const std::string &src, const std::string &needle)
{
    return int(src.find(needle));
}

} // namespace

TEST(PascalErrors, CompileErrorsCarryCodeModuleAndPosition)
{
    struct Case
    {
        std::string src;
        int code;
        std::string at;
    } cases[] = {
        {"begin x := 1; end.", ErrUnknownIdentifier, "x :="},
        {"var i: Integer; begin i := 'a' + 'bc'; end.", ErrTypeMismatch, "'a' + 'bc'"},
        {"var i: Integer; i: string; begin end.", ErrDuplicate, "i: string"},
        {"begin if then; end.", ErrSyntax, "then"},
        {"uses NoSuchUnit; begin end.", ErrUnitNotFound, "NoSuchUnit"},
        {"var s: string; begin s := 'unterminated; end.", ErrSyntax, "'unterminated"},
    };
    for (const auto &c : cases) {
        Interpreter in;
        EXPECT_FALSE(in.compile(c.src)) << c.src;
        EXPECT_EQ(in.error().code, c.code) << c.src << ": " << in.error().message;
        EXPECT_EQ(in.error().module, "MAIN");
        EXPECT_EQ(in.error().pos, offsetOf(c.src, c.at)) << c.src << ": " << in.error().message;
        EXPECT_FALSE(in.error().message.empty());
    }
}

TEST(PascalErrors, RunTimeErrorsGiveCodeAndStatementPosition)
{
    struct Case
    {
        std::string src;
        int code;
        std::string at;
    } cases[] = {
        {"var z: Integer; begin z := 0;\n  z := 5 div z; end.", ErrDivByZero, "z := 5 div"},
        {"var a: array[1..2] of Integer; i: Integer; begin i := 3;\n a[i] := 0; end.", ErrRange, "a[i]"},
        {"var i: Integer; begin i := StrToInt('x'); end.", ErrConvert, "i := StrToInt"},
        {"var o: TObject; begin o := nil; o.Free; o.ClassName; end.", ErrNilAccess, "o.ClassName"},
        {"begin raise Exception.Create('boom'); end.", ErrException, "raise"},
    };
    for (const auto &c : cases) {
        Interpreter in;
        ASSERT_TRUE(in.compile(c.src)) << in.error().message;
        EXPECT_FALSE(in.run());
        EXPECT_EQ(in.error().code, c.code) << c.src << ": " << in.error().message;
        EXPECT_EQ(in.error().pos, offsetOf(c.src, c.at)) << c.src;
        EXPECT_EQ(in.error().module, "MAIN");
    }
}

TEST(PascalHost, GlobalsKeepTheirValuesAcrossRuns)
{
    Interpreter in;
    ASSERT_TRUE(in.compile("var n: Integer; s: string; begin n := n + 1; s := s + 'x'; end."));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(in.run());
        in.releaseRunData();
    }
    VariableInfo v;
    ASSERT_TRUE(in.lookupVariable("N", v));
    EXPECT_EQ(v.type, VarType::Integer);
    EXPECT_EQ(v.intValue, 3);
    ASSERT_TRUE(in.lookupVariable("s", v));
    EXPECT_EQ(v.text, "xxx");
    EXPECT_FALSE(in.lookupVariable("missing", v));
}

TEST(PascalHost, HookStopsAnEndlessLoopWithoutError)
{
    Interpreter in;
    int calls = 0;
    in.setStatementHook([&calls](Interpreter &, int) { return ++calls >= 1000 ? int(ErrExit) : 0; });
    ASSERT_TRUE(in.compile("var n: Integer; begin while True do Inc(n); end."));
    EXPECT_TRUE(in.run());
    EXPECT_EQ(in.error().code, ErrNone);
    VariableInfo v;
    ASSERT_TRUE(in.lookupVariable("n", v));
    EXPECT_GT(v.intValue, 400);
    EXPECT_LT(v.intValue, 1000);
}

TEST(PascalHost, HookGetsTheOffsetOfEveryStatement)
{
    const std::string src = "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 2 do\n    s := s + i;\nend.";
    Interpreter in;
    std::vector<int> seen;
    in.setStatementHook([&seen](Interpreter &, int pos) {
        seen.push_back(pos);
        return 0;
    });
    ASSERT_TRUE(in.compile(src));
    ASSERT_TRUE(in.run());
    const int body = offsetOf(src, "s := s + i");
    const std::vector<int> expected = {offsetOf(src, "s := 0"), offsetOf(src, "for i"), body, body};
    EXPECT_EQ(seen, expected);
}

TEST(PascalHost, VariablesOfTheRoutinePausedInAreVisible)
{
    const std::string src = "var g: Integer;\n"
                            "procedure Outer(p: string);\n"
                            "var count: Integer;\n"
                            "  procedure Inner(var x: Integer);\n"
                            "  var r: Double;\n"
                            "  begin r := 2.5; x := x + 1; end;\n"
                            "begin count := 41; Inner(count); end;\n"
                            "begin g := 7; Outer('text'); end.";
    Interpreter in;
    const int pausePos = offsetOf(src, "x := x + 1");
    std::vector<std::string> seen;
    in.setStatementHook([&](Interpreter &self, int pos) {
        if (pos == pausePos) {
            VariableInfo v;
            for (const char *name : {"r", "x", "g", "count", "p"}) {
                if (!self.lookupVariable(name, v))
                    seen.push_back(std::string(name) + "=?");
                else if (v.type == VarType::Real)
                    seen.push_back(std::string(name) + "=" + std::to_string(v.realValue).substr(0, 3));
                else
                    seen.push_back(std::string(name) + "=" + std::to_string(v.intValue));
            }
        }
        return 0;
    });
    ASSERT_TRUE(in.compile(src)) << in.error().message;
    ASSERT_TRUE(in.run()) << in.error().message;
    // Locals of the paused routine (x is a var parameter) and globals; outer routines' locals are not.
    EXPECT_EQ(seen, (std::vector<std::string>{"r=2.5", "x=41", "g=7", "count=?", "p=?"}));
}

TEST(PascalHost, NativeFunctionsByDeclarationText)
{
    Interpreter in;
    std::vector<std::string> names;
    in.registerFunction("function PostPage(address: string; params: string): string",
                        [&names](const std::string &name, std::vector<Value> &args, Value *result, std::string &) {
                            names.push_back(name);
                            result->setString(args[0].toString() + "?" + args[1].toString());
                            return 0;
                        });
    in.registerFunction("procedure Twice(var X: Integer);", [](const std::string &, std::vector<Value> &args, Value *, std::string &) {
        args[0].setInt(args[0].toInt() * 2);
        return 0;
    });
    in.registerFunction("procedure Fail(Msg: string);", [](const std::string &, std::vector<Value> &args, Value *, std::string &msg) {
        msg = args[0].toString();
        return int(ErrCustom);
    });
    const std::string out = runCapture(in, "var n: Integer; begin n := 21; Twice(n); WriteLn(postpage('a', 'b=1'), ' ', n);"
                                           " try Fail('stop here') except WriteLn('not caught') end; WriteLn('after'); end.");
    EXPECT_EQ(out, "a?b=1 42\nrun error: stop here");
    EXPECT_EQ(in.error().code, ErrCustom);
    EXPECT_EQ(names, std::vector<std::string>{"POSTPAGE"});
}

TEST(PascalHost, ConstantsByNameTypeAndValue)
{
    Interpreter in;
    in.registerConstant("dirApp", "string", "/opt/app/");
    in.registerConstantInt("fieldYear", 17);
    EXPECT_EQ(runCapture(in, "begin WriteLn(dirApp, ' ', fieldYear + 1); end."), "/opt/app/ 18\n");
}
