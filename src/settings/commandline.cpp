/*
 * Turns the command declarations into four outputs: a parsed command line, the --help text, a roff
 * man page and a bash completion script. Each public function walks the same OptionDecl lists, and
 * withHelp appends the help switch to a command's list so all four see it. Hidden options are
 * skipped by the help, man page and completion but are still registered with the parser.
 * ParseCommandLine configures a caller-owned QCommandLineParser and rewrites Qt's error texts into
 * short messages. The roff helpers escape each piece of declared text before it goes into the
 * page, and WindowProgram builds its declaration once and returns the same static object.
 */
#include "settings/commandline.h"

#include "catalog/logging.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace vgc {

namespace {

// A one-letter name gets a single dash and any longer name two: "h" gives "-h", "games" gives
// "--games".
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Returns a copy of the command's options with HelpOption() last, so the help switch comes after
// the declared ones in every listing and is parsed like them.
std::vector<OptionDecl> withHelp(const CommandDecl &decl)
{
    std::vector<OptionDecl> options = decl.options;
    options.push_back(HelpOption());
    return options;
}

// "-h, --help" or "--games WHICH": long name first in the declaration, short one shown first.
QString optionLabel(const OptionDecl &o)
{
    QStringList names;
    for (const QString &n : o.names)
        names << dashed(n);
    // Only a list whose first name is long and whose last is one letter is reordered, so {"help",
    // "h"} becomes "-h, --help"; a lone long name, or a list that starts with a short name, keeps
    // its order.
    if (names.size() > 1 && o.names.first().size() > 1 && o.names.last().size() == 1)
        names.move(names.size() - 1, 0);
    QString label = names.join(QLatin1String(", "));
    if (!o.valueName.isEmpty())
        label += u' ' + o.valueName;
    return label;
}

// Gives e.g. "prog list [options] FORMAT CATALOG OUT"; the main command has an empty name, so it
// gives "prog [options] ...", and empty arguments add nothing after "[options]".
QString synopsis(const QString &program, const CommandDecl &decl)
{
    QString s = program;
    if (!decl.name.isEmpty())
        s += u' ' + decl.name;
    s += QLatin1String(" [options]");
    if (!decl.arguments.isEmpty())
        s += u' ' + decl.arguments;
    return s;
}

// roff text: backslashes and hyphens escaped, a leading dot or quote made harmless.
QString roff(const QString &text)
{
    QString r;
    // The few extra characters leave room for some escapes; more escapes just make the string
    // grow.
    r.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'\\')
            r += QLatin1String("\\e");
        else if (c == u'-')
            r += QLatin1String("\\-");
        else
            r += c;
    }
    // roff reads a line that begins with "." or "'" as a request; the zero-width "\&" put in front
    // keeps it as text.
    if (r.startsWith(u'.') || r.startsWith(u'\''))
        r.prepend(QLatin1String("\\&"));
    return r;
}

// Paragraphs of help text: indented ones keep their lines, the others are filled.
void roffParagraphs(QString &page, const QString &text)
{
    // Blank lines separate paragraphs, and SkipEmptyParts drops the empty pieces that extra blank
    // lines would produce.
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString &p : paragraphs) {
        const QStringList lines = p.split(u'\n');
        // One line beginning with a space makes the whole paragraph preformatted: it is wrapped in
        // .nf/.fi and its lines keep their spaces, while the lines of other paragraphs are trimmed
        // and left to roff's filling.
        bool laidOut = false;
        for (const QString &l : lines)
            laidOut = laidOut || l.startsWith(u' ');
        page += QLatin1String(".PP\n");
        if (laidOut)
            page += QLatin1String(".nf\n");
        for (const QString &l : lines)
            page += roff(laidOut ? l : l.trimmed()) + u'\n';
        if (laidOut)
            page += QLatin1String(".fi\n");
    }
}

// Each visible option becomes a .TP tagged paragraph: the tag line holds the bold dashed names in
// declaration order and the italic value name, and the following lines hold the description,
// trimmed one by one.
void roffOptions(QString &page, const std::vector<OptionDecl> &options)
{
    for (const OptionDecl &o : options) {
        if (o.hidden)
            continue;
        QStringList names;
        for (const QString &n : o.names)
            names << QStringLiteral("\\fB%1\\fR").arg(roff(dashed(n)));
        page += QLatin1String(".TP\n") + names.join(QLatin1String(", "));
        if (!o.valueName.isEmpty())
            page += QStringLiteral(" \\fI%1\\fR").arg(roff(o.valueName));
        page += u'\n';
        const QStringList lines = o.description.split(u'\n');
        for (const QString &l : lines)
            page += roff(l.trimmed()) + u'\n';
    }
}

