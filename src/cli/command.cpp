/*
 * Keeps the list of registered commands and gives each running command its shared helpers. These
 * are one message format on standard error, exit codes for usage errors and failures, a check of
 * the argument count, and readers for the options several commands share. Commands add themselves
 * through registerCommand before main runs, and commands() is read afterwards in name order. The
 * OptionDecl builders give every command that takes an option the same declaration, so its wording
 * and value list match wherever it appears.
 */
#include "cli/command.h"

#include "catalog/gamechoice.h"

#include <algorithm>

namespace vgc::cli {

// The function-local static is built on first call, so static registrars in other source files can
// register safely, whatever order those files are initialised in.
static std::vector<Command> &registry()
{
    static std::vector<Command> list;
    return list;
}

void registerCommand(Command command)
{
    registry().push_back(std::move(command));
}

const std::vector<Command> &commands()
{
    auto &list = registry();
    // Sorts in place on each call. Once registration is finished this gives the same order every
    // time, and it is the order findCommand and the help listing see.
    std::sort(list.begin(), list.end(), [](const Command &a, const Command &b) { return a.decl.name < b.decl.name; });
    return list;
}

QTextStream &Invocation::error()
{
    return err << "velmaris-cli " << m_decl.name << ": ";
}

int Invocation::usageError(const QString &message)
{
    error() << message << "; see velmaris-cli " << m_decl.name << " --help" << Qt::endl;
    return UsageExit;
}

int Invocation::failure(const QString &message)
{
    error() << message << Qt::endl;
    return 1;
}

void Invocation::warning(const QString &message)
{
    error() << "warning: " << message << Qt::endl;
}

bool Invocation::expectArguments(qsizetype min, qsizetype max)
{
    const qsizetype n = arguments().size();
    if (n >= min && n <= max)
        return true;
    // With max 1 and arguments "a b", the message names the first surplus argument, "b". With max
    // 0, or too few arguments, it only restates the declared arguments. The usage error's return
    // value is dropped, so the caller must return UsageExit itself.
    usageError(n > max && max > 0 ? QStringLiteral("unexpected \"%1\"; expects %2").arg(arguments()[max], m_decl.arguments)
                                  : QStringLiteral("expects %1").arg(m_decl.arguments));
    return false;
}

bool Invocation::games(GameChoice &choice)
{
    QString message;
    // An unset option leaves the choice as the caller initialised it.
    if (!isSet("games") || ParseGameChoice(value("games"), choice, message))
        return true;
    usageError(message);
    return false;
}

bool Invocation::sort(SortChoice &choice)
{
    QString message;
    if (!isSet("sort") || ParseSortChoice(value("sort"), choice, message))
        return true;
    usageError(message);
    return false;
}

OptionDecl gamesOption(const QString &what)
{
    return {{QStringLiteral("games")},
            QStringLiteral("all|checked|unchecked|visible|nopicture|LIST"),
            what + QStringLiteral(" (default all); LIST: numbers and ranges, 1,4,10-12;\n"
                                  "visible: what the game list shows on opening the catalog, every game;\n"
                                  "nopicture: the games without a picture"),
            {QStringLiteral("all"), QStringLiteral("checked"), QStringLiteral("unchecked"), QStringLiteral("visible"), QStringLiteral("nopicture")}};
}

OptionDecl sortOption()
{
    return {{QStringLiteral("sort")},
            QStringLiteral("ORDER"),
            QStringLiteral("number (default), original, translated, formatted, or a comma-separated\n"
                           "list of field names (display or attribute names)"),
            {QStringLiteral("number"), QStringLiteral("original"), QStringLiteral("translated"), QStringLiteral("formatted")}};
}

OptionDecl jsonOption(const QString &description)
{
    return {{QStringLiteral("json")}, {}, description, {}};
}

OptionDecl forceOption(const QString &description)
{
    return {{QStringLiteral("force")}, {}, description, {}};
}

OptionDecl prefsOption()
{
    return {{QStringLiteral("prefs")},
            QStringLiteral("FILE"),
            QStringLiteral("preferences file (default: prefs.xml of the user, else the shipped default.xml)"),
            {}};
}

OptionDecl scriptsOption()
{
    return {{QStringLiteral("scripts")}, QStringLiteral("DIR"), QStringLiteral("scripts folder (default: the program's Scripts folder); units come from it"), {}};
}

OptionDecl cacheOption()
{
    return {{QStringLiteral("cache")}, QStringLiteral("FILE"), QStringLiteral("script cache (default: scripts.ini in the program folder)"), {}};
}

bool intOption(Invocation &cmd, const char *option, int max, int &target)
{
    if (!cmd.isSet(option))
        return true;
    bool ok = false;
    const int v = cmd.value(option).toInt(&ok);
    // toInt fails on text and on overflow. With max 9, "12" or "-1" gives "--OPTION takes 0 to 9",
    // and target keeps its old value.
    if (!ok || v < 0 || v > max) {
        cmd.usageError(QStringLiteral("--%1 takes 0 to %2").arg(QLatin1String(option)).arg(max));
        return false;
    }
    target = v;
    return true;
}

} // namespace vgc::cli
