#pragma once

// The command lines of velmaris and velmaris-cli, declared once: parsing, --help, the man pages
// and the bash completion are all made from these declarations, so they cannot disagree.

#include <QString>
#include <QStringList>

#include <vector>

class QCommandLineParser;

namespace vgc {

// One option. Given as --name VALUE or --name=VALUE; a one-letter name as -n.
struct OptionDecl
{
    QStringList names;   // the long name first ("games"), then a one-letter one if any ("h")
    QString valueName;   // shown after the option; empty for a switch
    QString description; // lines of help text
    QStringList values;  // the words the value may be, offered by the completion
    bool hidden = false; // for the build and the tests: no help, man page or completion
};

// A command of velmaris-cli ("list", "script run"), or a program that has none.
struct CommandDecl
{
    QString name;
    QString summary;   // one line
    QString arguments; // what follows the options in the synopsis: "FORMAT CATALOG OUT"
    QString description;
    std::vector<OptionDecl> options; // --help is added to every command
    // The first argument ends the options: what follows belongs to it (a program's arguments).
    bool argumentsEndOptions = false;
};

// A program: its own options and arguments (`main`), and its commands.
struct ProgramDecl
{
    QString name;
    QString summary;
    QString description;
    CommandDecl main;
    std::vector<CommandDecl> commands;
    QString exitStatus;
    QString environment;
    QString seeAlso;
};

// The options every command takes.
OptionDecl HelpOption();
// --log CATEGORY: the logging categories, taken by both programs.
OptionDecl LogOption();

// Parses ARGS (what follows the command's name) against DECL into PARSER; false with `error`
// ("unknown option --x", "--games needs a value"). A lone "--" ends the options.
bool ParseCommandLine(const CommandDecl &decl, const QStringList &args, QCommandLineParser &parser, QString &error);

// "Usage: PROGRAM NAME [options] ARGUMENTS", the description and the table of options.
QString HelpText(const QString &program, const CommandDecl &decl);
// A man page (roff, section 1) and a bash completion script for PROGRAM.
QString ManPage(const ProgramDecl &program, const QString &version);
QString BashCompletion(const ProgramDecl &program);

// The window program's command line.
const ProgramDecl &WindowProgram();

} // namespace vgc
