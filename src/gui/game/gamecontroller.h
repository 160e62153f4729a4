#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace vgc {

class Game;
class GameFrame;
class GameList;
class MainWindow;
class NumberWin;
class PicturePanel;

// The game commands of the main window: the form beside the list, the picture panel in its
// dock, and the Game, Picture, properties and renumber actions. Created once per main window.
class GameController : public QObject
{
    Q_OBJECT
public:
    explicit GameController(MainWindow *main);
    ~GameController() override;

    GameFrame *Form() const { return m_form; }
    PicturePanel *Pictures() const { return m_panel; }
    NumberWin *NumberDialog() const { return m_number; }

    // The game the form shows (null when it shows none or the default values).
    Game *ShownGame() const;
    void CommitGameForm();
    void ShowGame(Game *game);
    void ShowDefaults();
    void ShowPicture();
    void FillPickLists();

    // Game commands. AddGame returns the new game, or null when cancelled.
    Game *AddGame(bool commandOnly);
    void DeleteGames();
    void ChangeNumber();
    void CopyGame();
    void PasteGame();
    void UndoGame();

    // Picture commands. ImportPictureFile reports failures and returns true on success.
    bool ImportPictureFile(const QString &file, int method);
    void SelectPicture();
    void DeletePicture();
    void SavePictureAs();
    void CopyPicture();
    void ShowFullPicture();
    // A dropped file that is not a catalog; false when the remaining drops should stop.
    bool DropFile(const QString &file);

    void ShowProperties();
    void RenumberGames();
    void ShowLoans();
    void ShowStatistics();
    // The scripting window: get-info mode for the selected games (F6), or scripting mode.
    void RunScripts(bool getInfo);
    void OpenUrl();
    void BrowseUrl();

private:
    void connectActions();
    void installHooks();
    void onFieldChanged(QWidget *control);
    void refreshCaptionFromForm();
    void selectOnly(Game *game);
    // The game of the nearest game row beside `rowId` at its level, after it first.
    std::shared_ptr<Game> neighbourGame(int rowId) const;
    void applyPreferences();
    void applyCustomFields();
    QString catalogFile() const;
    QString catalogFolder() const;
    QString message(int index) const;
    static QString stepTitle(const Game &game); // names a game in the undo history

    MainWindow *m_main;
    GameFrame *m_form;
    PicturePanel *m_panel;
    NumberWin *m_number;
    Game *m_shown = nullptr;
    // Games a script run changed, with a copy from before the run.
    struct BeforeRun
    {
        std::weak_ptr<Game> game;
        std::shared_ptr<const Game> before;
    };
    std::map<const Game *, BeforeRun> m_beforeRun;
    bool m_dropStopped = false;
    Game *m_pastedInto = nullptr; // the form holds values pasted into this game, not committed yet
    int m_pasteKey = 0;           // joins a paste's picture and values into one undo step
};

} // namespace vgc
