#pragma once

#include "gui/dialogs/basedlg.h"

#include <memory>
#include <utility>
#include <vector>

class QTreeWidget;
class QVBoxLayout;

namespace vgc {

class Game;
class GameList;
class ImportFrame;
class MainWindow;
class MessageList;

// The import wizard: the source format, its page with the preview, and the import into the
// catalog. The catalog changes only when the import succeeds.
class ImportWin2 : public BaseDlg
{
    Q_OBJECT

public:
    explicit ImportWin2(QWidget *parent = nullptr);

    // Shows the wizard over `list`; true when the user confirmed and games were added.
    bool Execute(const QString &catalogFile, GameList &list);
    // Prepares the wizard as Execute does, without running it (tests drive it shown).
    void Prepare(const QString &catalogFile, GameList &list);

    void SelectFormat(int index);
    ImportFrame *Page() const { return m_page; }
    QTreeWidget *Formats() const { return m_formats; }
    MessageList *messages() const { return m_messages; }
    int importedCount() const { return m_imported; }
    // The catalog games the import updated, each with a copy as it was before.
    const std::vector<std::pair<const Game *, std::shared_ptr<const Game>>> &updatedGames() const { return m_updated; }

    void accept() override;

protected:
    void TranslateWindow() override;
    void LoadOptions() override;
    void SaveOptions() override;

private:
    QTreeWidget *m_formats;
    QWidget *m_pageArea;
    QVBoxLayout *m_pageLayout;
    ImportFrame *m_page = nullptr;
    MessageList *m_messages;
    QString m_catalogFile;
    GameList *m_list = nullptr;
    int m_imported = 0;
    std::vector<std::pair<const Game *, std::shared_ptr<const Game>>> m_updated;
};

// File/Import of the main window: commits the form, runs the wizard, and rebuilds the list and
// marks the catalog modified when games were added.
void ImportIntoMainWindow(MainWindow *main);

} // namespace vgc
