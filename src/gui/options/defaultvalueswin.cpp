/*
 * Lets the user edit the values every new game starts with, using the game form filled from the
 * stored pick lists and Settings::DefaultGame. OK copies the form back into the default game.
 * Defaults replaces the default game at once with a freshly initialized game, so Cancel cannot
 * undo that. The window's size is kept in the game-information options.
 */
#include "gui/options/defaultvalueswin.h"

#include "catalog/fields.h"
#include "gui/common/shell.h"
#include "gui/game/gameframe.h"
#include "settings/settings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vgc {

DefaultValuesWin::DefaultValuesWin(QWidget *parent)
    : BaseDlg(parent)
    , m_form(new GameFrame(this))
{
    setObjectName(QStringLiteral("DefaultValuesWin"));
    setWindowTitle(QStringLiteral("Edit default game values"));
    setHelpContext(1101);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    Settings &s = settings();
    // The form's drop-down lists are filled from the stored pick lists before the default values
    // are loaded into it.
    m_form->FillPickLists(nullptr, s.Lists);
    m_form->LoadGame(s.DefaultGame);
    // After loading the stored values, the form starts out as unmodified.
    m_form->SetFormModified(false);

    // OK gets no result code (-1), so it does not close the window by itself. Its click runs
    // accept, which saves the form before closing.
    QPushButton *ok = setupButton(1, QStringLiteral("OK"), -1, true);
    setupButton(2, QStringLiteral("Cancel"), QDialog::Rejected);
    QPushButton *defaults = setupButton(3, QStringLiteral("Defaults"));
    defaults->setObjectName(QStringLiteral("BtnDefaults"));
    defaults->setToolTip(QStringLiteral("Restore default values"));
    connect(ok, &QPushButton::clicked, this, &DefaultValuesWin::accept);
    connect(defaults, &QPushButton::clicked, this, &DefaultValuesWin::RestoreDefaults);
    resize(720, 520);
}

void DefaultValuesWin::TranslateWindow()
{
    BaseDlg::TranslateWindow();
    // The user's names for the custom fields win over the language's captions.
    m_form->ApplyCustomFields(CustomFieldsOf(settings()));
}

void DefaultValuesWin::accept()
{
    m_form->SaveGame(settings().DefaultGame, true);
    BaseDlg::accept();
}

void DefaultValuesWin::RestoreDefaults()
{
    Game fresh;
    fresh.InitFields();
    // Written to the settings immediately rather than on OK, so closing with Cancel afterwards
    // keeps the restored values.
    settings().DefaultGame.Assign(fresh, true);
    m_form->LoadGame(settings().DefaultGame);
    m_form->SetFormModified(false);
}

void DefaultValuesWin::LoadOptions()
{
    const WindowSize &size = settings().Options.GameInfo.DefaultGame;
    restoreSize(size.WindowWidth, size.WindowHeight, 1);
    // Focus goes to the media field when the form has one by that name.
    if (auto *media = m_form->findChild<QLineEdit *>(QStringLiteral("EMedia")))
        media->setFocus();
}

void DefaultValuesWin::SaveOptions()
{
    WindowSize &size = settings().Options.GameInfo.DefaultGame;
    int state = 1;
    storeSize(size.WindowWidth, size.WindowHeight, state);
}

bool EditDefaultValues(QWidget *parent)
{
    DefaultValuesWin win(parent);
    // True only when the window closed through accept, which is the path that saved the form.
    return win.exec() == QDialog::Accepted;
}

} // namespace vgc
