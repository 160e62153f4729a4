#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>

class QTextStream;

namespace vgc::cli {

// One sub-command of velmaris-cli. `run` gets the arguments after the command name and
// returns the process exit code; it writes results to `out` and errors to `err`.
struct Command
{
    const char *name;
    const char *summary;
    const char *usage; // full help text printed for --help
    std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> run;
    // The application object the command needs; empty for a plain QCoreApplication.
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication = {};
};

// Commands register themselves from their own source file (see VGC_CLI_COMMAND), so adding one
// touches no shared table.
void registerCommand(Command command);
const std::vector<Command> &commands();

struct CommandRegistrar
{
    explicit CommandRegistrar(Command command) { registerCommand(std::move(command)); }
};

// True when `args` asks for help; prints the command's usage to `out` then.
bool wantsHelp(const Command &command, const QStringList &args, QTextStream &out);

// Walks a command line: "--name" options (those in `takesValue` consume the next argument) and
// positional arguments, which are collected on the way.
class ArgReader
{
public:
    ArgReader(const QStringList &args, const QStringList &takesValue)
        : m_args(args)
        , m_takesValue(takesValue)
    {
    }
    // The next option and its value; false at the end or on an error (then `error` is set).
    bool next(QString &name, QString &value, QString &error);
    const QStringList &positional() const { return m_positional; }

private:
    const QStringList &m_args;
    QStringList m_takesValue;
    QStringList m_positional;
    qsizetype m_index = 0;
};

// Reads an option's whole-number value in 0..max into `target`; false with `error` otherwise.
bool intOption(const QString &option, const QString &value, int max, int &target, QString &error);

} // namespace vgc::cli

#define VGC_CLI_CONCAT2(a, b) a##b
#define VGC_CLI_CONCAT(a, b) VGC_CLI_CONCAT2(a, b)
#define VGC_CLI_COMMAND(...) \
    static const ::vgc::cli::CommandRegistrar VGC_CLI_CONCAT(s_cliCommand, __LINE__)(::vgc::cli::Command{__VA_ARGS__})