// Makes a shell function name from the program name: "my-prog" gives "_my_prog", as dashes become
// underscores and an underscore is put in front.
QString shellName(const QString &name)
{
    QString s = name;
    s.replace(u'-', u'_');
    return u'_' + s;
}

QString shellWords(const QStringList &words)
{
    // The words are joined with spaces, as they are, inside one pair of double quotes to form a
    // single compgen -W argument.
    return u'"' + words.join(u' ') + u'"';
}

// What the completion offers for the value of an option: its words, files or folders, or nothing.
QString valueCompletion(const OptionDecl &o)
{
    // The checks run in order: a list of values wins, then a value name containing "DIR" offers
    // folders, then one containing "FILE" or "TEMPLATE" offers files; LogOption's CATEGORY has
    // values, so it offers the category words.
    if (!o.values.isEmpty())
        return QStringLiteral("COMPREPLY=($(compgen -W %1 -- \"$cur\"))").arg(shellWords(o.values));
    if (o.valueName.contains(QLatin1String("DIR")))
        return QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\"))");
    if (o.valueName.contains(QLatin1String("FILE")) || o.valueName.contains(QLatin1String("TEMPLATE")))
        return QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
    return QStringLiteral("COMPREPLY=()");
}

} // namespace

OptionDecl HelpOption()
{
    // Fields follow OptionDecl's order: names, valueName, description, values, hidden; the long
    // name comes first, so optionLabel shows "-h, --help".
    return {{QStringLiteral("help"), QStringLiteral("h")}, {}, QStringLiteral("print this help and exit"), {}, false};
}

OptionDecl LogOption()
{
    // The completion words are the category names plus "all", while the description lists only the
    // categories and writes "or all" itself.
    QStringList names = LogCategoryNames();
    names << QStringLiteral("all");
    return {{QStringLiteral("log")},
            QStringLiteral("CATEGORY"),
            QStringLiteral("tell on standard error what happens in CATEGORY, one of\n%1 or all;\n"
                           "repeatable (QT_LOGGING_RULES=\"vgc.CATEGORY=true\" does the same)")
                .arg(LogCategoryNames().join(QLatin1String(", "))),
            names,
            false};
}

bool ParseCommandLine(const CommandDecl &decl, const QStringList &args, QCommandLineParser &parser, QString &error)
{
    // ParseAsLongOptions makes a single-dash word such as "-log" read as --log rather than as a
    // cluster of one-letter switches.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // With argumentsEndOptions, everything after the first positional argument goes to
    // positionalArguments() as it is, so options meant for what follows are not parsed here.
    if (decl.argumentsEndOptions)
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Hidden options are registered here too: they are left out of the texts, not of parsing.
    for (const OptionDecl &o : withHelp(decl))
        parser.addOption(QCommandLineOption(o.names, o.description, o.valueName));
    // parse() treats its first element as the program name, so a placeholder is put in front of
    // the arguments.
    if (parser.parse(QStringList{QStringLiteral("program")} + args))
        return true;
    // Only the first unknown name is reported.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        // Named as the user wrote it: "-x" and "--x" reach the parser as the same name.
        QString written = dashed(unknown.first());
        // Each argument is compared after dropping any "=value" and one or two leading dashes; for
        // "-x=1" the name "x" matches and "-x" is reported. When no argument matches, the name is
        // shown in its dashed form.
        for (const QString &a : args)
            if (a.startsWith(u'-') && a.section(u'=', 0, 0).mid(a.startsWith(QLatin1String("--")) ? 2 : 1) == unknown.first()) {
                written = a.section(u'=', 0, 0);
                break;
            }
        error = QStringLiteral("unknown option %1").arg(written);
        return false;
    }
    // Qt's texts name the option in quotes: "Missing value after '--games'."
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString text = parser.errorText();
    const QString option = quoted.match(text).captured(1);
    // The two recognised messages are told apart by their opening words and rebuilt around the
    // quoted option, with any "=value" cut from it in the second case; any other text is passed on
    // without its final period.
    if (text.startsWith(QLatin1String("Missing value")))
        error = QStringLiteral("%1 needs a value").arg(option);
    else if (text.startsWith(QLatin1String("Unexpected value")))
        error = QStringLiteral("%1 takes no value").arg(option.section(u'=', 0, 0));
    else
        error = text.endsWith(u'.') ? text.chopped(1) : text;
    return false;
}

