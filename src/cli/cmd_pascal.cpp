// velmaris-cli pascal: runs a standalone Pascal program with the console routines.

#include "cli/command.h"
#include "cli/interrupt.h"
#include "pascal/includefile.h"
#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <memory>

using namespace vgc::pascal;

namespace {

// Reads the whole file as raw bytes into a std::string without any text decoding; false only when
// the file cannot be opened.
bool readFile(const QString &path, std::string &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    out.assign(data.constData(), size_t(data.size()));
    return true;
}

// Holds the state that the main interpreter and every unit interpreter share through lambdas
// capturing this. In runPascal the runner is declared before the interpreter, so it is destroyed
// after it.
struct Runner
{
    // cmd.arguments() is copied whole, so index 0 is the program file and ParamCount reports one
    // less than the list size.
    QStringList params;            // ParamStr(0..)
    QString unitDir;
    bool trace = false;
    bool nullHook = false;
    // Used to turn a text position into a line number for --trace and for the final error message.
    std::map<std::string, std::string> sources; // module or include name -> text, for line numbers
    // Folder of each text and the folder its relative includes must stay in.
    struct Place
    {
        QString dir, root;
    };
    std::map<std::string, Place> places;

    // Called for the main program and for each unit interpreter, so all of them share the console,
    // the uses and include hooks and the statement hook.
    void setUp(Interpreter &in)
    {
        in.setConsole([](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); },
                      [](std::string &line) {
                          // stdout is flushed before waiting for input, so a prompt written with
                          // Write appears before ReadLn blocks.
                          std::fflush(stdout);
                          return bool(std::getline(std::cin, line));
                      });
        in.setUsesHook([this](Interpreter &self, const std::string &name) { return usesHook(self, name); });
        in.setIncludeHook([this](Interpreter &, const std::string &name, const std::string &from, std::string &text, std::string &resolved) {
            return includeHook(name, from, text, resolved);
        });
        // --null-hook takes precedence when both it and --trace are given.
        if (nullHook)
            in.setStatementHook([](Interpreter &, int) { return 0; });
        else if (trace)
            in.setStatementHook([this](Interpreter &self, int pos) {
                const std::string module = self.currentModuleName();
                // operator[] inserts an empty text for an unknown module, which textPlace then
                // reads.
                std::fprintf(stderr, "trace: %s line %d\n", module.c_str(), textPlace(sources[module], pos).line);
                return 0;
            });
    }

    // Absolute names are allowed: the user named the program to run.
    bool includeHook(const std::string &name, const std::string &from, std::string &text, std::string &resolved)
    {
        // An include is refused when the including text is not in places.
        const auto it = places.find(from);
        if (it == places.end())
            return false;
        const Place place = it->second;
        std::string path;
        if (!readIncludeFile(place.root.toStdString(), place.dir.toStdString(), name, true, text, path))
            return false;
        const QString full = QString::fromStdString(path);
        const QString rel = QDir(place.root).relativeFilePath(full);
        // Inside the root the resolved name is relative to it, otherwise the full path. For
        // example, root /p and file /p/inc/a.inc give "inc/a.inc".
        resolved = (rel.startsWith(QLatin1String("..")) ? full : rel).toStdString();
        // The included text gets its own folder but keeps the root, so nested includes resolve
        // next to the file that includes them while still bounded by the same root.
        places[resolved] = Place{QFileInfo(full).absolutePath(), place.root};
        sources[resolved] = text;
        return true;
    }

    int usesHook(Interpreter &self, const std::string &name)
    {
        // The name SYSTEM registers ParamCount, ParamStr and the standard classes on the
        // interpreter that asked for it, and no unit file is read.
        if (name == "SYSTEM") {
            registerConsoleParams(self);
            registerStandardUnits(self);
            return 0;
        }
        if (unitDir.isEmpty())
            return ErrUnitNotFound;
        std::string text;
        // NAME.pas is tried as written and then in lower case; for example, uses Tools tries
        // Tools.pas, then tools.pas.
        if (!readFile(unitDir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".pas"), text)
            && !readFile(unitDir + QLatin1Char('/') + QString::fromStdString(name).toLower() + QStringLiteral(".pas"), text))
            return ErrUnitNotFound;
        // Each unit gets its own interpreter with the same hooks, under its upper-case name, with
        // its folder as both folder and root.
        auto unit = std::make_shared<Interpreter>();
        setUp(*unit);
        const std::string module = QString::fromStdString(name).toUpper().toStdString();
        sources[module] = text;
        places[module] = Place{unitDir, unitDir};
        // A compile error in the unit is copied to the using interpreter along with the unit's
        // module name, so the report cites the unit's source.
        if (!unit->compile(text, module)) {
            const Error &e = unit->error();
            self.setError(e.code, e.message, e.pos);
            self.setErrorModule(e.module);
            return ErrUnitNotFound;
        }
        // A unit that compiled but could not be attached gives ErrCustom.
        return self.attachUnit(unit) ? 0 : ErrCustom;
    }

    void registerConsoleParams(Interpreter &in)
    {
        in.registerFunction("function ParamCount: Integer;", [this](const std::string &, std::vector<Value> &, Value *r, std::string &) {
            r->setInt(params.size() - 1);
            return 0;
        });
        in.registerFunction("function ParamStr(Index: Integer): string;",
                            [this](const std::string &, std::vector<Value> &a, Value *r, std::string &) {
                                const int64_t i = a[0].toInt();
                                // An index outside 0 to size-1 gives an empty string.
                                r->setString(i >= 0 && i < params.size() ? params[int(i)].toStdString() : std::string());
                                return 0;
                            });
    }

    static void registerStandardUnits(Interpreter &in);
};

} // namespace

