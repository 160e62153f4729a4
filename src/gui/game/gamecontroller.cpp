/*
 * Connects the game form, the picture panel and the number dialog to the main window's catalog,
 * list and undo history, and carries out the game and picture commands. The main window reaches
 * this class through the form hooks set in installHooks and through its actions; the form reports
 * edits back through fieldChanged. Every change to the catalog goes through recordStep, so it
 * becomes one undo step. m_shown is the game the form displays; ShownGame checks it against the
 * catalog before any command uses it. Form edits reach the game only in CommitGameForm, so
 * commands that read or replace the catalog commit first.
 */
#include "gui/game/gamecontroller.h"

#include "catalog/catalogstep.h"
#include "catalog/fields.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"
#include "gui/game/gameframe.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "gui/main/undohistory.h"
#include "browse/gameclipboard.h"
#include "browse/numbering.h"
#include "gui/numbering/numberwin.h"
#include "gui/numbering/renumberwin.h"
#include "browse/pictureimport.h"
#include "gui/pictures/pictureview.h"
#include "gui/pictures/picturepanel.h"
#include "gui/pictures/pictureselection.h"
#include "gui/pictures/picturewin.h"
#include "gui/properties/propertieswin.h"
#include "gui/loans/loanwin.h"
#include "gui/statistics/statswin.h"
#include "loans/loanbook.h"
#include "loans/loanhistory.h"
#include "gui/scripting/scriptwin.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>

