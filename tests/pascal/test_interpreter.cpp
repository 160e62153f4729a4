/*
 * Exercises the Pascal Interpreter through its host-facing API with GoogleTest. It covers compile
 * and run errors with their codes, messages, modules and byte offsets; the statement, uses,
 * include and file-guard hooks; native functions, constants and host classes; and the limits on
 * call depth and memory. A typical test installs hooks and registrations first, then calls
 * compile, then run, and reads error() afterwards; runCapture bundles that order and returns the
 * console text. Expected positions are found by searching the source for a snippet, so each
 * snippet must first occur at the intended place. releaseRunData is called between runs to destroy
 * what a script left alive, and g_counters counts the host objects still living.
 */
#include "pascal/includefile.h"
#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vgc::pascal;

namespace {

// Installs a console writer that appends to a local string, then compiles and runs. A compile
// failure discards any output and returns only the prefixed message. A run failure keeps what was
// printed before it, so output "a" followed by the error "boom" gives "arun error: boom".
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

// Returns the byte offset of the first occurrence of needle. Tests pass a snippet that starts
// exactly at the token or statement an error position or hook offset should name.
int offsetOf(const std::string &src, const std::string &needle)
{
    return int(src.find(needle));
}

} // namespace

// Each case compiles in a fresh Interpreter and checks the code, the module "MAIN" for top-level
// source, and the position. For example, "x :=" in "begin x := 1; end." is at byte 6, which is
// where the unknown identifier starts.
TEST(PascalErrors, CompileErrorsCarryCodeModuleAndPosition)
{
    // The `at` text marks the blamed token itself. For an unterminated string that is the opening
    // quote, and for a duplicate it is the second declaration.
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
        // The position is a byte offset into the source, not a line or a column.
        EXPECT_EQ(in.error().pos, offsetOf(c.src, c.at)) << c.src << ": " << in.error().message;
        EXPECT_FALSE(in.error().message.empty());
    }
}

// A run-time error reports the start of the statement that failed, not the faulting operand, so
// the division by zero points at "z := 5 div" on the second line. Free on a nil object does not
// fail here; the error comes at the next statement, o.ClassName.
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
        // These sources must compile cleanly, so any failure seen afterwards comes from run.
        ASSERT_TRUE(in.compile(c.src)) << in.error().message;
        EXPECT_FALSE(in.run());
        EXPECT_EQ(in.error().code, c.code) << c.src << ": " << in.error().message;
        EXPECT_EQ(in.error().pos, offsetOf(c.src, c.at)) << c.src;
        EXPECT_EQ(in.error().module, "MAIN");
    }
}

// Each case must fail to compile with this exact message text. The console is replaced by a writer
// that drops output, so nothing is printed during the test.
TEST(PascalErrors, CompileErrorsSayWhatAndWhere)
{
    struct Case
    {
        std::string src, message, at; // `at`: the text the position points to ("" for the end of the source)
    } cases[] = {
        // a for loop's variable is read-only in its body
        {"var i: Integer; begin for i := 1 to 3 do i := 5; end.", "Illegal assignment to for-loop variable 'i'", "i := 5"},
        {"var i: Integer; begin for i := 1 to 3 do begin Inc(i, 2); end; end.", "Illegal assignment to for-loop variable 'i'", "i, 2"},
        {"var i: Integer; procedure P(var X: Integer); begin end; begin for i := 1 to 3 do P(i); end.",
         "Illegal assignment to for-loop variable 'i'", "i); end."},
        {"var i: Integer; begin for i := 1 to 3 do for i := 1 to 2 do; end.", "Illegal assignment to for-loop variable 'i'", "i := 1 to 2"},
        // a missing ";" belongs right after the token before it
        {"begin\n  WriteLn('x')\n  WriteLn('y');\nend.", "\";\" expected", "\n  WriteLn('y')"},
        {"var a: Integer;\nbegin\n  a := 1\n  a := 2;\nend.", "\";\" expected", "\n  a := 2"},
        {"var a: Integer;\nbegin\n  case a of\n    1: a := 2\n    2: a := 3;\n  end;\nend.", "\";\" expected", "\n    2:"},
        {"var a: Integer\nb: Integer;\nbegin end.", "\";\" expected", "\nb:"},
        {"var a: Integer;\nbegin\n  if a = 1 then a := 2; else a := 3;\nend.", "';' not allowed before ELSE", "else a := 3"},
        // built-ins and members are named as the script wrote them; characters are shown whole
        {"var s: string; begin s := Copy('abc'); end.", "Wrong number of parameters specified for call to 'Copy'", "Copy("},
        {"var i: Integer; begin i := Length(); end.", "Wrong number of parameters specified for call to 'Length'", "Length("},
        {"var o: TObject; begin o := TObject.Create; o.FreeNow; end.", "Unknown member 'FreeNow' of class TObject", "FreeNow"},
        {"var i: Integer; begin i := 1 \xE2\x82\xAC 2; end.", "Invalid character '\xE2\x82\xAC'", "\xE2\x82\xAC"},
        {"var i: Integer; begin i := 1 \xE9 2; end.", "Invalid character #$E9", "\xE9"},
        {"var s: string[300]; begin end.", "String length must lie in 1..255", "string[300]"},
    };
    for (const auto &c : cases) {
        Interpreter in;
        in.setConsole([](std::string_view) {}, nullptr);
        EXPECT_FALSE(in.compile(c.src)) << c.src;
        EXPECT_EQ(in.error().message, c.message) << c.src;
        // A missing ";" is blamed on the whitespace after the previous token, which is why those
        // snippets begin with a newline.
        EXPECT_EQ(in.error().pos, offsetOf(c.src, c.at)) << c.src << ": " << in.error().message;
    }
    // Lines and columns count characters: a UTF-8 sequence is one column.
    const std::string text = "ab\n\xC3\xA9t\xC3\xA9 x";
    EXPECT_EQ(textPlace(text, 0).line, 1);
    EXPECT_EQ(textPlace(text, int(text.find('x'))).line, 2);
    // The 'x' is at byte 9 of the text. On its line it follows two 2-byte sequences, a 't' and a
    // space, so its column is 5, not the byte column 7.
    EXPECT_EQ(textPlace(text, int(text.find('x'))).column, 5);
}

