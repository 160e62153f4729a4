// Takes the README's screenshots of the main window: velmaris-screenshots CATALOG OUTPUT_FOLDER.
// Run it under xvfb-run so the window is drawn by a real X server with the desktop's fonts.
#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "gui/game/gamecontroller.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

void shoot(QWidget &window, const QString &file)
{
    settle();
    window.grab().save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString catalog = QFileInfo(args[1]).absoluteFilePath();
    const QDir out(args[2]);

    // Preferences of a first run, in a folder of their own.
    QTemporaryDir folder;
    vgc::SetProgramFolder(folder.path() + u'/');
    vgc::Settings &s = vgc::settings();
    s.Reset();
    s.Main.WindowState = 1;
    s.MainLayoutStored = true;
    s.Main.WindowWidth = 1100;
    s.Main.WindowHeight = 680;
    s.Main.ListWidth = 420;
    s.Options.GameList.GroupExpand = true;

    vgc::MainWindow window;
    new vgc::GameController(&window);
    window.show();
    window.Start({catalog});
    window.listView()->setFocus();
    // A game with a picture, shown in the form.
    const QModelIndex shown = window.listModel()->index(3, window.listModel()->treeColumn());
    window.listView()->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::qWait(200);
    shoot(window, out.filePath(QStringLiteral("main-list.png")));

    window.SetGroupField(vgc::Platform);
    QTest::qWait(200);
    shoot(window, out.filePath(QStringLiteral("main-grouped.png")));

    window.SetGroupField(-1);
    window.SetGridMode(true);
    shoot(window, out.filePath(QStringLiteral("main-grid.png")));
    window.SetGridMode(false);

    window.ShowFindBar(true);
    window.SetFindValue(QStringLiteral("the"));
    window.SetFilter(true);
    shoot(window, out.filePath(QStringLiteral("main-filtered.png")));
    return 0;
}