namespace vgc {

namespace {

// Message numbers of the main window's list used here.
enum : int {
    // Indexes into the main window's message list, read through message(); each value must match
    // its text's position in that list.
    MsgDeleteGame = 0,
    MsgRevert = 1,
    MsgDoNotAsk = 5,
    MsgSavePictureTitle = 8,
    MsgSelectPicture = 12,
    MsgClearPicture = 13,
    MsgUnusablePicture = 14,
    MsgDeletePictureFile = 22,
    MsgReplaceLinkedPicture = 23,
    MsgBrowseUrl = 30,
    // Names of the undo steps.
    MsgStepEdit = 52,
    MsgStepAdd = 53,
    MsgStepDelete = 54,
    MsgStepNumber = 55,
    MsgStepPaste = 56,
    MsgStepSetPicture = 57,
    MsgStepRemovePicture = 58,
    MsgStepRenumber = 61,
    MsgStepScript = 63,
    MsgStepLoans = 64,
    MsgStepProperties = 65,
    MsgStepRevert = 66,
};

bool isPictureFile(const QString &file)
{
    // A file counts as a picture when the type table knows its extension, so "cover.png" is looked
    // up as ".png"; an empty type name means unknown.
    return !PictureTypeName(u'.' + QFileInfo(file).suffix()).isEmpty();
}

QColor colourFromStored(int stored)
{
    // 0x20000000 is the toolkit's "default colour".
    if (stored == 0x20000000)
        return QColor();
    // The stored colour keeps red in the low byte, then green, then blue, so 0x0000FF gives pure
    // red and 0xFF0000 pure blue.
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

} // namespace

GameController::GameController(MainWindow *main)
    : QObject(main)
    , m_main(main)
    , m_form(new GameFrame)
    , m_panel(new PicturePanel)
    , m_number(new NumberWin(main))
{
    // The form and panel are handed to the main window before the hooks and connections are made,
    // so both already have their places when a hook first runs.
    setObjectName(QStringLiteral("GameController"));
    m_main->setGameForm(m_form);
    m_main->setPicturePanel(m_panel);
    // The panel lives in the main window's picture dock, so the form keeps no room for it.
    m_form->PictureDock()->hide();
    installHooks();
    connectActions();
    connect(m_form, &GameFrame::fieldChanged, this, &GameController::onFieldChanged);
    connect(m_form, &GameFrame::urlOpenRequested, this, &GameController::OpenUrl);
    connect(m_form, &GameFrame::urlBrowseRequested, this, &GameController::BrowseUrl);
    connect(m_panel, &PicturePanel::clicked, this, &GameController::ShowFullPicture);
    // A new catalog or a change of file brings new values, so the pick lists are filled again from
    // the current catalog and settings.
    connect(m_main, &MainWindow::catalogReplaced, this, [this] { FillPickLists(); });
    connect(m_main->fileManager(), &FileManager::changed, this, [this] { FillPickLists(); });
    connect(m_main, &MainWindow::fileDropped, this, [this](const QString &file) { DropFile(file); });
}

GameController::~GameController() = default;

void GameController::installHooks()
{
    // The main window calls these hooks instead of the controller's methods, so every one of them
    // must stay set for as long as the window can call it.
    GameFormHooks &h = m_main->formHooks();
    h.commit = [this] { CommitGameForm(); };
    h.show = [this](Game *game) { ShowGame(game); };
    h.showDefaults = [this] { ShowDefaults(); };
    h.enable = [this](bool enabled) { m_form->SetGameControlsEnabled(enabled); };
    h.applyPreferences = [this] { applyPreferences(); };
    h.translate = [this] {
        TranslateFrame(m_form);
        m_number->Translate();
        // A language brings its own captions and field names; the user's names win over them.
        applyCustomFields();
    };
    // The flag passed by the caller is not used; the panel is always cleared.
    h.clearPicture = [this](bool) { m_panel->Clear(); };
}

void GameController::connectActions()
{
    // Actions the main window does not have are skipped without error, so a missing name only
    // leaves that command unconnected.
    const auto on = [this](const char *name, auto handler) {
        if (QAction *a = m_main->action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, handler);
    };
    on("ActionGameAdd", [this] { AddGame(true); });
    on("ActionGameDelete", [this] { DeleteGames(); });
    on("ActionGameNumber", [this] { ChangeNumber(); });
    on("ActionGameCopy", [this] { CopyGame(); });
    on("ActionGamePaste", [this] { PasteGame(); });
    on("ActionGameUndo", [this] { UndoGame(); });
    on("ActionPicSelect", [this] { SelectPicture(); });
    on("ActionPicDelete", [this] { DeletePicture(); });
    on("ActionPicSaveAs", [this] { SavePictureAs(); });
    on("ActionPicCopy", [this] { CopyPicture(); });
    // The show action is checkable: ticking it loads the picture, while unticking does nothing
    // here, because ShowPicture clears the panel whenever the dock is hidden.
    on("ActionGamePictureShow", [this](bool shown) {
        if (shown)
            ShowPicture();
    });
    on("ActionFileProperties", [this] { ShowProperties(); });
    on("ActionGameRenumber", [this] { RenumberGames(); });
    on("ActionLoan", [this] { ShowLoans(); });
    on("ActionGameStats", [this] { ShowStatistics(); });
    on("ActionGameImportScript", [this] { RunScripts(true); });
    on("ActionToolsScripting", [this] { RunScripts(false); });
}

QString GameController::stepTitle(const Game &game)
{
    const QString title = game.text(OriginalTitle);
    // Undo step names use the original title, or the game's number when the title is empty, so
    // game 42 with no title gives "42".
    return title.isEmpty() ? QString::number(game.number()) : title;
}

QString GameController::message(int index) const
{
    return m_main->messages()->at(index);
}

QString GameController::catalogFile() const
{
    return m_main->fileManager()->FileName;
}

QString GameController::catalogFolder() const
{
    return CatalogFolder(catalogFile());
}

Game *GameController::ShownGame() const
{
    GameList *catalog = m_main->catalog();
    // A game that is no longer found in the catalog, after a deletion or a catalog swap, counts as
    // no game, so every command that needs one does nothing.
    if (!m_shown || !catalog || catalog->IndexOf(m_shown) < 0)
        return nullptr;
    return m_shown;
}

// --- form ---------------------------------------------------------------------------------

void GameController::CommitGameForm()
{
    Game *g = ShownGame();
    // In grid mode the form is not loaded with the game, so its contents must never be written
    // back into it.
    if (!g || m_main->viewState().gridMode)
        return;
    const bool modified = m_form->FormModified();
    const auto store = [this, g] {
        // A borrower typed or cleared here is a loan or a return, recorded as in the Loans window.
        if (const QString typed = m_form->BorrowerText(); typed != g->text(Borrower))
            if (const auto history = LoanHistory::Open(settings(), catalogFile()))
                RecordBorrowerChange(*history, *g, typed);
        // The second argument is false here, while CopyGame passes true when it fills a clipboard
        // copy.
        m_form->SaveGame(*g, false);
    };
    if (modified) {
        // The pasted-into mark is used once: the first commit after a paste takes it, and later
        // edits get an ordinary edit step.
        const bool pasted = m_pastedInto == g;
        m_pastedInto = nullptr;
        // The values of a paste join the step of its picture.
        m_main->recordStep(pasted ? message(MsgStepPaste) : FillMessage(message(MsgStepEdit), {stepTitle(*g)}),
                           [g, &store](StepRecorder &r) {
                               r.watch(g);
                               store();
                           },
                           false, pasted ? m_pasteKey : -1);
        // Typing marked the catalog; an edit that changed nothing leaves it as the history says.
        if (m_main->undoHistory()->stack()->isClean())
            m_main->setModified(false);
    } else {
        // Without typing, the form is still saved (for example to record a borrower) but no undo
        // step is made and the list row is left as it is.
        store();
    }
    if (modified)
        m_beforeRun.erase(g); // the user's own edit is what Undo goes back to from now on
    Settings &s = settings();
    // Values typed into pick-list boxes are added to the settings lists before the user's
    // additions are stored.
    m_form->AddTypedValues(s.Lists);
    // The preference lists keep what the user added, at once.
    m_form->StoreUserAdditions(s.Lists);
    if (modified)
        m_main->listModel()->refreshGame(g);
}

void GameController::ShowGame(Game *game)
{
    m_shown = game;
    // In grid mode only the pointer changes; the picture still follows the selection.
    if (game && !m_main->viewState().gridMode)
        m_form->LoadGame(*game);
    ShowPicture();
}

void GameController::ShowDefaults()
{
    m_shown = nullptr;
    m_form->LoadGame(settings().DefaultGame);
    m_panel->Clear();
}

void GameController::ShowPicture()
{
    // While the dock is hidden the panel keeps no image, so CopyPicture finds nothing to copy.
    if (!m_main->pictureDock()->isVisible()) {
        m_panel->Clear();
        return;
    }
    m_panel->ShowPicture(ShownGame(), catalogFolder());
}

void GameController::FillPickLists()
{
    m_form->FillPickLists(m_main->catalog(), settings().Lists);
}

void GameController::applyPreferences()
{
    const Settings &s = settings();
    m_form->SetRatingTrunc(s.Options.GameInfo.RatingTrunc);
    applyCustomFields();
    FillPickLists();
    m_panel->SetFitWindow(s.Options.GameInfo.Picture.FitWindow);
    m_panel->SetBackground(colourFromStored(s.Options.GameInfo.Picture.Background));
    // A form with unsaved typing is not reloaded, so changing preferences never throws away the
    // user's edit.
    if (Game *g = ShownGame(); g && !m_form->FormModified())
        m_form->LoadGame(*g);
    ShowPicture();
}

void GameController::applyCustomFields()
{
    m_form->ApplyCustomFields(CustomFieldsOf(settings()));
}

void GameController::onFieldChanged(QWidget *control)
{
    // Any change marks the file as modified, even one that later turns out to change nothing;
    // CommitGameForm and UndoGame set the flag back from the undo history.
    m_main->fileManager()->SetModified(true);
    const QString name = control ? control->objectName() : QString();
    // Only these four fields appear in the list row, so only they need the row redrawn while the
    // user types.
    if (name == QLatin1String("EOriginalTitle") || name == QLatin1String("ETranslatedTitle") || name == QLatin1String("EMedia")
        || name == QLatin1String("EBorrower"))
        refreshCaptionFromForm();
}

void GameController::refreshCaptionFromForm()
{
    Game *g = ShownGame();
    if (!g || m_main->viewState().gridMode)
        return;
    // The row shows what the form shows, before the edit reaches the game.
    Game shown;
    // A copy is changed instead of the game itself, which must keep its stored values until
    // CommitGameForm.
    shown.Assign(*g, true);
    shown.setText(OriginalTitle, m_form->OriginalTitleText());
    shown.setText(TranslatedTitle, m_form->TranslatedTitleText());
    shown.setText(MediaLabel, m_form->MediaLabelText());
    shown.setText(Borrower, m_form->BorrowerText());
    m_main->listModel()->refreshGameFrom(g, shown);
    const int id = m_main->listModel()->rows().RowOfGame(g);
    // A game with no row gives -1, and then nothing is scrolled.
    if (id >= 0)
        m_main->listView()->scrollTo(m_main->listModel()->indexOfRow(id));
}

void GameController::selectOnly(Game *game)
{
    // Every other game loses its selection flag; RestoreSelection then makes the view match the
    // flags.
    if (GameList *catalog = m_main->catalog())
        for (const GamePtr &g : *catalog)
            g->setSelected(g.get() == game);
    m_main->RestoreSelection();
}

// --- game commands ------------------------------------------------------------------------

Game *GameController::AddGame(bool commandOnly)
{
    GameList *catalog = m_main->catalog();
    if (!catalog || m_main->viewState().gridMode)
        return nullptr;
    Settings &s = settings();
    auto &info = s.Options.GameInfo;
    // A cancelled number dialog adds nothing and returns null; the callers DropFile and RunScripts
    // take null as failure.
    if (!m_number->Execute(catalog, true, -1, info.AskNumber, !info.AskNumber, info.FirstAvailable))
        return nullptr;
    if (m_number->DoNotAsk())
        info.AskNumber = false;
    // The game on the form is committed before the new game replaces it there, so its unsaved
    // typing is kept.
    CommitGameForm();

    auto game = std::make_shared<Game>();
    // The new game starts as a copy of the default game from the settings, with only the chosen
    // number changed.
    game->Assign(s.DefaultGame, true);
    game->setNumber(m_number->Number());
    m_main->recordStep(message(MsgStepAdd), [&](StepRecorder &) {
        catalog->Add(game);
        // Adding and resolving a clash of numbers happen in the same step, so one undo removes the
        // game and restores any number it displaced.
        ResolveDuplicate(*catalog, m_number->Choice(), game->number(), game.get(), info.FirstAvailable);
    });
    for (const GamePtr &g : *catalog)
        g->setSelected(g == game);
    m_main->RefreshList(false);
    m_main->RestoreSelection();

    m_main->ShowCounts(-1);
    if (ShownGame() == game.get())
        m_form->TickDate();
    refreshCaptionFromForm();
    if (QWidget *title = m_form->findChild<QWidget *>(QStringLiteral("EOriginalTitle")); title && title->isEnabled())
        title->setFocus();
    // The import script runs only for the add command itself; internal callers pass false so that
    // they do not open the script window themselves.
    if (commandOnly && info.AddScript)
        if (QAction *a = m_main->action(QStringLiteral("ActionGameImportScript")))
            a->trigger();
    return game.get();
}

void GameController::DeleteGames()
{
    GameList *catalog = m_main->catalog();
    if (!catalog)
        return;
    Game *const shownBefore = m_shown;
    // While m_shown is null, CommitGameForm does nothing, so the dialogs and the list updates
    // below cannot write the form into a game being deleted.
    m_shown = nullptr;
    GameListModel *model = m_main->listModel();
    std::vector<int> rows;
    // With fewer than two games selected, the current row is used, and a group row gives nothing
    // to delete.
    if (m_main->selectedRowCount() < 2) {
        const int id = model->rowId(m_main->listView()->currentIndex());
        if (id >= 0 && !model->rows().row(id).isGroup())
            rows.push_back(id);
    } else {
        m_main->MarkListState();
        rows = model->rows().RowsOfSelectedGames();
    }
    const bool multiple = rows.size() > 1;
    Settings &s = settings();
    bool ask = s.Options.GameList.ConfirmDelete;
    std::vector<int> chosen;
    // Games are asked about from the last row to the first, and chosen keeps that order, so
    // removal runs the same way.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const ListRow &row = model->rows().row(*it);
        if (ask) {
            bool doNotAsk = false;
            const QString text = FillMessage(message(MsgDeleteGame), {QString::number(row.game->number()), row.caption});
            const MessageButtons buttons = multiple ? MessageButtons{BtnYes, BtnYesToAll, BtnNo, BtnNoToAll} : MessageButtons{BtnYes, BtnNo};
            const int answer = MessageBox(text, MsgConfirmation, buttons, message(MsgDoNotAsk), doNotAsk);
            // MessageBox counts buttons from 1, so with four buttons an answer of 3 maps to No and
            // skips the game; any other answer, such as a closed box, stops like No to all.
            const int code = answer >= 1 && answer <= int(buttons.size()) ? buttons[answer - 1].code : -1;
            if (code == BtnNoToAll || code == -1)
                break;
            if (code == BtnNo)
                continue;
            // The "do not ask" tick is stored only when the user answered Yes or Yes to all.
            s.Options.GameList.ConfirmDelete = !doNotAsk;
            if (code == BtnYesToAll)
                ask = false;
        }
        chosen.push_back(*it);
    }
    // With several games none deleted still goes on, leaving the selection cleared and the form on
    // the defaults.
    if (!multiple && chosen.empty()) {
        // A single game kept stays selected and shown, with any edit still in the form.
        m_shown = shownBefore;
        return;
    }
    // After a single deletion the next game at the same level takes the selection (the
    // previous one after the last); several deleted games leave nothing selected.
    const GamePtr follow = multiple || chosen.empty() ? GamePtr() : neighbourGame(chosen.front());
    // A few games leave one by one, so the list keeps its open groups and scroll position. Many
    // go in one pass over the catalog and one rebuild of the rows: a search and a shift per game
    // would take minutes for a hundred thousand.
    constexpr size_t RowByRow = 64;
    m_main->recordStep(message(MsgStepDelete), [&](StepRecorder &) {
        // For example 64 games go row by row, while 65 go through RemoveGames and a full list
        // rebuild afterwards.
        if (chosen.size() <= RowByRow) {
            for (int id : chosen) {
                const GamePtr keep = model->rows().row(id).game; // alive until both the row and the catalog let go
                catalog->RemoveAt(catalog->IndexOf(keep.get()));
                model->removeRow(id);
            }
        } else {
            std::vector<const Game *> gone;
            gone.reserve(chosen.size());
            for (int id : chosen)
                gone.push_back(model->rows().row(id).game.get());
            catalog->RemoveGames(std::move(gone));
        }
    });
    for (const GamePtr &g : *catalog)
        g->setSelected(g == follow);
    if (chosen.size() > RowByRow)
        m_main->RefreshList(false);
    // The form falls back to the defaults until RestoreSelection shows the follow game, if there
    // is one.
    ShowDefaults();
    m_main->RestoreSelection();
    m_main->ShowCounts(-1);
}

GamePtr GameController::neighbourGame(int rowId) const
{
    const ListRows &rows = m_main->listModel()->rows();
    const ListRow &row = rows.row(rowId);
    const std::vector<int> &siblings = rows.childrenOf(row.parent);
    // Later siblings are tried first, skipping groups; for siblings [group, A, B] with B deleted,
    // nothing follows, so A is found walking back.
    for (size_t i = size_t(row.position) + 1; i < siblings.size(); ++i)
        if (!rows.row(siblings[i]).isGroup())
            return rows.row(siblings[i]).game;
    // The index counts down from the position and stops after 0 without going below it.
    for (size_t i = size_t(row.position); i-- > 0;)
        if (!rows.row(siblings[i]).isGroup())
            return rows.row(siblings[i]).game;
    // A row with no game beside it at its level gives null, and then nothing is selected.
    return nullptr;
}

void GameController::ChangeNumber()
{
    Game *g = ShownGame();
    GameList *catalog = m_main->catalog();
    if (!g || !catalog)
        return;
    const auto &info = settings().Options.GameInfo;
    // The dialog starts from the game's current number; a cancel changes nothing.
    if (!m_number->Execute(catalog, false, g->number(), true, false, info.FirstAvailable))
        return;
    const qint32 n = m_number->Number();
    bool rebuild = false;
    m_main->recordStep(message(MsgStepNumber), [&](StepRecorder &) {
        // Clashes are resolved before the game takes its new number, within the same undo step;
        // when the resolution reports true the whole list is rebuilt below, otherwise only this
        // game's row is refreshed.
        rebuild = ResolveDuplicate(*catalog, m_number->Choice(), n, g, info.FirstAvailable);
        g->setNumber(n);
    });
    if (rebuild)
        m_main->RefreshList(true);
    else
        m_main->listModel()->refreshGame(g);
}

void GameController::CopyGame()
{
    Game *g = ShownGame();
    if (!g)
        return;
    Game copy;
    // The copy is filled from the form, not from the stored game, so unsaved typing goes to the
    // clipboard; the stored game supplies what PrepareClipboardGame needs for the picture.
    copy.InitFields();
    m_form->SaveGame(copy, true);
    PrepareClipboardGame(copy, *g, catalogFolder());
    QApplication::clipboard()->setMimeData(GameToMimeData(copy));
}

void GameController::PasteGame()
{
    Game *g = ShownGame();
    if (!g)
        return;
    Game pasted;
    if (!GameFromMimeData(QApplication::clipboard()->mimeData(), pasted))
        return;
    // Picture data that has no known signature is dropped with an error, while the other pasted
    // values are kept.
    if (pasted.hasPictureData() && PictureSignature(pasted.pictureData()) == PictureType::Unknown) {
        ShowError(FillMessage(message(MsgUnusablePicture), {tr("Unrecognized picture format")}));
        pasted.setPictureName(QString()); // the other values still come over; the game keeps its picture
        pasted.clearPictureData();
    }
    // Each paste gets a new key so two pastes never share a step; the mask keeps the key
    // non-negative, so it never equals the -1 that edits without a paste pass.
    m_pasteKey = (m_pasteKey + 1) & 0x3fffffff;
    if (!pasted.pictureName().isEmpty()) {
        // The picture is written to the game at once as its own step, and the other values wait in
        // the form for the commit that joins this step through the same key.
        m_main->recordStep(message(MsgStepPaste), [&](StepRecorder &r) {
            r.watch(g);
            g->clearPictureData();
            g->setPictureName(pasted.pictureName());
            if (pasted.hasPictureData())
                g->setPictureData(pasted.pictureData());
        }, false, m_pasteKey);
    }
    if (!m_main->viewState().gridMode) {
        m_form->LoadGame(pasted);
        m_form->SetFormModified(true);
        // In grid mode only the picture is pasted, since no form is there to carry the rest.
        m_pastedInto = g; // the values follow at the commit, under the same name
    }
    m_main->fileManager()->SetModified(true);
    refreshCaptionFromForm();
    ShowPicture();
    m_main->UpdateCommandStates(m_main->selectedRowCount());
}

void GameController::UndoGame()
{
    Game *g = ShownGame();
    if (!g)
        return;
    Settings &s = settings();
    if (s.Options.GameList.ConfirmUndo) {
        bool doNotAsk = false;
        // Only Yes (the first button) goes on; No or closing the box keeps the edit.
        if (MessageBox(message(MsgRevert), MsgConfirmation, {BtnYes, BtnNo}, message(MsgDoNotAsk), doNotAsk) != 1)
            return;
        s.Options.GameList.ConfirmUndo = !doNotAsk;
    }
    if (const auto it = m_beforeRun.find(g); it != m_beforeRun.end()) {
        // The entry is keyed by address, so the weak pointer confirms it is still the same game
        // and not a new one at a reused address.
        const bool same = it->second.game.lock().get() == g;
        const std::shared_ptr<const Game> before = it->second.before;
        m_beforeRun.erase(it);
        if (same) {
            // Undo after a script run is an undoable revert to the copy taken before the run, not
            // just a reload of the form.
            m_main->recordStep(FillMessage(message(MsgStepRevert), {stepTitle(*g)}), [&](StepRecorder &r) {
                r.watch(g);
                g->Assign(*before, true);
            }, false);
            m_form->LoadGame(*g);
            m_main->listModel()->refreshGame(g);
            ShowPicture();
            return;
        }
    }
    // Without a script copy, undo means dropping the typing: the form is loaded again from the
    // stored game.
    m_form->LoadGame(*g);
    m_main->listModel()->refreshGame(g);
    m_pastedInto = nullptr;
    // Typing marked the catalog; with the typing gone it is as the history says.
    m_main->setModified(!m_main->undoHistory()->stack()->isClean());
}

// --- pictures -----------------------------------------------------------------------------

bool GameController::ImportPictureFile(const QString &file, int method)
{
    Game *g = ShownGame();
    if (!g)
        return false;
    // A file may carry a picture's signature and still be damaged; what cannot be shown is not taken.
    if (QImageReader reader(file); QFileInfo(file).isFile() && reader.read().isNull()) {
        ShowError(FillMessage(message(MsgUnusablePicture), {reader.errorString()}));
        return false;
    }
    const auto &pic = settings().Options.GameInfo.PicImport;
    PictureResult r;
    m_main->recordStep(message(MsgStepSetPicture), [&](StepRecorder &rec) {
        rec.watch(g);
        r = ImportPicture(*g, file, method, catalogFile(), {pic.Naming, pic.CatalogPrefix}, [this](const QString &old) {
            // The answer for an old linked file maps Yes to the first button and No to the second;
            // anything else, including closing the box, cancels.
            const int answer = MessageBox(FillMessage(message(MsgReplaceLinkedPicture), {old}), MsgConfirmation, {BtnYes, BtnNo, BtnCancel});
            return answer == 1 ? OldFileAnswer::Yes : answer == 2 ? OldFileAnswer::No : OldFileAnswer::Cancel;
        });
    }, false);
    if (!r.error.isEmpty())
        ShowError(FillMessage(message(MsgUnusablePicture), {r.error}));
    if (r.changed)
        m_main->UpdateCommandStates(m_main->selectedRowCount());
    ShowPicture();
    // The return value says whether the game's picture actually changed, not only whether the
    // import ran.
    return r.changed;
}

void GameController::SelectPicture()
{
    if (!ShownGame())
        return;
    Settings &s = settings();
    // The stored value holds the import method as its magnitude and the "ask on drop" choice as
    // its sign: positive means do not ask, zero or negative means ask.
    int &stored = s.Options.GameInfo.PicImport.GetInfoMethod;
    PictureSelectionWin dialog(m_main);
    dialog.setWindowTitle(message(MsgSelectPicture));
    dialog.setDirectory(s.Folders[FolderPicture].GetPath());
    dialog.SetMethod(std::abs(stored));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    s.Folders[FolderPicture].SetLastUsed(QFileInfo(file).absolutePath() + u'/');
    const int method = dialog.Method();
    // The sign is kept and only the method changes: a stored -2 with method 3 chosen becomes -3.
    stored = stored > 0 ? method : -method;
    ImportPictureFile(file, method);
}

void GameController::DeletePicture()
{
    Game *g = ShownGame();
    if (!g || g->pictureName().isEmpty())
        return;
    const QString name = g->pictureName();
    // A name without a slash or backslash is treated as a bare name, not a linked path.
    const bool bare = !name.contains(u'/') && !name.contains(u'\\');
    bool deleteFile = false;
    if (g->hasPictureData() || bare) {
        if (MessageBox(message(MsgClearPicture), MsgConfirmation, {BtnOk, BtnCancel}) != 1)
            return;
        // For a bare name with no embedded data, clearing also deletes the file; embedded data has
        // no file to delete.
        deleteFile = !g->hasPictureData();
    } else {
        QString path = LinkedPicturePath(*g, catalogFolder());
        // When no linked path can be worked out, the question names the stored picture name
        // instead.
        if (path.isEmpty())
            path = name;
        const int answer = MessageBox(FillMessage(message(MsgDeletePictureFile), {path}), MsgConfirmation, {BtnYes, BtnNo, BtnCancel});
        // Yes deletes the linked file, No clears only the link, and Cancel or closing keeps
        // everything.
        if (answer != 1 && answer != 2)
            return;
        deleteFile = answer == 1;
    }
    m_main->recordStep(message(MsgStepRemovePicture), [&](StepRecorder &r) {
        r.watch(g);
        ClearPicture(*g, deleteFile, catalogFolder());
    }, false);
    ShowPicture();
    m_main->UpdateCommandStates(m_main->selectedRowCount());
}

void GameController::SavePictureAs()
{
    Game *g = ShownGame();
    if (!g || g->pictureName().isEmpty())
        return;
    Settings &s = settings();
    // The extension is lowered before the lookup, so "cover.JPG" gives ".jpg" and the JPEG filter;
    // an unknown type keeps the filter for all files.
    const QString ext = u'.' + QFileInfo(g->pictureName()).suffix().toLower();
    const QString type = PictureTypeName(ext);
    QString filter = tr("All files (*)");
    if (type == QLatin1String("PNG"))
        filter = QStringLiteral("PNG (*.png)");
    else if (type == QLatin1String("GIF"))
        filter = QStringLiteral("GIF (*.gif)");
    else if (type == QLatin1String("JPEG"))
        filter = QStringLiteral("JPEG (*.jpg *.jpe *.jpeg)");
    QFileDialog dialog(m_main, message(MsgSavePictureTitle), s.Folders[FolderPicture].GetPath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ext.mid(1));
    // The suggested name is the game's formatted title made into a valid file name, with the
    // picture's own extension.
    dialog.selectFile(ValidFileName(g->GetFieldValue(vgc::FormattedTitle, false)) + ext);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    s.Folders[FolderPicture].SetLastUsed(QFileInfo(target).absolutePath() + u'/');
    const PictureResult r = vgc::SavePictureAs(*g, catalogFolder(), target);
    if (!r.error.isEmpty())
        ShowError(FillMessage(message(MsgUnusablePicture), {r.error}));
}

void GameController::CopyPicture()
{
    // The image copied is the one the panel shows, so nothing is copied while the dock is hidden.
    if (m_panel->HasImage())
        QApplication::clipboard()->setImage(m_panel->Image());
}

void GameController::ShowFullPicture()
{
    Game *g = ShownGame();
    if (!g)
        return;
    Settings &s = settings();
    PictureWin win(*g, catalogFolder(), s.Options.GameInfo.Picture.PictureInfo, m_main);
    win.SetPosition(QPoint(s.Main.PictureWinLeft, s.Main.PictureWinTop));
    win.exec();
    // The window's last position is kept in the settings and used the next time it opens.
    s.Main.PictureWinLeft = win.x();
    s.Main.PictureWinTop = win.y();
}

bool GameController::DropFile(const QString &file)
{
    // Files of one drop arrive one after another; a cancelled method question ends the drop.
    if (m_dropStopped)
        return false;
    // With no game shown, a new game is added first; if that fails the file is passed over and the
    // drop goes on.
    if (!ShownGame() && !AddGame(false))
        return true;
    QAction *select = m_main->action(QStringLiteral("ActionPicSelect"));
    // Files that are not pictures, or a drop while picture selection is disabled, are passed over
    // without ending the drop.
    if (!ShownGame() || !isPictureFile(file) || (select && !select->isEnabled()))
        return true;
    int &stored = settings().Options.GameInfo.PicImport.GetInfoMethod;
    int method = std::abs(stored);
    if (stored <= 0) {
        PictureDragDropWin dialog(m_main);
        dialog.SetMethod(method);
        if (dialog.exec() != QDialog::Accepted) {
            m_dropStopped = true;
            // The stop lasts only until the event loop turns, so the rest of this drop is refused
            // but the next drop works again.
            QTimer::singleShot(0, this, [this] { m_dropStopped = false; });
            return false;
        }
        method = dialog.Method();
        // Ticking "do not ask again" stores the method as positive, so the next drop skips this
        // question.
        stored = dialog.DoNotAskAgain() ? method : -method;
    }
    ImportPictureFile(file, method);
    return true;
}

// --- catalog windows ----------------------------------------------------------------------

void GameController::ShowProperties()
{
    // The properties dialog runs inside a step, so whatever it changes in the catalog can be
    // undone as one step.
    m_main->recordStep(message(MsgStepProperties), [this](StepRecorder &) { Properties(catalogFile(), m_main->catalog(), m_main); },
                       false);
}

void GameController::RenumberGames()
{
    // Form edits are committed first, so renumbering works on the game's stored values.
    CommitGameForm();
    RenumberWin win(m_main->catalog(), m_main);
    bool accepted = false;
    // A cancelled dialog leaves the list as it is.
    m_main->recordStep(message(MsgStepRenumber), [&](StepRecorder &) { accepted = win.exec() == QDialog::Accepted; });
    if (!accepted)
        return;
    m_main->RefreshList(true);
}

void GameController::ShowLoans()
{
    GameList *catalog = m_main->catalog();
    if (!catalog || m_main->viewState().gridMode)
        return;
    CommitGameForm();
    // The borrower's pick-list box is found by its place in PickListFields, so the form's boxes
    // must follow that same order.
    const auto slot = std::find(std::begin(PickListFields), std::end(PickListFields), int(Borrower));
    const QComboBox *box = m_form->PickListBox(int(slot - std::begin(PickListFields)));
    QStringList borrowers;
    for (int i = 0; i < box->count(); ++i)
        borrowers << box->itemText(i);
    PickList &list = settings().pickList(Borrower);
    // A list of catalog values forgets a borrower who holds no game; the stored list keeps them.
    if (list.UseCatalogValues)
        for (const QString &name : std::as_const(list.Items))
            if (!borrowers.contains(name, Qt::CaseInsensitive))
                borrowers << name;
    m_main->recordStep(message(MsgStepLoans), [&](StepRecorder &r) {
        // The step watches the borrower field of the games, since that is what the Loans window
        // changes.
        r.watchField(Borrower);
        Loans(catalog, catalogFile(), borrowers, m_main);
    });
    // The stored borrower list takes every name offered to the window, including those kept from
    // the settings.
    list.Items = borrowers;
    FillPickLists();
    // The form shows the stored borrower again before the list commits it.
    if (Game *g = ShownGame())
        m_form->LoadGame(*g);
    m_main->RefreshList(true);
}

void GameController::ShowStatistics()
{
    GameList *catalog = m_main->catalog();
    if (!catalog)
        return;
    m_main->MarkListState();
    CommitGameForm();
    // The statistics are computed after the commit, so they include the form's typing.
    Statistics(catalog, catalogFile(), m_main);
}

void GameController::RunScripts(bool getInfo)
{
    if (!m_main->catalog())
        return;
    CommitGameForm();
    // Getting information needs a game: a new one when none is selected. Not the command's
    // own add, which would open this window again.
    if (getInfo && m_main->selectedRowCount() == 0 && (!AddGame(false) || m_main->selectedRowCount() == 0))
        return;
    // The form follows the selection a moment later; the run and the refresh after it must not
    // meet a form that still shows the game from before.
    m_main->listView()->settleSelectionNow();
    m_main->MarkListState();
    ScriptWin win(m_main->catalog(), catalogFile(), getInfo ? ScriptWindowMode::GetInfo : ScriptWindowMode::Scripting, m_main);
    bool changed = false;
    m_main->recordStep(message(MsgStepScript), [&](StepRecorder &r) {
        changed = win.Execute();
        // The run keeps a copy of each game it changed from before its change.
        for (const auto &[game, before] : win.gamesBefore())
            r.watchBefore(game, before);
    });
    if (!win.runSummary().isEmpty())
        m_main->statusBar()->showMessage(win.runSummary(), 10000);
    if (!changed)
        return;
    // "Undo changes" on a game the run changed goes back to the game from before the run.
    GameList *catalog = m_main->catalog();
    for (const auto &[game, before] : win.gamesBefore())
        if (const int index = catalog->IndexOf(game); index >= 0)
            m_beforeRun[game] = {catalog->ptrAt(index), before};
    m_main->listView()->settleSelectionNow();
    // The form still holds the values from before the run; show the game's new ones so that
    // the list refresh does not write the old ones back.
    ShowGame(ShownGame());
    m_main->RefreshList(true);
}

void GameController::OpenUrl()
{
    const QString url = m_form->UrlText();
    // An empty URL opens nothing.
    if (!url.isEmpty())
        OpenWithShell(url, QString(), catalogFolder());
}

void GameController::BrowseUrl()
{
    const QString file = QFileDialog::getOpenFileName(m_main, message(MsgBrowseUrl), QString(), tr("All Files (*)"));
    // A cancelled dialog returns an empty name, and the field keeps its text.
    if (!file.isEmpty())
        m_form->SetUrlText(file);
}

} // namespace vgc