// Range messages give the index and the bounds that apply. A dynamic array of length 2 reports
// 0..1, a string of length 5 reports 1..5, and an empty array or string gets its own wording
// instead of bounds.
TEST(PascalErrors, RunTimeErrorsSayWhat)
{
    // The message stays Delphi's (a script may compare it); the report adds the case.
    struct Case
    {
        std::string src, message;
    } cases[] = {
        {"var a: array[1..3] of Integer; i: Integer; begin i := 4; a[i] := 1; end.", "Range check error: index 4 outside 1..3"},
        {"var a: array[-2..2] of string; i: Integer; begin i := -3; WriteLn(a[i]); end.", "Range check error: index -3 outside -2..2"},
        {"type TRec = record A: array[10..11] of Integer; end; var r: TRec; i: Integer; begin i := 9; r.A[i] := 1; end.",
         "Range check error: index 9 outside 10..11"},
        {"var d: array of Integer; i: Integer; begin SetLength(d, 2); i := 2; d[i] := 1; end.", "Range check error: index 2 outside 0..1"},
        {"var d: array of Integer; begin WriteLn(d[0]); end.", "Range check error: index 0 of an empty array"},
        {"var s: string; i: Integer; begin s := 'hello'; i := 7; WriteLn(s[i]); end.", "Range check error: index 7 outside 1..5"},
        {"var s: string; begin s[1] := 'x'; end.", "Range check error: index 1 of an empty string"},
        {"var x, y: Double; begin x := 1e300; y := x * x; end.", "Floating point overflow"},
    };
    for (const auto &c : cases) {
        // With a statement hook the interpreter runs other code: both forms say the same.
        for (const bool hook : {false, true}) {
            Interpreter in;
            in.setConsole([](std::string_view) {}, nullptr);
            // A hook that returns 0 lets every statement run. It is installed only so the hooked
            // form of execution is the one exercised.
            if (hook)
                in.setStatementHook([](Interpreter &, int) { return 0; });
            ASSERT_TRUE(in.compile(c.src)) << in.error().message;
            EXPECT_FALSE(in.run());
            EXPECT_EQ(in.error().message, c.message) << c.src << (hook ? " (hook)" : "");
        }
    }
    // Inside the script, the caught ERangeError's Message is only "Range check error", without the
    // index 0 and the bounds 1..3 that the host-side report adds.
    Interpreter in;
    EXPECT_EQ(runCapture(in, "var a: array[1..3] of Integer; i: Integer; begin i := 0;\n"
                             "try a[i] := 1; except on E: ERangeError do WriteLn(E.Message); end; end."),
              "Range check error\n");
}

// A loop variable the routine does not hold in a register (a global, a var parameter, a variable
// of the enclosing routine) is stepped in memory: both directions, every width, and a variable
// the body changes behind the loop's back.
TEST(PascalStatements, ForLoopsOverVariablesOutsideTheRoutine)
{
    // Each pair holds a source and its exact console output. The Int64 loops cross the 32-bit
    // bounds in both directions, the Cardinal loop reaches 4294967295, and its downto loop must
    // stop at 0 instead of wrapping. The Byte loop ends at 255 and the Char loop steps down from
    // 'c'.
    const std::pair<std::string, std::string> cases[] = {
        {"var g: Int64; procedure P; begin for g := 2147483646 to 2147483649 do Write(g, ' '); "
         "for g := -2147483647 downto -2147483650 do Write(g, ' '); end; begin P; end.",
         "2147483646 2147483647 2147483648 2147483649 -2147483647 -2147483648 -2147483649 -2147483650 "},
        {"var c: Cardinal; procedure P; begin for c := 4294967293 to 4294967295 do Write(c, ' '); "
         "for c := 2 downto 0 do Write(c, ' '); end; begin P; end.",
         "4294967293 4294967294 4294967295 2 1 0 "},
        {"var b: Byte; ch: Char; procedure P; begin for b := 253 to 255 do Write(b, ' '); "
         "for ch := 'c' downto 'a' do Write(ch); end; begin P; end.",
         "253 254 255 cba"},
        {"procedure P(var i: Integer); begin for i := 3 downto 1 do Write(i); end; "
         "var k: Integer; begin P(k); Write(' ', k); end.",
         "321 1"},
        {"procedure Outer; var i: Integer; procedure Show; begin Write(i); end; "
         "begin for i := 1 to 3 do Show; for i := 3 downto 1 do Show; end; begin Outer; end.",
         "123321"},
        // The body moves a global loop variable past its limit: the loop ends as the
        // register form does, instead of counting on until the variable wraps (the third
        // turn's Break only keeps a wrong loop from running for ever).
        {"var g, n: Integer; procedure Jump(v: Integer); begin g := v; end; procedure P; begin "
         "for g := 1 to 10 do begin Write(g, ' '); Inc(n); if n = 3 then Break; Jump(100); end; Write(g, ' '); "
         "n := 0; for g := 10 downto 1 do begin Write(g, ' '); Inc(n); if n = 3 then Break; Jump(-100); end; Write(g); "
         "end; begin P; end.",
         "1 100 10 -100"},
    };
    for (const auto &[src, want] : cases) {
        Interpreter in;
        // The last case traces as follows. g=1 prints "1 ", Jump stores 100, and the loop ends and
        // prints "100 ". The downto loop prints "10 ", Jump stores -100, and the final Write shows
        // -100. After an early exit, the variable holds what the body stored.
        EXPECT_EQ(runCapture(in, src), want) << src;
    }
}

// X := X + pieces reads X before the pieces (left to right) when a piece changes X: through
// a global, a var parameter or a nested routine. Free Pascal reads it after the call in some
// of these, so they are here rather than in programs/.
TEST(PascalStrings, AppendReadsTheTargetBeforePiecesThatChangeIt)
{
    // Outer and Local use nested and local variables, Through uses a var parameter, and the main
    // block uses a global. Only the target is read first; later pieces such as Length(x) see the
    // value a call before them stored.
    const std::string src = R"(
var
  g: string;

function Modify: string;
begin
  g := 'changed';
  Result := '!';
end;

function Bump(var x: string): string;
begin
  x := x + '+';
  Result := '#';
end;

procedure Through(var x: string);
begin
  x := x + Modify + IntToStr(Length(x));
end;

function Outer: string;
var
  acc: string;

  function Grow: string;
  begin
    acc := acc + '*';
    Result := '.';
  end;

begin
  acc := 'a';
  acc := acc + Grow + Grow;
  Result := acc;
end;

procedure Local;
var
  s: string;
begin
  s := 'L';
  s := s + Bump(s) + 'x';
  WriteLn(s);
end;

begin
  g := 'g';
  g := g + Modify + 'x';
  WriteLn(g);
  g := 'g';
  Through(g);
  WriteLn(g);
  WriteLn(Outer);
  Local;
end.
)";
    Interpreter in;
    // Trace: g is read as 'g' before Modify stores 'changed', giving "g!x". In Through, x is read
    // as 'g', then Length(x) sees 'changed', giving "g!7". acc is read as 'a' before two Grow
    // calls, giving "a..". s is read as 'L' before Bump, giving "L#x".
    EXPECT_EQ(runCapture(in, src), "g!x\ng!7\na..\nL#x\n");
}

