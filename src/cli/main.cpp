/*
 * Entry point of the command-line program. It parses the program's own options, picks a registered
 * command from the first one or two positional words, and hands the remaining words to that
 * command's own parser before running it. The top-level declaration ends options at the first
 * argument, so everything after the command word, --help included, reaches the command unparsed.
 * Program-wide options are handled before any command runs. Afterwards, a catalog read only in
 * part, or a failed write to standard output, turns success into exit status 1.
 */
#include "catalog/appinfo.h"
#include "catalog/fileutil.h"
#include "catalog/logging.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "settings/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vgc::cli {

namespace {

// velmaris-cli itself: its own options, then a command and the command's arguments.
ProgramDecl program()
{
    ProgramDecl p;
    p.name = QStringLiteral("velmaris-cli");
    p.summary = QStringLiteral("work on video game catalogs without a window");
    p.description = QStringLiteral(
        "Reads, converts, lists, exports, prints and counts the catalogs of velmaris, imports games into\n"
        "them, lends and checks in games, and runs the program's scripts over them, all without a\n"
        "display. Options may come before or after the arguments, as --name VALUE or --name=VALUE;\n"
        "\"--\" ends the options.\n\n"
        "A damaged catalog is read as far as it goes, with a warning and exit status 1; commands that\n"
        "would write it over itself refuse unless given --force.");
    p.main.arguments = QStringLiteral("COMMAND [ARGS...]");
    p.main.argumentsEndOptions = true;
    p.main.options = {{{QStringLiteral("version"), QStringLiteral("V")}, {}, QStringLiteral("print the version and exit"), {}},
                      LogOption(),
                      {{QStringLiteral("write-docs")}, QStringLiteral("DIR"), QStringLiteral("write the man pages and completions"), {}, true}};
    // Filled from the registry, so commands must already be registered by static initialisation;
    // the list comes in name order.
    for (const Command &c : commands())
        p.commands.push_back(c.decl);
    p.exitStatus = QStringLiteral("0 when the command did its work, 1 when it failed (a file that cannot be read or written,\n"
                                  "a damaged catalog, a script error), 2 for a wrong command line.");
    p.environment = QStringLiteral("QT_LOGGING_RULES switches logging categories on and off, as --log does (\"vgc.catalog=true\").\n\n"
                                   "XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME place the preferences, the user's own\n"
                                   "scripts and templates, and the caches of an installed copy.\n\n"
                                   "VELMARIS_STEAM_KEY holds the Steam Web API key for import steam --steam-id.");
    p.seeAlso = QStringLiteral("velmaris");
    return p;
}

QString overview(const ProgramDecl &p)
{
    // Works on a copy, so the command list goes in front of the program description only for this
    // help text.
    CommandDecl main = p.main;
    QString list = QStringLiteral("Commands (each takes --help):\n");
    for (const CommandDecl &c : p.commands)
        list += QStringLiteral("  ") + c.name.leftJustified(12) + u' ' + c.summary + u'\n';
    main.description = list + u'\n' + p.description;
    return HelpText(p.name, main);
}

bool writeFile(const QString &path, const QString &text, QTextStream &err)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    if (f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit())
        return true;
    err << "velmaris-cli: cannot write \"" << path << "\": " << FileErrorText(f) << Qt::endl;
    return false;
}

// The man pages and bash completions of both programs, and the list of every declared option
// (program, command, option) that the tests hold them against.
int writeDocs(const QString &folder, const ProgramDecl &cli, QTextStream &err)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    QString options;
    // Documents both programs in one run. The first file that fails stops it with status 1, and
    // the later files stay unwritten.
    for (const ProgramDecl *p : {&WindowProgram(), &cli}) {
        std::vector<const CommandDecl *> decls{&p->main};
        for (const CommandDecl &c : p->commands)
            decls.push_back(&c);
        for (const CommandDecl *c : decls)
            for (const OptionDecl &o : c->options)
                if (!o.hidden)
                    options += p->name + u'\t' + c->name + QStringLiteral("\t--") + o.names.first() + u'\n';
        if (!writeFile(dir.filePath(p->name + QStringLiteral(".1")), ManPage(*p, Version()), err)
            || !writeFile(dir.filePath(p->name + QStringLiteral(".bash")), BashCompletion(*p), err))
            return 1;
    }
    return writeFile(dir.filePath(QStringLiteral("options.tsv")), options, err) ? 0 : 1;
}

// Output that never reached its destination (a full disk, a closed pipe) makes the run a failure.
int checkStandardOutput(QTextStream &out, QTextStream &err, const QString &command, int rc)
{
    out.flush();
    // errno is cleared first, so a nonzero value read afterwards comes from this fflush and not
    // from earlier work.
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int code = errno;
    if (!flushFailed && out.status() == QTextStream::Ok && !std::ferror(stdout))
        return rc;
    // The reason is the C library's text when fflush failed with an errno set, else the stream
    // device's error text, else empty.
    const QString reason = flushFailed && code != 0 ? QString::fromLocal8Bit(std::strerror(code))
                           : out.device()           ? vgc::FileErrorText(*out.device())
                                                    : QString();
    err << "velmaris-cli " << command << ": cannot write to standard output: " << reason << Qt::endl;
    // A command that already failed keeps its own code, so a usage error stays 2; only success
    // becomes 1.
    return rc == 0 ? 1 : rc;
}

