// The velmaris program: preferences and translator first, then the windows, then the start
// catalog once the main window shows.
#include "catalog/appinfo.h"
#include "gui/common/dropdown.h"
#include "gui/common/shell.h"
#include "gui/common/startuptrace.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/dialogs/splashwin.h"
#include "gui/game/gamecontroller.h"
#include "gui/main/mainwindow.h"
#include "settings/datafolder.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] = "Usage: velmaris [--prefs FILE] [CATALOG]\n"
                      "Opens CATALOG (a .qvr or XML catalog), else the catalog the preferences name, else a new one.\n"
                      "  --prefs FILE   read and write the preferences in FILE (also written /prefs FILE)\n"
                      "  --version      print the version and exit\n"
                      "  --help         print this text and exit\n"
                      "velmaris-cli does the same work without a window; velmaris-cli --help lists its commands.\n";

// --help and --version answer without a window, so they work where there is no display.
int answerWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmaris %s\n", vgc::Version().toLocal8Bit().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--prefs") != 0 && std::strncmp(argv[i], "--prefs=", 8) != 0) {
            std::fprintf(stderr, "velmaris: unknown option \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    return -1;
}

// "--prefs FILE" and "--prefs=FILE" are the older "/prefs FILE".
void normalizeArguments(QStringList &args)
{
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--prefs")) {
            out << QStringLiteral("/prefs");
        } else if (a.startsWith(QLatin1String("--prefs="))) {
            out << QStringLiteral("/prefs") << a.mid(8);
        } else if (a == QLatin1String("--")) {
            out << args.mid(i + 1);
            break;
        } else {
            out << a;
        }
    }
    args = out;
}

} // namespace

int main(int argc, char *argv[])
{
    vgc::startup::mark("main");
    if (const int answered = answerWithoutWindow(argc, argv); answered >= 0)
        return answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmaris"));
    QApplication::setOrganizationName(QStringLiteral("velmaris"));
    QApplication::setDesktopFileName(vgc::ApplicationId());
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    vgc::InstallDropDownWidening(&app);
    // An unpacked copy has no installed icon: the drawing beside the program stands in.
    QApplication::setWindowIcon(QIcon::fromTheme(
        vgc::ApplicationId(), QIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/desktop/icons/") + vgc::ApplicationId() + QStringLiteral(".svg"))));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    normalizeArguments(args);

    vgc::BeginBusy();
    const QStringList keptCopies = vgc::SetupProgramFolder();
    vgc::Settings &settings = vgc::settings();
    auto translator = std::make_unique<vgc::OrvaneTranslator>();
    vgc::SetTranslator(translator.get());
    settings.Load(args);
    translator->ShowErrors = settings.TranslatorShowErrors;

    auto splash = std::make_unique<vgc::SplashWin>();
    splash->initializing()->show();
    if (settings.Options.Display.Logo)
        splash->show();
    splash->setProgress(25);
    auto window = std::make_unique<vgc::MainWindow>();
    window->setEndsProcess(true);
    new vgc::GameController(window.get()); // owned by the window
    splash->setProgress(50);
    vgc::MessageWin::setInstance(new vgc::MessageWin(window.get()));
    splash->setProgress(75);
    vgc::ProgressWin::setInstance(new vgc::ProgressWin(window.get()));
    splash->setProgress(100);
    splash->initializing()->hide();
    vgc::EndBusy();

    // The lock only marks that the program runs; a second instance is not refused.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile running(QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(QStringLiteral("QVR_running")));
    running.setStaleLockTime(0);
    running.tryLock(0);

    vgc::startup::mark("window");
    window->show();
    window->Start(args, splash.get());
    splash.reset();
    if (!settings.loadProblem().isEmpty())
        QTimer::singleShot(0, window.get(), [&settings] { vgc::MessageBox(settings.loadProblem(), vgc::MsgWarning, {vgc::BtnOk}); });
    if (!keptCopies.isEmpty()) {
        // Said once: later starts find the user's folder sorted out.
        const QString text = QApplication::translate("main", "These files of yours replace the installed ones of the same name, so "
                                                             "updates of them will not reach you:\n%1")
                                 .arg(keptCopies.join(u'\n'));
        QTimer::singleShot(0, window.get(), [text] { vgc::MessageBox(text, vgc::MsgInformation, {vgc::BtnOk}); });
    }

    const int result = QApplication::exec();
    window.reset();
    vgc::SetTranslator(nullptr);
    return result;
}
