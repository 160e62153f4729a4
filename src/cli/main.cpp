#include "catalog/fileutil.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "catalog/appinfo.h"
#include "settings/datafolder.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vgc::cli {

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
    std::sort(list.begin(), list.end(), [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
    return list;
}

bool wantsHelp(const Command &command, const QStringList &args, QTextStream &out)
{
    if (!args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h")))
        return false;
    out << QString::fromUtf8(command.usage) << Qt::endl;
    return true;
}

bool ArgReader::next(QString &name, QString &value, QString &error)
{
    while (m_index < m_args.size()) {
        const QString &a = m_args[m_index++];
        if (!a.startsWith(QLatin1String("--"))) {
            m_positional << a;
            continue;
        }
        name = a;
        value.clear();
        if (m_takesValue.contains(a)) {
            if (m_index >= m_args.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            value = m_args[m_index++];
        }
        return true;
    }
    return false;
}

bool intOption(const QString &option, const QString &value, int max, int &target, QString &error)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < 0 || v > max) {
        error = QStringLiteral("%1 takes 0 to %2").arg(option).arg(max);
        return false;
    }
    target = v;
    return true;
}

// Output that never reached its destination (a full disk, a closed pipe) makes the run a failure.
static int checkStandardOutput(QTextStream &out, QTextStream &err, int rc)
{
    out.flush();
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int code = errno;
    if (!flushFailed && out.status() == QTextStream::Ok && !std::ferror(stdout))
        return rc;
    const QString reason = flushFailed && code != 0 ? QString::fromLocal8Bit(std::strerror(code))
                           : out.device()           ? vgc::FileErrorText(*out.device())
                                                    : QString();
    err << "velmaris-cli: cannot write to standard output: " << reason << Qt::endl;
    return rc == 0 ? 1 : rc;
}

static void printOverview(QTextStream &out)
{
    out << "Usage: velmaris-cli COMMAND [ARGS...]\n"
        << "       velmaris-cli --version\n\n"
        << "Commands (each takes --help):\n";
    for (const Command &c : commands())
        out << "  " << QString::fromUtf8(c.name).leftJustified(10) << ' ' << QString::fromUtf8(c.summary) << '\n';
    out << "\nA damaged catalog is read as far as it goes, with a warning and exit status 1; commands that\n"
        << "would write it over itself refuse unless given --force.\n";
    out.flush();
}

} // namespace vgc::cli

int main(int argc, char **argv)
{
    // A command that draws needs a widget application; every other one runs without.
    const vgc::cli::Command *chosen = nullptr;
    for (const auto &c : vgc::cli::commands())
        if (argc > 1 && qstrcmp(argv[1], c.name) == 0)
            chosen = &c;
    const std::unique_ptr<QCoreApplication> app =
        chosen && chosen->makeApplication ? chosen->makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmaris"));
    // An installed copy writes into the user's folders, never beside itself.
    const QStringList keptCopies = vgc::SetupProgramFolder();
    QTextStream out(stdout);
    QTextStream err(stderr);
    for (const QString &kept : keptCopies)
        err << "velmaris-cli: your changed copy is used instead of the installed file: " << kept << Qt::endl;
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && (args.first() == QLatin1String("--version") || args.first() == QLatin1String("-V"))) {
        out << "velmaris-cli " << vgc::Version() << Qt::endl;
        return 0;
    }
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
        || args.first() == QLatin1String("help")) {
        vgc::cli::printOverview(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto &c : vgc::cli::commands()) {
        if (name == QLatin1String(c.name)) {
            if (vgc::cli::wantsHelp(c, args, out))
                return 0;
            int rc = c.run(args, out, err);
            if (rc == 0 && vgc::cli::damagedCatalogRead())
                rc = 1; // the work was done with the part of a damaged catalog that could be read
            rc = vgc::cli::checkStandardOutput(out, err, rc);
            err.flush();
            return rc;
        }
    }
    err << "velmaris-cli: unknown command \"" << name << "\"; see velmaris-cli --help" << Qt::endl;
    return 2;
}