int usage(QTextStream &err, const QString &message)
{
    err << "velmaris-cli: " << message << "; see velmaris-cli --help" << Qt::endl;
    return UsageExit;
}

// The command named by the first one or two arguments (a group such as "script" takes a second).
const Command *findCommand(QStringList &args)
{
    for (const Command &c : commands()) {
        // Matches whole words in name order and returns the first hit. For "script run x", the
        // command "script run" is chosen and args shrinks to "x".
        const QStringList words = c.decl.name.split(u' ');
        if (args.size() >= words.size() && args.mid(0, words.size()) == words) {
            args = args.mid(words.size());
            return &c;
        }
    }
    return nullptr;
}

} // namespace

} // namespace vgc::cli

int main(int argc, char **argv)
{
    using namespace vgc::cli;
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    const vgc::ProgramDecl decl = program();
    QCommandLineParser top;
    QString problem;
    // Only the program's own options are parsed here, with argv[0] skipped.
    const bool parsed = vgc::ParseCommandLine(decl.main, all.mid(1), top, problem);
    QStringList rest = top.positionalArguments();
    // Kept before findCommand drops the command words from rest, for the help and error messages
    // below.
    const QStringList commandWords = rest;
    const Command *chosen = parsed ? findCommand(rest) : nullptr;

    // A command that draws needs a widget application; every other one runs without.
    const std::unique_ptr<QCoreApplication> app =
        chosen && chosen->makeApplication ? chosen->makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmaris"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parsed)
        return usage(err, problem);
    if (top.isSet(QStringLiteral("version"))) {
        out << "velmaris-cli " << vgc::Version() << Qt::endl;
        return 0;
    }
    if (top.isSet(QStringLiteral("write-docs")))
        return writeDocs(top.value(QStringLiteral("write-docs")), decl, err);
    QString unknownCategory;
    if (!vgc::EnableLogCategories(top.values(QStringLiteral("log")), unknownCategory))
        return usage(err, QStringLiteral("--log takes %1 or all, not \"%2\"").arg(vgc::LogCategoryNames().join(QLatin1String(", ")), unknownCategory));
    // Both --help and the word "help" print the overview to standard output with status 0. No
    // command at all prints it to standard error as a usage error.
    if (top.isSet(QStringLiteral("help")) || commandWords.value(0) == QLatin1String("help")) {
        out << overview(decl);
        return 0;
    }
    if (commandWords.isEmpty()) {
        err << overview(decl);
        return UsageExit;
    }
    if (!chosen) {
        // A group named alone ("script") or with an unknown second word.
        QStringList group;
        for (const Command &c : commands())
            if (c.decl.name.startsWith(commandWords.first() + u' '))
                group << c.decl.name;
        if (group.isEmpty())
            return usage(err, QStringLiteral("unknown command \"%1\"").arg(commandWords.first()));
        // A lone group name is a usage error that lists the group's commands on standard error.
        // "script --help" arrives here as positional words and gets the same list on standard
        // output with status 0.
        if (commandWords.size() == 1 || commandWords[1] == QLatin1String("--help") || commandWords[1] == QLatin1String("-h")) {
            QTextStream &to = commandWords.size() == 1 ? err : out;
            for (const Command &c : commands())
                if (group.contains(c.decl.name))
                    to << vgc::HelpText(QStringLiteral("velmaris-cli"), c.decl) << '\n';
            return commandWords.size() == 1 ? UsageExit : 0;
        }
        return usage(err, QStringLiteral("unknown command \"%1 %2\"; the commands are %3")
                              .arg(commandWords[0], commandWords[1], group.join(QLatin1String(", "))));
    }

    // An installed copy writes into the user's folders, never beside itself.
    const QStringList keptCopies = vgc::SetupProgramFolder();
    for (const QString &kept : keptCopies)
        err << "velmaris-cli: your changed copy is used instead of the installed file: " << kept << Qt::endl;

    QCommandLineParser parser;
    // The Invocation keeps references to parser and to the command's declaration; both live until
    // main returns.
    Invocation cmd(chosen->decl, parser, out, err);
    // rest now holds only the words after the command name.
    if (!vgc::ParseCommandLine(chosen->decl, rest, parser, problem))
        return cmd.usageError(problem);
    if (parser.isSet(QStringLiteral("help"))) {
        out << vgc::HelpText(QStringLiteral("velmaris-cli"), chosen->decl);
        return 0;
    }
    int rc = chosen->run(cmd);
    // Only a success is changed, so a command that already failed keeps its own code.
    if (rc == 0 && damagedCatalogRead())
        rc = 1; // the work was done with the part of a damaged catalog that could be read
    rc = checkStandardOutput(out, err, chosen->decl.name, rc);
    err.flush();
    return rc;
}
