#pragma once

// Shared by the tests that drive the whole main window: a fresh program state and the window
// with its game controller, closed without the save question.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "gui/common/filemanager.h"
#include "gui/game/gamecontroller.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QTemporaryDir>

#include <memory>

namespace vgc::test {

// A program folder in `dir` and default preferences, with no splash and no loan history.
inline void FreshProgramState(const QTemporaryDir &dir)
{
    SetProgramFolder(dir.path() + u'/');
    settings().Reset();
    ResetFieldNames();
    settings().Options.Display.Logo = false;
    settings().Options.Files.History.Enabled = false;
}

struct Window
{
    std::unique_ptr<MainWindow> main;
    GameController *games = nullptr;

    Window() = default;
    Window(Window &&) = default;
    ~Window()
    {
        // Closed the way the user closes it, without the save question.
        if (main) {
            main->fileManager()->SetModified(false);
            main->close();
        }
    }
    GameListView *list() const { return main->listView(); }
    GameListModel *model() const { return main->listModel(); }
};

} // namespace vgc::test