// Globals belong to the compiled program, not to one run. Three runs after a single compile leave
// n at 3 and s at "xxx", even with releaseRunData called between them.
TEST(PascalHost, GlobalsKeepTheirValuesAcrossRuns)
{
    Interpreter in;
    ASSERT_TRUE(in.compile("var n: Integer; s: string; begin n := n + 1; s := s + 'x'; end."));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(in.run());
        in.releaseRunData();
    }
    VariableInfo v;
    // The lookup is case-insensitive: "N" finds the variable the script declared as n.
    ASSERT_TRUE(in.lookupVariable("N", v));
    EXPECT_EQ(v.type, VarType::Integer);
    EXPECT_EQ(v.intValue, 3);
    ASSERT_TRUE(in.lookupVariable("s", v));
    EXPECT_EQ(v.text, "xxx");
    EXPECT_FALSE(in.lookupVariable("missing", v));
}

// A hook that returns ErrExit ends the run as a success, with the error code left at ErrNone.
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
    // The hook is also called for statements other than Inc, so n stays below the 1000 hook calls.
    // The lower bound shows the loop did run for a long time.
    EXPECT_GT(v.intValue, 400);
    EXPECT_LT(v.intValue, 1000);
}

// While a run is in progress, both run and compile called from inside the hook return false.
TEST(PascalHost, CompileAndRunAreRefusedFromInsideTheHook)
{
    Interpreter in;
    int refused = 0;
    in.setStatementHook([&refused](Interpreter &self, int) {
        refused += !self.run();
        refused += !self.compile("begin end.");
        self.releaseRunData();
        return 0;
    });
    ASSERT_TRUE(in.compile("var o: TObject; begin o := TObject.Create; o.Free; end."));
    EXPECT_TRUE(in.run()) << in.error().message;
    // The program has two statements and each hook call refuses twice, which gives 4. The run
    // still succeeds even though releaseRunData was called in the hook just before o.Free.
    EXPECT_EQ(refused, 4);
}

// The hook receives the byte offset where each executed statement begins. The for statement is
// seen once and its body once per pass, so two passes give the body offset twice, and the closing
// end gives no call.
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

// The pause is taken before the statement at pausePos runs. At that moment x still reads 41, the
// value count was given before Inner was called.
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
                // A name the lookup cannot see is recorded as "=?". Real values are cut to three
                // characters, so 2.5 printed as "2.500000" becomes "2.5".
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

// registerFunction takes Pascal declaration text and a callback. The callback receives the routine
// name in upper case (the script wrote postpage), the arguments in order, a result slot, and a
// message it can fill.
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
    // Setting a var parameter in the callback writes back to the script variable, so n changes
    // from 21 to 42.
    in.registerFunction("procedure Twice(var X: Integer);", [](const std::string &, std::vector<Value> &args, Value *, std::string &) {
        args[0].setInt(args[0].toInt() * 2);
        return 0;
    });
    // A nonzero return such as ErrCustom ends the run with the callback's message. The script's
    // try/except does not catch it, so neither 'not caught' nor 'after' is printed.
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

// A host routine named like a standard one adds an overload: the script API's StringReplace
// with three arguments keeps its meaning beside the standard one with flags.
TEST(PascalHost, HostRoutineBesideAStandardOneOfTheSameName)
{
    // With three arguments the call picks the host routine, which prefixes "host:". With the flag
    // set as a fourth argument, the call still reaches the standard routine, which turns 'a-a-a'
    // into 'a+a+a'.
    Interpreter in;
    in.registerFunction("function StringReplace(S, Old, New: string): string;",
                        [](const std::string &, std::vector<Value> &args, Value *result, std::string &) {
                            result->setString("host:" + args[0].toString());
                            return 0;
                        });
    const std::string out = runCapture(in, "begin WriteLn(StringReplace('a-a', '-', '+'));"
                                           " WriteLn(StringReplace('a-a-a', '-', '+', [rfReplaceAll])); end.");
    EXPECT_EQ(out, "host:a-a\na+a+a\n");
}

// Natives are declared when a program first names them: by then the program's own types must
// not change what the declaration means, and a broken declaration still fails where it is used.
TEST(PascalHost, DeclarationsReadOnUseKeepTheirOwnTypes)
{
    // Half keeps its Integer parameter and result even though the script redefines Integer as
    // string. Half(9) gives 4, IntToStr makes "4", and Format appends "7", so the output is "47".
    Interpreter in;
    in.registerFunction("function Half(Value: Integer): Integer;", [](const std::string &, std::vector<Value> &args, Value *r, std::string &) {
        r->setInt(args[0].toInt() / 2);
        return 0;
    });
    // The broken declaration is registered without complaint here; it only fails when a program
    // calls Broken.
    in.registerFunction("function Broken(Value: NoSuchType): Integer;", [](const std::string &, std::vector<Value> &, Value *, std::string &) { return 0; });
    EXPECT_EQ(runCapture(in, "type Integer = string; var s: Integer;"
                             " begin s := IntToStr(Half(9)) + Format('%d', [7]); WriteLn(s) end."),
              "47\n");
    EXPECT_FALSE(in.compile("begin WriteLn(Broken(1)) end."));
    EXPECT_NE(in.error().message.find("Invalid declaration \"function Broken"), std::string::npos) << in.error().message;
    // With this flag on, every registered declaration is read at compile time, so even an empty
    // program fails and names the unknown type.
    in.setParseAllDeclarations(true);
    EXPECT_FALSE(in.compile("begin end."));
    EXPECT_NE(in.error().message.find("NoSuchType"), std::string::npos) << in.error().message;
}

// FormatSettings belongs to one compiled program: a new compile starts from the defaults, and
// what the script stored in it outlives nothing it refers to.
TEST(PascalHost, FormatSettingsStartOverAtEveryCompile)
{
    // The first program sets a comma separator and a short day-first date format and prints in
    // that style. The second compile on the same interpreter prints with the default dot and the
    // default date layout again.
    Interpreter in;
    EXPECT_EQ(runCapture(in, "begin FormatSettings.DecimalSeparator := ','; FormatSettings.ShortDateFormat := 'd.m.yy';"
                             " WriteLn(FloatToStr(1.5), ' ', DateToStr(EncodeDate(2024, 3, 9))); end."),
              "1,5 9.3.24\n");
    EXPECT_EQ(runCapture(in, "begin WriteLn(FloatToStr(1.5), ' ', DateToStr(EncodeDate(2024, 3, 9))); end."), "1.5 2024-03-09\n");
}

