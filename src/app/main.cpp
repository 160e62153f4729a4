// The velmaris program: preferences and translator first, then the windows, then the start
// catalog once the main window shows.
#include "catalog/appinfo.h"
#include "catalog/logging.h"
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
#include "settings/commandline.h"
#include "settings/datafolder.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// --help and --version answer, and a wrong option is refused, before there is a window, so they
// work where there is no display. Qt's own options (-platform xcb) are left to QApplication.
int answerWithoutWindow(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--"))
            break;
        if (!a.startsWith(u'-') || a.startsWith(QLatin1String("--")) || a == QLatin1String("-h"))
            args << a;
    }
    const vgc::ProgramDecl &program = vgc::WindowProgram();
    QCommandLineParser parser;
    QString problem;
    if (!vgc::ParseCommandLine(program.main, args, parser, problem)) {
        std::fprintf(stderr, "velmaris: %s; see velmaris --help\n", problem.toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        vgc::CommandDecl main = program.main;
        main.description = program.description;
        std::fputs(vgc::HelpText(program.name, main).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("velmaris %s\n", vgc::Version().toLocal8Bit().constData());
        return 0;
    }
    QString unknown;
    if (!vgc::EnableLogCategories(parser.values(QStringLiteral("log")), unknown)) {
        std::fprintf(stderr, "velmaris: --log takes %s or all, not \"%s\"\n",
                     vgc::LogCategoryNames().join(QLatin1String(", ")).toLocal8Bit().constData(), unknown.toLocal8Bit().constData());
        return 2;
    }
    return -1;
}

// The arguments as the preferences and the start catalog read them: "--prefs FILE" becomes the
// older "/prefs FILE", which is kept working as it stands. False after printing a wrong option
// that only QApplication's parsing revealed.
bool startArguments(QStringList &args)
{
    QCommandLineParser parser;
    QString problem;
    if (!vgc::ParseCommandLine(vgc::WindowProgram().main, QApplication::arguments().mid(1), parser, problem)) {
        std::fprintf(stderr, "velmaris: %s; see velmaris --help\n", problem.toLocal8Bit().constData());
        return false;
    }
    args = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("prefs")))
        args = QStringList{QStringLiteral("/prefs"), parser.value(QStringLiteral("prefs"))} + args;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // --log startup is known once the options are read.
    if (const int answered = answerWithoutWindow(argc, argv); answered >= 0)
        return answered;
    vgc::startup::mark("main");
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

    QStringList args;
    if (!startArguments(args))
        return 2;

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