QString HelpText(const QString &program, const CommandDecl &decl)
{
    QString text = QStringLiteral("Usage: ") + synopsis(program, decl) + u'\n';
    if (!decl.description.isEmpty())
        text += u'\n' + decl.description + u'\n';
    text += QLatin1String("\nOptions:\n");
    // Descriptions start at column 28. A label of up to 26 characters is padded to the column on
    // the same line (26 gets two spaces); one of 27 or more gets a line of its own and its
    // description starts on the next line at the column.
    constexpr int Column = 28;
    for (const OptionDecl &o : withHelp(decl)) {
        if (o.hidden)
            continue;
        QString label = QStringLiteral("  ") + optionLabel(o);
        const QStringList lines = o.description.split(u'\n');
        if (label.size() + 2 > Column)
            text += label + u'\n' + QString(Column, u' ') + lines.first() + u'\n';
        else
            text += label.leftJustified(Column) + lines.first() + u'\n';
        // Continuation lines are trimmed and indented to the column, so the indentation inside the
        // declared description does not show.
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(Column, u' ') + lines[i].trimmed() + u'\n';
    }
    return text;
}

QString ManPage(const ProgramDecl &program, const QString &version)
{
    // .TH gets the upper-case name, section 1, an empty date field and "name version" as the
    // source.
    QString page = QStringLiteral(".TH %1 1 \"\" \"%2 %3\" \"User Commands\"\n").arg(program.name.toUpper(), program.name, version);
    page += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(roff(program.name), roff(program.summary));
    page += QStringLiteral(".SH SYNOPSIS\n.B %1\n[\\fIoptions\\fR]").arg(roff(program.name));
    if (!program.main.arguments.isEmpty())
        page += QStringLiteral(" \\fI%1\\fR").arg(roff(program.main.arguments));
    page += QLatin1String("\n.SH DESCRIPTION\n");
    roffParagraphs(page, program.description);
    page += QLatin1String(".SH OPTIONS\n");
    // The main command's options plus --help make the OPTIONS section; each command then gets a
    // subsection with its synopsis, summary, description and options.
    roffOptions(page, withHelp(program.main));
    if (!program.commands.empty()) {
        page += QLatin1String(".SH COMMANDS\n");
        for (const CommandDecl &c : program.commands) {
            page += QStringLiteral(".SS %1\n").arg(roff(c.name));
            page += QStringLiteral(".B %1\n.PP\n%2\n").arg(roff(synopsis(program.name, c)), roff(c.summary));
            roffParagraphs(page, c.description);
            roffOptions(page, withHelp(c));
        }
    }
    // The entries refer to the program's own strings, which outlive the loop; a section whose text
    // is empty is left out, and the array's order is the page's order.
    const struct
    {
        const char *title;
        const QString &text;
    } sections[] = {{"EXIT STATUS", program.exitStatus}, {"ENVIRONMENT", program.environment}};
    for (const auto &s : sections) {
        if (s.text.isEmpty())
            continue;
        page += QStringLiteral(".SH %1\n").arg(QLatin1String(s.title));
        roffParagraphs(page, s.text);
    }
    if (!program.seeAlso.isEmpty())
        page += QStringLiteral(".SH SEE ALSO\n.BR %1 (1)\n").arg(roff(program.seeAlso));
    return page;
}