TEST(PascalHost, VariantArgumentsAndResultsThroughTheHostInterface)
{
    Interpreter in;
    in.registerFunction("function Describe(V: Variant): string", [](const std::string &, std::vector<Value> &args, Value *r, std::string &) {
        // The array is indexed by the Value's type as an int. The expected output confirms the
        // order integer, string, real, boolean, then everything else, and Null falls into the last
        // slot with empty text.
        static const char *const kinds[] = {"integer", "string", "real", "boolean", "other"};
        r->setString(std::string(kinds[int(args[0].type())]) + ":" + args[0].toString());
        return 0;
    });
    // Changing a var Variant parameter with setInt, setString, setBool or setNil is visible in the
    // script's variable after the call. After setNil, VarToStr gives an empty string.
    in.registerFunction("procedure Fill(var V: Variant; Kind: Integer)", [](const std::string &, std::vector<Value> &args, Value *, std::string &) {
        switch (args[1].toInt()) {
        case 0: args[0].setInt(7); break;
        case 1: args[0].setString("text"); break;
        case 2: args[0].setBool(true); break;
        default: args[0].setNil(); break;
        }
        return 0;
    });
    const std::string out = runCapture(in, "var v: Variant; k: Integer; begin"
                                           " WriteLn(Describe(5), ' ', Describe('a'), ' ', Describe(2.5), ' ', Describe(True), ' ', Describe(Null));"
                                           " for k := 0 to 3 do begin Fill(v, k); WriteLn(VarType(v), ' ', VarToStr(v)); end; end.");
    EXPECT_EQ(out, "integer:5 string:a real:2.5 boolean:True other:\n3 7\n256 text\n11 True\n0 \n");
}

// The hook runs before each statement, so the three captures show v before each assignment: first
// its initial value, then 'abc', then 2.5. The value stored by the Null assignment is never
// observed.
TEST(PascalHost, VariantsInTheWatchView)
{
    Interpreter in;
    std::vector<VariableInfo> seen;
    in.setStatementHook([&seen](Interpreter &self, int) {
        VariableInfo info;
        if (self.lookupVariable("v", info))
            seen.push_back(info);
        return 0;
    });
    ASSERT_TRUE(in.compile("var v: Variant; begin v := 'abc'; v := 2.5; v := Null; end."));
    ASSERT_TRUE(in.run());
    // Exactly three captures are expected, one per statement, each with a successful lookup.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].type, VarType::String);
    EXPECT_EQ(seen[1].text, "abc");
    EXPECT_EQ(seen[2].type, VarType::Real);
    EXPECT_EQ(seen[2].realValue, 2.5);
}

// Directive errors report the offset of the offending directive in the source they appear in.
TEST(PascalPreprocessor, DirectiveErrorsPointAtTheDirective)
{
    struct Case
    {
        std::string src, message, at;
    } cases[] = {
        {"{$IFDEF X}\nbegin end.", "Missing {$ENDIF}", ""},
        {"begin end.\n{$ENDIF}", "{$ENDIF} without {$IFDEF}", "{$ENDIF}"},
        {"{$IFDEF X}{$ELSE}{$ELSE}{$ENDIF} begin end.", "{$ELSE} without {$IFDEF}", "{$ELSE}{$ENDIF}"},
        {"{$IF DEFINED(X)} begin end. {$IFEND}", "{$IF} is not supported; use {$IFDEF} or {$IFNDEF}", "{$IF "},
        {"{$DEFINE} begin end.", "Identifier expected after {$DEFINE}", "{$DEFINE}"},
        {"begin\n  {$I lib.inc}\nend.", "Include file 'lib.inc' not found", "{$I lib"},
    };
    for (const auto &c : cases) {
        Interpreter in;
        EXPECT_FALSE(in.compile(c.src)) << c.src;
        EXPECT_EQ(in.error().message, c.message) << c.src;
        // An empty `at` means the end of the source, so the expected position is its length. The
        // unclosed {$IFDEF X} is reported there.
        EXPECT_EQ(in.error().pos, c.at.empty() ? int(c.src.size()) : offsetOf(c.src, c.at)) << c.src;
    }
}

// The include hook receives the name written in the directive and the including module, fills in
// the text and a resolved name, and returns whether the file exists. Errors and statement offsets
// inside included text use that resolved name as the module and are counted from the start of the
// included text.
TEST(PascalPreprocessor, IncludedTextReportsItsOwnNameAndOffsets)
{
    const std::string lib = "procedure P;\nvar z: Integer;\nbegin\n  z := 0;\n  z := 1 div z;\nend;\n";
    const std::string src = "{$I lib.inc}\nbegin\n  P;\nend.";
    Interpreter in;
    std::vector<std::string> froms;
    in.setIncludeHook([&](Interpreter &, const std::string &name, const std::string &from, std::string &text, std::string &resolved) {
        froms.push_back(from);
        if (name == "self.inc") {
            text = "{$I self.inc}";
            resolved = "self.inc";
            return true;
        }
        text = lib;
        resolved = "dir/" + name;
        return name == "lib.inc";
    });
    std::vector<std::pair<std::string, int>> stmts;
    in.setStatementHook([&stmts](Interpreter &self, int pos) {
        stmts.emplace_back(self.currentModuleName(), pos);
        return 0;
    });
    ASSERT_TRUE(in.compile(src)) << in.error().message;
    // Only one include happens during the main compile, and it comes from the top-level source,
    // named "MAIN".
    EXPECT_EQ(froms, std::vector<std::string>{"MAIN"});
    EXPECT_FALSE(in.run());
    EXPECT_EQ(in.error().code, ErrDivByZero);
    EXPECT_EQ(in.error().module, "dir/lib.inc");
    EXPECT_EQ(in.error().pos, offsetOf(lib, "z := 1 div z"));
    ASSERT_GE(stmts.size(), 2u);
    // The first statement is the call to P in the main source; the second is the first statement
    // of P in the included text, with its offset counted within lib.
    EXPECT_EQ(stmts[0], std::make_pair(std::string("MAIN"), offsetOf(src, "P;")));
    EXPECT_EQ(stmts[1], std::make_pair(std::string("dir/lib.inc"), offsetOf(lib, "z := 0")));

    // A file that includes itself stops at a depth limit instead of recursing without end.
    EXPECT_FALSE(in.compile("{$I self.inc} begin end."));
    EXPECT_EQ(in.error().message, "Include files nested too deeply");
    // The depth error is attributed to the module that was including itself, under its resolved
    // name.
    EXPECT_EQ(in.error().module, "self.inc");
}