void Runner::registerStandardUnits(Interpreter &in)
{
    registerStringListClasses(in);
    registerXmlClasses(in);
    registerJsonClasses(in);
}

static int runPascal(vgc::cli::Invocation &cmd)
{
    QTextStream &out = cmd.out, &err = cmd.err;
    // The program file is required; any number of program arguments may follow.
    if (!cmd.expectArguments(1, std::numeric_limits<qsizetype>::max()))
        return vgc::cli::UsageExit;
    Runner runner;
    runner.unitDir = cmd.value("units");
    runner.trace = cmd.isSet("trace");
    runner.nullHook = cmd.isSet("null-hook");
    const bool time = cmd.isSet("time");
    const QString file = cmd.arguments().first();
    runner.params = cmd.arguments();
    std::string text;
    if (!readFile(file, text)) {
        cmd.failure(QStringLiteral("cannot read \"%1\"").arg(file));
        // An unreadable program file exits with the usage status, not 1.
        return vgc::cli::UsageExit;
    }
    runner.sources["MAIN"] = text;
    const QString mainDir = QFileInfo(file).absolutePath();
    runner.places["MAIN"] = Runner::Place{mainDir, mainDir};
    // The Qt stream is flushed before the interpreter writes straight to stdout, keeping output in
    // order.
    out.flush();
    Interpreter in;
    runner.setUp(in);
    // Processor time, not wall time: the figures stay comparable on a busy machine.
    const std::clock_t c0 = std::clock();
    bool ok = in.compile(text);
    const std::clock_t c1 = std::clock();
    if (ok) {
        // The Ctrl+C scope covers only running, not compiling.
        const vgc::cli::ScriptInterruptScope ctrlC;
        ok = in.run();
    }
    const std::clock_t c2 = std::clock();
    in.releaseRunData();
    // Program output is flushed before the timing and the error go to standard error.
    std::fflush(stdout);
    if (time)
        err << "time: compile " << double(c1 - c0) * 1000.0 / CLOCKS_PER_SEC << " ms, run "
            << double(c2 - c1) * 1000.0 / CLOCKS_PER_SEC << " ms" << Qt::endl;
    if (!ok) {
        const Error &e = in.error();
        // The error's module selects the source used for the line and, for a compile error, the
        // column.
        const TextPlace at = textPlace(runner.sources[e.module], e.pos);
        QString where = QString::number(at.line);
        if (isCompileError(e.code))
            where += QStringLiteral(", column ") + QString::number(at.column);
        // One arg() call: the message is data, a "%1" in it stays as it is.
        err << QStringLiteral("Script error in \"%1\": %2 at line %3")
                   .arg(QString::fromStdString(e.module), QString::fromStdString(e.message), where)
            << Qt::endl;
        return 1;
    }
    return 0;
}

VGC_CLI_COMMAND({QStringLiteral("pascal"),
                 QStringLiteral("run a Pascal program"),
                 QStringLiteral("FILE [ARG...]"),
                 QStringLiteral("Compiles and runs FILE with the interpreter used for scripts; the ARGs are the program's\n"
                                "(ParamStr), and options go before FILE. The console routines Write, WriteLn, ReadLn,\n"
                                "ParamCount and ParamStr exist only here, not in scripts run by the program.\n"
                                "{$I NAME} reads NAME relative to the including file; relative names must stay in the folder\n"
                                "of the program (or of the unit) that includes them, absolute names are read as given.\n"
                                "A script error prints \"Script error in \\\"MODULE\\\": MESSAGE at line N\" (\", column C\" after a\n"
                                "compile error) and exits with 1; Ctrl+C ends the program that way with the message\n"
                                "\"Interrupted\"."),
                 {{{QStringLiteral("units")}, QStringLiteral("DIR"), QStringLiteral("folder where units named by `uses` are found (NAME.pas)"), {}},
                  {{QStringLiteral("trace")}, {}, QStringLiteral("print the line of every statement to standard error"), {}},
                  {{QStringLiteral("time")}, {}, QStringLiteral("print the processor time of compiling and running to standard error"), {}},
                  {{QStringLiteral("null-hook")}, {}, QStringLiteral("set a statement hook that does nothing (to measure what the hook costs)"), {}}},
                 true},
                runPascal);
