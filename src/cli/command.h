#pragma once

#include "settings/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

namespace vgc {
struct GameChoice;
struct SortChoice;
} // namespace vgc

namespace vgc::cli {

class Invocation;

// One command of velmaris-cli: its declared grammar (options, arguments, help text) and what it
// does. `run` returns the exit code: 0 done, 1 failed, 2 wrong usage.
struct Command
{
    CommandDecl decl;
    std::function<int(Invocation &)> run;
    // The application object the command needs; empty for a plain QCoreApplication.
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication = {};
};

// Commands register themselves from their own source file (see VGC_CLI_COMMAND), so adding one
// touches no shared table. Listed by name.
void registerCommand(Command command);
const std::vector<Command> &commands();

struct CommandRegistrar
{
    explicit CommandRegistrar(Command command) { registerCommand(std::move(command)); }
};

inline constexpr int UsageExit = 2;

// A command being run: its parsed command line, the output streams, and the one format of its
// messages on standard error, "velmaris-cli COMMAND: message".
class Invocation
{
public:
    Invocation(const CommandDecl &decl, const QCommandLineParser &parser, QTextStream &out, QTextStream &err)
        : out(out)
        , err(err)
        , m_decl(decl)
        , m_parser(parser)
    {
    }

    QTextStream &out;
    QTextStream &err;

    const QString &name() const { return m_decl.name; }
    bool isSet(const char *option) const { return m_parser.isSet(QString::fromLatin1(option)); }
    QString value(const char *option) const { return m_parser.value(QString::fromLatin1(option)); }
    QStringList values(const char *option) const { return m_parser.values(QString::fromLatin1(option)); }
    QStringList arguments() const { return m_parser.positionalArguments(); }

    // "velmaris-cli COMMAND: ", to start a message written in parts.
    QTextStream &error();
    // Prints MESSAGE and "see velmaris-cli COMMAND --help"; returns UsageExit.
    int usageError(const QString &message);
    // Prints MESSAGE; returns 1.
    int failure(const QString &message);
    void warning(const QString &message);

    // True with MIN to MAX arguments; else prints "expects ARGUMENTS" as a usage error.
    bool expectArguments(qsizetype min, qsizetype max);
    // The shared options, read into the shared choices; false after printing a usage error.
    bool games(GameChoice &choice);
    bool sort(SortChoice &choice);

private:
    const CommandDecl &m_decl;
    const QCommandLineParser &m_parser;
};

// The options that mean the same in every command that takes them.
OptionDecl gamesOption(const QString &what = QStringLiteral("games to include"));
OptionDecl sortOption();
OptionDecl jsonOption(const QString &description);
OptionDecl forceOption(const QString &description);
OptionDecl prefsOption();
// script list and script run: the scripts folder and the script cache.
OptionDecl scriptsOption();
OptionDecl cacheOption();

// Reads an option's whole-number value in 0..max into `target`; false with a usage error.
bool intOption(Invocation &cmd, const char *option, int max, int &target);

} // namespace vgc::cli

#define VGC_CLI_CONCAT2(a, b) a##b
#define VGC_CLI_CONCAT(a, b) VGC_CLI_CONCAT2(a, b)
#define VGC_CLI_COMMAND(...) \
    static const ::vgc::cli::CommandRegistrar VGC_CLI_CONCAT(s_cliCommand, __LINE__)(::vgc::cli::Command{__VA_ARGS__})