// readIncludeFile resolves relative names against sub, as "a.inc" reading root/sub/a.inc shows. It
// accepts a name only if the target stays under root, so "../b.inc" is allowed, while
// "../../outside.inc" and the symlink "up" leading back to base are refused.
TEST(PascalPreprocessor, IncludeFilesStayInsideTheirRoot)
{
    namespace fs = std::filesystem;
    // The random seed in the directory name separates runs that use different seeds. remove_all
    // clears anything left over from an earlier run.
    const fs::path base = fs::temp_directory_path() / ("vgc_include_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(base);
    fs::create_directories(base / "root/sub");
    std::ofstream(base / "root/sub/a.inc") << "A";
    std::ofstream(base / "root/b.inc") << "B";
    std::ofstream(base / "outside.inc") << "X";
    // A directory link inside root that points outside it. Refusing "up/outside.inc" shows that
    // the check follows links and does not just read the path's text.
    fs::create_directory_symlink(base, base / "root/sub/up");
    const std::string root = (base / "root").string(), sub = (base / "root/sub").string();
    struct Case
    {
        std::string name;
        bool allowAbsolute;
        std::string text; // empty: refused
    } cases[] = {
        {"a.inc", false, "A"},
        {"../b.inc", false, "B"},
        {"./../sub/a.inc", false, "A"},
        {"../../outside.inc", false, ""},
        {"up/outside.inc", false, ""},
        {"missing.inc", false, ""},
        {(base / "outside.inc").string(), false, ""},
        {(base / "outside.inc").string(), true, "X"},
        {"", true, ""},
    };
    for (const auto &c : cases) {
        std::string text, path;
        const bool ok = readIncludeFile(root, sub, c.name, c.allowAbsolute, text, path);
        EXPECT_EQ(ok, !c.text.empty()) << c.name;
        // Text is compared only on success; after a refusal the test expects nothing about it.
        EXPECT_EQ(ok ? text : std::string(), c.text) << c.name;
    }
    fs::remove_all(base);
}

// registerConstant takes the name, the type and the value as text. registerConstantInt takes an
// integer, which the script can use in arithmetic, so fieldYear + 1 prints 18.
TEST(PascalHost, ConstantsByNameTypeAndValue)
{
    Interpreter in;
    in.registerConstant("dirApp", "string", "/opt/app/");
    in.registerConstantInt("fieldYear", 17);
    EXPECT_EQ(runCapture(in, "begin WriteLn(dirApp, ' ', fieldYear + 1); end."), "/opt/app/ 18\n");
}

namespace {

// A host class as a program would register it: a counter that reports its changes.
struct Counter
{
    // The interpreter that fires this object's events, stored when the object is created.
    Interpreter *in = nullptr;
    int64_t value = 0;
    // The owner passed to Create, or null when the script passes nil. HasOwner reports whether it
    // is set.
    void *owner = nullptr;
};

// Count of live Counter objects: create increments it and destroy decrements it, so a test can
// check that every script object was destroyed.
int g_counters = 0;

// Registers TCounterBase, with the OnChange event and a getter for Value, then TCounter derived
// from it. TCounter has a constructor that takes an owner, a destroy callback, the OnKey event and
// four methods. Each callback receives the pointer returned by create as void*.
void registerCounter(Interpreter &in)
{
    ClassDef *base = in.registerClass("TCounterBase", "TObject");
    base->event("OnChange", "TNotifyEvent");
    base->property("property Value: Integer", [](void *p, Value &out) {
        out.setInt(static_cast<Counter *>(p)->value);
        return 0;
    });
    ClassDef *c = in.registerClass("TCounter", "TCounterBase");
    c->createTakesOwner = true;
    // The lambda captures the interpreter by reference, so each Counter can fire events through
    // it; the Counter must not outlive that interpreter.
    c->create = [&in](void *owner) -> void * {
        ++g_counters;
        return new Counter{&in, 0, owner};
    };
    c->destroy = [](void *p) {
        --g_counters;
        delete static_cast<Counter *>(p);
    };
    // Adds N, writes the new value back through the var parameter Total, then fires OnChange with
    // the object as Sender.
    c->method("procedure Add(N: Integer; var Total: Integer);", [](void *p, std::vector<Value> &a, Value *, std::string &) {
        auto *k = static_cast<Counter *>(p);
        k->value += a[0].toInt();
        a[1].setInt(k->value);
        k->in->fireEvent(k, "OnChange");
        return 0;
    });
    c->event("OnKey", "TKeyPressEvent");
    c->method("function Press(C: Char): Char;", [](void *p, std::vector<Value> &a, Value *r, std::string &) {
        auto *k = static_cast<Counter *>(p);
        std::string key = a[0].toString();
        // The first lambda fills the handler's arguments before the call and the second reads them
        // back afterwards. A var Char that the handler changes, such as UpCase turning 'q' into
        // 'Q', therefore returns in key; with no handler set, the key comes back as passed.
        k->in->fireEvent(
            k, "OnKey", [&key](std::vector<Value> &args) { args[0].setString(key); },
            [&key](std::vector<Value> &args) { key = args[0].toString(); });
        r->setString(key);
        return 0;
    });
    c->method("function HasOwner: Boolean;", [](void *p, std::vector<Value> &, Value *r, std::string &) {
        r->setBool(static_cast<Counter *>(p)->owner != nullptr);
        return 0;
    });
    // The script's check c.Twin = c prints TRUE, so returning the same pointer yields the same
    // script object.
    c->method("function Twin: TCounter;", [](void *p, std::vector<Value> &, Value *r, std::string &) {
        r->setObject(p, "TCounter", false); // the same object again
        return 0;
    });
}

} // namespace

// Trace: c.Add(5) and c.Add(2) bring c to 7 and fire OnChange twice, so seen becomes 5 + 7 = 12.
// d.Add(1) sets total to 1 but has no OnChange handler, so seen stays at 12. Only d, owned by c,
// reports HasOwner.
TEST(PascalClasses, HostClassMembersInheritanceEventsAndLifetime)
{
    Interpreter in;
    registerCounter(in);
    const std::string src = "var c, d: TCounter; total, seen: Integer;\n"
                            "procedure Changed(Sender: TObject); begin Inc(seen, TCounter(Sender).Value); end;\n"
                            "procedure Key(Sender: TObject; var Key: Char); begin Key := UpCase(Key); end;\n"
                            "begin\n"
                            "  c := TCounter.Create(nil); d := TCounter.Create(c);\n"
                            "  c.OnChange := Changed; d.OnKey := Key;\n"
                            "  c.Add(5, total); c.Add(2, total); d.Add(1, total);\n"
                            "  WriteLn(c.Value, ' ', total, ' ', seen, ' ', c.HasOwner, ' ', d.HasOwner, ' ', c.Twin = c, ' ', d is TCounterBase);\n"
                            "  WriteLn(d.Press('q'), c.Press('r'));\n"
                            "  d.Free;\n"
                            "end.";
    // d.Press('q') goes through the Key handler and returns 'Q'; c has no OnKey handler, so
    // c.Press('r') returns 'r'.
    EXPECT_EQ(runCapture(in, src), "7 1 12 FALSE TRUE TRUE TRUE\nQr\n");
    // c was not freed by the script: it lives until the run data is released.
    EXPECT_EQ(g_counters, 1);
    in.releaseRunData();
    EXPECT_EQ(g_counters, 0);
}

// All six cases fail with ErrNilAccess and a message naming the expression involved: a freed
// object, nil, an object of another class, a nil record field, a double Free, and an unnamed
// function result. The foreign-object case names TCounterBase, the class that declares Value.
TEST(PascalClasses, FreedNilAndForeignObjectsAreScriptErrors)
{
    // The report names the variable (or field) and says which of the three it is.
    struct Case
    {
        std::string src, detail;
    } cases[] = {
        {"var c: TCounter; t: Integer; begin c := TCounter.Create(nil); c.Free; c.Add(1, t); end.", "'c' has been freed"},
        {"var c: TCounter; t: Integer; begin c := nil; c.Add(1, t); end.", "'c' is nil"},
        {"var c: TCounter; l: TStringList; t: Integer; begin l := TStringList.Create; c := TCounter(TObject(l)); t := c.Value; end.",
         "'c' is a TStringList, not a TCounterBase"},
        {"type TRec = record Owner: TCounter; end; var r: TRec; t: Integer; begin r.Owner := nil; r.Owner.Add(1, t); end.", "'r.Owner' is nil"},
        {"var c: TCounter; begin c := TCounter.Create(nil); c.Free; c.Free; end.", "'c' has been freed"},
        {"function Make: TCounter; begin Result := nil; end; begin WriteLn(Make.Value); end.", "the object is nil"},
    };
    for (const auto &[src, detail] : cases) {
        Interpreter in;
        registerCounter(in);
        // The string list classes are registered only when the uses hook is asked for SYSTEM. Any
        // other unit is reported as not found.
        in.setUsesHook([](Interpreter &self, const std::string &name) {
            if (name == "SYSTEM") {
                registerStringListClasses(self);
                return 0;
            }
            return int(ErrUnitNotFound);
        });
        in.setConsole([](std::string_view) {}, nullptr);
        ASSERT_TRUE(in.compile(src)) << in.error().message;
        EXPECT_FALSE(in.run()) << src;
        EXPECT_EQ(in.error().code, ErrNilAccess) << src;
        EXPECT_EQ(in.error().message, "Object is nil, or type differs: " + detail);
        in.releaseRunData();
    }
    // Releasing the run data after each case destroyed every counter the scripts created.
    EXPECT_EQ(g_counters, 0);
}

// Unit sources come from the files map, and each unit is compiled by a separate Interpreter that
// shares this hook. A compiled unit is linked to the requester through attachUnit.
TEST(PascalUnits, UnitsComeFromTheUsesHookAndReportTheirOwnErrors)
{
    const std::map<std::string, std::string> files = {
        {"A", "unit A; interface uses B; function F: Integer; implementation function F: Integer; begin Result := G * 2; end; end."},
        {"B", "unit B; function G: Integer; begin Result := 21; end; end."},
        {"BAD", "unit Bad;\nfunction H: Integer;\nbegin\n  Result := Nope;\nend;\nend."},
    };
    std::vector<std::string> asked;
    UsesHook hook;
    // The hook is declared first and assigned afterwards, so the lambda can capture itself and
    // hand itself to the unit interpreters it creates.
    hook = [&](Interpreter &self, const std::string &name) -> int {
        asked.push_back(name);
        if (name == "SYSTEM")
            return 0;
        auto it = files.find(name);
        if (it == files.end())
            return ErrUnitNotFound;
        auto unit = std::make_shared<Interpreter>();
        unit->setUsesHook(hook);
        // The second argument names the unit's module, which later appears in error reports.
        if (!unit->compile(it->second, name)) {
            // The unit's error, with its module, is copied onto the requester, so the report
            // points inside BAD's own text rather than at the uses clause.
            self.setError(unit->error().code, unit->error().message, unit->error().pos);
            self.setErrorModule(unit->error().module);
            return ErrUnitNotFound;
        }
        return self.attachUnit(unit) ? 0 : int(ErrCustom);
    };
    Interpreter in;
    in.setUsesHook(hook);
    EXPECT_EQ(runCapture(in, "uses A; begin WriteLn(F); end."), "42\n");
    // Each compile asks for SYSTEM first. While compiling, A asks for B, and B then asks for
    // SYSTEM again.
    EXPECT_EQ(asked, (std::vector<std::string>{"SYSTEM", "A", "SYSTEM", "B", "SYSTEM"}));

    Interpreter bad;
    bad.setUsesHook(hook);
    EXPECT_FALSE(bad.compile("uses BAD; begin end."));
    EXPECT_EQ(bad.error().module, "BAD");
    EXPECT_EQ(bad.error().code, ErrUnknownIdentifier);
    EXPECT_EQ(bad.error().pos, int(files.at("BAD").find("Nope")));
}

// Cut or damaged programs must give compile errors or script errors, never crash.
TEST(PascalRobustness, TruncatedAndDamagedProgramsNeverCrash)
{
    for (const char *name : {"programs/scriptlike.pas", "programs/exceptions.pas", "dialect/classes.pas",
                             "programs/varianttypes.pas", "dialect/preprocessor.pas"}) {
        std::ifstream file(std::string(VGC_PASCAL_TEST_DIR) + "/" + name);
        ASSERT_TRUE(file) << name;
        std::stringstream text;
        text << file.rdbuf();
        const std::string src = text.str();
        for (size_t n = 0; n < src.size(); n += 5) {
            std::string damaged = src;
            damaged.erase(n, 1);
            for (const std::string &s : {src.substr(0, n), damaged}) {
                Interpreter in;
                in.setConsole([](std::string_view) {}, nullptr);
                // SYSTEM brings in the string list, XML and JSON classes; any other unit is
                // reported as not found.
                in.setUsesHook([](Interpreter &self, const std::string &unit) {
                    if (unit != "SYSTEM")
                        return int(ErrUnitNotFound);
                    registerStringListClasses(self);
                    registerXmlClasses(self);
                    registerJsonClasses(self);
                    return 0;
                });
                // Any include name receives the same small library, so damaged include directives
                // still produce compilable text.
                in.setIncludeHook([](Interpreter &, const std::string &, const std::string &, std::string &text, std::string &) {
                    text = "const Greeting = 'hi'; function Twice(N: Integer): Integer; begin Result := 2 * N; end;";
                    return true;
                });
                int steps = 0;
                // Ends each run after 5000 statements, so damaged endless loops finish.
                in.setStatementHook([&steps](Interpreter &, int) { return ++steps > 5000 ? int(ErrExit) : 0; });
                // Only compile failures are checked for an error code; a run just has to return.
                if (in.compile(s))
                    in.run();
                else
                    EXPECT_NE(in.error().code, ErrNone);
                in.releaseRunData();
            }
        }
    }
}

TEST(PascalRobustness, HostileScriptsEndWithTheirErrorAndTheInterpreterStaysUsable)
{
    // RunLimits is written as {call depth, memory bytes}. The first field is shown by recursion to
    // 2000 failing and recursion to 500 passing under 1000. The second is shown by
    // runLimits().memoryBytes in the next test.
    constexpr int64_t MiB = 1 << 20;
    struct Case
    {
        const char *name;
        std::string src;
        RunLimits limits;
        int code;
        std::string message;
    } cases[] = {
        {"endless recursion", "procedure P; begin P; end; begin P; end.", {}, ErrStackOverflow, "Stack overflow"},
        {"deep recursion over the limit", "procedure P(N: Integer); begin if N > 0 then P(N - 1); end; begin P(2000); end.",
         {1000, 0}, ErrStackOverflow, "Stack overflow"},
        {"deep recursion under the limit", "procedure P(N: Integer); begin if N > 0 then P(N - 1); end; begin P(500); end.",
         {1000, 0}, ErrNone, ""},
        {"string doubled without end", "var s: string; begin s := 'x'; while True do s := s + s; end.", {100000, 16 * MiB},
         ErrOutOfMemory, "Out of memory"},
        {"array grown without end", "var a: array of Integer; begin while True do SetLength(a, Length(a) + 100000); end.",
         {100000, 16 * MiB}, ErrOutOfMemory, "Out of memory"},
        // The ceiling is reached half-way through the records of one array.
        {"array of records", "type R = record S: string; N: Integer; end; var a: array of R; begin SetLength(a, 1000000); end.",
         {100000, 16 * MiB}, ErrOutOfMemory, "Out of memory"},
        {"strings kept in a list", "var a: array of string; i: Integer; begin i := 0; while True do begin SetLength(a, i + 1); "
         "a[i] := StringOfChar('x', 100000); Inc(i); end; end.", {100000, 16 * MiB}, ErrOutOfMemory, "Out of memory"},
        {"caught, then nothing held", "var s: string; begin try s := StringOfChar('x', 100000000); except s := ''; end; "
         "s := StringOfChar('y', 1000); end.", {100000, 16 * MiB}, ErrNone, ""},
    };
    const std::string normal = "var s: string; a: array of Integer; begin SetLength(a, 100000); s := StringOfChar('x', 4000000); "
                               "WriteLn(Length(s) + Length(a)); end.";
    // In the "caught" case, the 100000000-character string exceeds 16 MiB, the except block
    // catches the failure, and the later 1000-character string fits, so the run succeeds.
    for (const Case &c : cases) {
        Interpreter in;
        in.setConsole([](std::string_view) {}, nullptr);
        ASSERT_TRUE(in.setRunLimits(c.limits));
        ASSERT_TRUE(in.compile(c.src)) << c.name << ": " << in.error().message;
        // Twice: whatever a failed run held is given back, so the next one fails the same way.
        for (int round = 0; round < 2; ++round) {
            // Each case must give the same result, code and message on both rounds. The normal
            // program then prints 4000000 characters plus 100000 elements, which is 4100000.
            EXPECT_EQ(in.run(), c.code == ErrNone) << c.name;
            EXPECT_EQ(in.error().code, c.code) << c.name << ": " << in.error().message;
            EXPECT_EQ(in.error().message, c.message) << c.name;
            in.releaseRunData();
        }
        // A normal program, well under the same limits, still runs.
        EXPECT_EQ(runCapture(in, normal), "4100000\n") << c.name;
    }
}

// Each of the 20 passes holds a 1000000-character string and 125000 Integers, then empties both,
// so the amount held never builds up. Twenty runs check that nothing accumulates across runs
// either.
TEST(PascalRobustness, MemoryCeilingCountsWhatIsHeldNotWhatWasEverMade)
{
    Interpreter in;
    in.setConsole([](std::string_view) {}, nullptr);
    ASSERT_TRUE(in.setRunLimits({100000, 8 << 20}));
    // 40 MiB made over the run, never more than 2 MiB at a time.
    ASSERT_TRUE(in.compile("var s: string; a: array of Integer; i: Integer; begin for i := 1 to 20 do begin "
                           "s := StringOfChar('x', 1000000); SetLength(a, 125000); s := ''; SetLength(a, 0); end; end."));
    for (int round = 0; round < 20; ++round)
        ASSERT_TRUE(in.run()) << round << ": " << in.error().message;
    // runLimits returns the memory ceiling exactly as it was set.
    EXPECT_EQ(in.runLimits().memoryBytes, 8 << 20);
}

// interruptRuns takes no Interpreter argument and stops a run with "Interrupted". In the loops the
// reported position is the Tick call; in the recursion it is the recursive call that follows Tick.
TEST(PascalRobustness, InterruptEndsLoopsAndRecursionWithoutAHook)
{
    // The program and where it ends: in the loop, or at the call.
    const std::pair<std::string, std::string> cases[] = {{"begin while True do Tick; end.", "Tick"},
                                                         {"var i: Integer; begin for i := 1 to MaxInt do Tick; end.", "Tick"},
                                                         {"procedure P; begin Tick; P; end; begin P; end.", "P; end"}};
    for (const auto &[src, at] : cases) {
        Interpreter in;
        int ticks = 0;
        in.registerFunction("procedure Tick;", [&ticks](const std::string &, std::vector<Value> &, Value *, std::string &) {
            if (++ticks == 50)
                interruptRuns(); // what the command line's Ctrl+C handler does
            return 0;
        });
        ASSERT_TRUE(in.compile(src)) << in.error().message;
        EXPECT_FALSE(in.run()) << src;
        EXPECT_EQ(in.error().message, "Interrupted") << src;
        EXPECT_EQ(in.error().pos, int(src.find(at))) << src;
        // The interrupt stays set until it is cleared, so clearInterrupt must come before the
        // interpreter is used again.
        clearInterrupt();
        // Moves ticks far below 50, so Tick cannot call interruptRuns again.
        ticks = -1000000;
        in.setStatementHook([](Interpreter &, int) { return int(ErrExit); });
        // A hook that returns ErrExit ends the next run at once, and that run succeeds.
        EXPECT_TRUE(in.run()) << in.error().message;
    }
}

// Each builder nests its construct n deep. At 50 the source must compile; at 100000 it must be
// refused with ErrCompile and the message for that kind of nesting.
TEST(PascalRobustness, DeepNestingInTheSourceIsACompileError)
{
    const auto rep = [](const std::string &s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    struct Case
    {
        const char *name;
        std::function<std::string(int)> make;
        std::string message;
    } cases[] = {
        {"unary minus", [&](int n) { return "var x: Integer; begin x := " + rep("-", n) + "1; end."; }, "Expression too complex"},
        {"not", [&](int n) { return "var b: Boolean; begin b := " + rep("not ", n) + "True; end."; }, "Expression too complex"},
        {"parentheses", [&](int n) { return "var x: Integer; begin x := " + rep("(", n) + "1" + rep(")", n) + "; end."; },
         "Expression too complex"},
        {"long sum", [&](int n) { return "var x: Integer; begin x := 1; x := x" + rep(" + x", n) + "; end."; }, "Expression too complex"},
        {"long concatenation", [&](int n) { return "var s: string; begin s := s" + rep(" + s", n) + "; end."; }, "Expression too complex"},
        {"begin blocks", [&](int n) { return "begin " + rep("begin ", n) + rep("end; ", n) + "end."; }, "Statement nesting too deep"},
        {"array types", [&](int n) { return "type T = " + rep("array of ", n) + "Integer; begin end."; }, "Type nesting too deep"},
        {"record types", [&](int n) { return "type T = " + rep("record A: ", n) + "Integer;" + rep(" end;", n) + " begin end."; },
         "Type nesting too deep"},
        {"nested routines",
         [&](int n) {
             // n procedure headers in a row each open a routine inside the previous one; the n
             // "begin end;" bodies then close them, innermost first.
             std::string s;
             for (int i = 0; i < n; ++i)
                 s += "procedure P" + std::to_string(i) + "; ";
             return s + rep("begin end; ", n) + "begin end.";
         },
         "Routine nesting too deep"},
    };
    for (const Case &c : cases) {
        Interpreter in;
        EXPECT_TRUE(in.compile(c.make(50))) << c.name << ": " << in.error().message;
        EXPECT_FALSE(in.compile(c.make(100000))) << c.name;
        EXPECT_EQ(in.error().code, ErrCompile) << c.name;
        EXPECT_EQ(in.error().message, c.message) << c.name;
    }
}

// Five ways to grow a string list without end: Add, Text made of line breaks, doubling CommaText,
// Insert at the end, and doubling one item. Each must hit the 16 MiB ceiling as ErrOutOfMemory.
TEST(PascalRobustness, StringListContentsCountTowardTheMemoryCeiling)
{
    const char *const programs[] = {
        "var L: TStringList; begin L := TStringList.Create; while True do L.Add('a line of some length, like a page has'); end.",
        "var L: TStringList; begin L := TStringList.Create; L.Text := StringOfChar(#10, 4000000); end.",
        "var L: TStringList; begin L := TStringList.Create; L.Add('x'); while True do L.CommaText := L.CommaText + ',' + L.CommaText; end.",
        "var L: TStringList; begin L := TStringList.Create; while True do L.Insert(L.Count, 'k=v'); end.",
        "var L: TStringList; begin L := TStringList.Create; L.Add('x'); while True do L[0] := L[0] + L[0]; end.",
    };
    for (const char *src : programs) {
        Interpreter in;
        registerStringListClasses(in);
        ASSERT_TRUE(in.setRunLimits({100000, 16 << 20}));
        ASSERT_TRUE(in.compile(src)) << in.error().message;
        // Twice: the list of a failed run is given back with its run data.
        for (int round = 0; round < 2; ++round) {
            EXPECT_FALSE(in.run()) << src;
            EXPECT_EQ(in.error().code, ErrOutOfMemory) << src << ": " << in.error().message;
            in.releaseRunData();
        }
        // After two failed runs, the same interpreter still compiles and runs a 10000-line list
        // within the limit.
        ASSERT_TRUE(in.compile("var L: TStringList; i: Integer; begin L := TStringList.Create; for i := 1 to 10000 do L.Add(IntToStr(i)); "
                               "L.Text := L.Text; L.Free; end."));
        EXPECT_TRUE(in.run()) << in.error().message;
    }
}

// Each file access by the string list or XML classes goes to the guard first, with its kind and
// path. The guard can refuse with a message that becomes the run error, skip a write so it reports
// success without writing, rewrite the path, or allow it.
TEST(PascalClasses, FileRoutinesOfTheClassesAskTheHostFirst)
{
    // The process id in the name keeps this directory apart from those of other test processes.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vgc-guard-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string real = (dir / "real.txt").string();
    {
        // The inner block closes the stream, so the two lines are on disk before any case reads
        // them.
        std::ofstream(real) << "one\ntwo\n";
    }
    struct Case
    {
        const char *what;
        std::string body;
        std::string error; // empty: the run succeeds
    } cases[] = {
        {"refused read", "L.LoadFromFile('/secret/file');", "not for you: /secret/file"},
        {"refused write", "L.SaveToFile('/secret/file');", "not for you: /secret/file"},
        {"refused XML read", "X.LoadFromFile('/secret/x.xml');", "not for you: /secret/x.xml"},
        {"refused XML write", "X.SaveToFile('/secret/x.xml');", "not for you: /secret/x.xml"},
        {"read of the path the host gave", "L.LoadFromFile('alias'); if L.Count <> 2 then RaiseException(erCustomError, 'wrong file');", ""},
        {"skipped writes report success", "L.Add('x'); L.SaveToFile('dry/out.txt'); X.LoadFromString('<a/>'); X.SaveToFile('dry/out.xml');", ""},
    };
    for (const Case &c : cases) {
        Interpreter in;
        registerStringListClasses(in);
        registerXmlClasses(in);
        in.setFileGuard([&](FileAccess access, std::string &path, std::string &message) {
            // Paths under /secret are refused, and the message names the path.
            if (path.rfind("/secret", 0) == 0) {
                message = "not for you: " + path;
                return FileVerdict::Refuse;
            }
            // Writes under dry/ are skipped; reads there are refused.
            if (path.rfind("dry/", 0) == 0)
                return access == FileAccess::Write ? FileVerdict::Skip : FileVerdict::Refuse;
            // The path is a reference, so setting it redirects the read to the real two-line file,
            // and L.Count is 2.
            if (path == "alias")
                path = real;
            return FileVerdict::Allow;
        });
        const std::string src = "var L: TStringList; X: TJvSimpleXml; begin L := TStringList.Create; X := TJvSimpleXml.Create(nil);\n"
            + c.body + "\nend.";
        ASSERT_TRUE(in.compile(src)) << c.what << ": " << in.error().message;
        EXPECT_EQ(in.run(), c.error.empty()) << c.what << ": " << in.error().message;
        EXPECT_EQ(in.error().message, c.error) << c.what;
        in.releaseRunData();
    }
    // The skipped writes created no dry directory in the working directory.
    EXPECT_FALSE(std::filesystem::exists("dry"));
    std::filesystem::remove_all(dir);
}