QString BashCompletion(const ProgramDecl &program)
{
    // The generated function first finds the command typed so far, then completes an option's
    // value, and otherwise offers options, command words or files.
    const QString function = shellName(program.name);
    QString s = QStringLiteral("# bash completion for %1, made at build time from its option declarations\n").arg(program.name);
    s += function + QLatin1String("()\n{\n");
    // cur is the word under the cursor and prev the one before it; because bash splits
    // "--name=value" at "=", a cur of "=" is emptied, and a prev of "=" is replaced by the word
    // two back, the option itself.
    s += QLatin1String("    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "    # --name=value arrives as three words: --name, = and value\n"
                       "    if [[ $cur == = ]]; then prev=${COMP_WORDS[COMP_CWORD-1]}; cur=; "
                       "elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
                       "    local command= i word skip=\n");
    // The options of the program that take a value: their value is no command.
    QStringList valued;
    // Only the program's own options are collected: the loop skips the word after one of them
    // while no command has been found yet, as that word is its value.
    for (const OptionDecl &o : program.main.options)
        if (!o.valueName.isEmpty())
            for (const QString &n : o.names)
                valued << dashed(n);
    // groups holds the first words of two-word commands ("script" for "script run"); words holds
    // each distinct first word, offered while no command is typed.
    QStringList groups, words;
    for (const CommandDecl &c : program.commands) {
        const QString first = c.name.section(u' ', 0, 0);
        if (c.name.contains(u' ') && !groups.contains(first))
            groups << first;
        if (!words.contains(first))
            words << first;
    }
    if (!program.commands.empty()) {
        // The loop reads the words before the cursor: options and "=" are passed over, and the
        // first other word becomes the command. A group word continues the loop so the next word
        // is appended ("script" then "run" gives "script run"); any other command stops it.
        s += QLatin1String("    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                           "        word=${COMP_WORDS[i]}\n"
                           "        if [[ -n $skip ]]; then skip=; continue; fi\n"
                           "        case $word in\n");
        if (!valued.isEmpty())
            s += QStringLiteral("            %1) [[ -z $command ]] && skip=1 ;;\n").arg(valued.join(u'|'));
        s += QLatin1String("            -*|=) ;;\n"
                           "            *)\n"
                           "                if [[ -z $command ]]; then\n"
                           "                    command=$word\n");
        if (!groups.isEmpty())
            s += QStringLiteral("                    case $command in %1) continue ;; esac\n").arg(groups.join(u'|'));
        s += QLatin1String("                elif [[ $command != *' '* ]]; then\n"
                           "                    command=\"$command $word\"\n"
                           "                fi\n"
                           "                break ;;\n"
                           "        esac\n"
                           "    done\n");
    }
    // The value of an option.
    s += QLatin1String("    case \"$command $prev\" in\n");
    // Each visible option taking a value adds a case on "command option"; the main options use an
    // empty command, so their patterns read " --prefs". When the cursor follows such an option,
    // its value completion runs and the function returns.
    auto valueCases = [&s](const QString &command, const std::vector<OptionDecl> &options) {
        for (const OptionDecl &o : options) {
            if (o.valueName.isEmpty() || o.hidden)
                continue;
            QStringList patterns;
            for (const QString &n : o.names)
                patterns << u'"' + command + u' ' + dashed(n) + u'"';
            s += QStringLiteral("        %1) %2; return ;;\n").arg(patterns.join(u'|'), valueCompletion(o));
        }
    };
    valueCases(QString(), program.main.options);
    for (const CommandDecl &c : program.commands)
        valueCases(c.name, c.options);
    s += QLatin1String("    esac\n");
    // Options, command words, or files.
    auto optionWords = [](const CommandDecl &c) {
        QStringList names;
        for (const OptionDecl &o : withHelp(c))
            if (!o.hidden)
                for (const QString &n : o.names)
                    if (n.size() > 1)
                        names << dashed(n);
        return names;
    };
    s += QLatin1String("    local opts= words=\n    case \"$command\" in\n");
    // With no command yet, the program's own long options and the first command words are offered.
    s += QStringLiteral("        \"\") opts=%1; words=%2 ;;\n").arg(shellWords(optionWords(program.main)), shellWords(words));
    for (const QString &g : std::as_const(groups)) {
        QStringList subs;
        for (const CommandDecl &c : program.commands)
            if (c.name.section(u' ', 0, 0) == g)
                subs << c.name.section(u' ', 1);
        // After a group word only --help and the second words of that group's commands are
        // offered.
        s += QStringLiteral("        \"%1\") opts=\"--help\"; words=%2 ;;\n").arg(g, shellWords(subs));
    }
    for (const CommandDecl &c : program.commands)
        s += QStringLiteral("        \"%1\") opts=%2 ;;\n").arg(c.name, shellWords(optionWords(c)));
    // A word starting with "-" completes options; otherwise the command words if the case set any;
    // otherwise file names.
    s += QLatin1String("    esac\n"
                       "    if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi\n"
                       "    if [[ -n $words ]]; then COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")); return; fi\n"
                       "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                       "}\n");
    // -o filenames makes bash treat the replies as file names, adding a slash to folders.
    s += QStringLiteral("complete -o filenames -F %1 %2\n").arg(function, program.name);
    return s;
}

const ProgramDecl &WindowProgram()
{
    // The lambda runs once, on the first call; each later call returns the same object.
    static const ProgramDecl program = [] {
        ProgramDecl p;
        p.name = QStringLiteral("velmaris");
        p.summary = QStringLiteral("desktop catalog of video games");
        p.description = QStringLiteral(
            "Opens CATALOG (a binary .qvr or an XML catalog, told apart by content), else the catalog the\n"
            "preferences name to open at start, else a new empty one, in the catalog's window.\n\n"
            "The older switches \"/prefs FILE\" and \"/tr_show_errors\" (report lines of language files that\n"
            "cannot be used) are still understood.\n\n"
            "velmaris-cli does the same work without a window.");
        p.main.arguments = QStringLiteral("[CATALOG]");
        // Only the window program's own options are listed; --help is added by withHelp wherever
        // the declaration is used.
        p.main.options = {{{QStringLiteral("prefs")}, QStringLiteral("FILE"), QStringLiteral("read and write the preferences in FILE (also written /prefs FILE)"), {}, false},
                          LogOption(),
                          {{QStringLiteral("version")}, {}, QStringLiteral("print the version and exit"), {}, false}};
        p.environment = QStringLiteral("QT_LOGGING_RULES switches logging categories on and off, as --log does (\"vgc.catalog=true\").");
        p.seeAlso = QStringLiteral("velmaris-cli");
        return p;
    }();
    return program;
}

} // namespace vgc
