#pragma once

#include "gui/dialogs/basedlg.h"

namespace vgc {

class GameFrame;

// Edits the values every new game receives (Settings::DefaultGame) in the game form.
class DefaultValuesWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit DefaultValuesWin(QWidget *parent = nullptr);

    GameFrame *form() const { return m_form; }
    // "OK": the form's values become the default game.
    void accept() override;
    // "Restore default values": a new game's initial values, stored at once and shown.
    void RestoreDefaults();

protected:
    void TranslateWindow() override;
    void LoadOptions() override;
    void SaveOptions() override;

private:
    GameFrame *m_form;
};

// Shows the window modally; true when the default game changed.
bool EditDefaultValues(QWidget *parent);

} // namespace vgc
