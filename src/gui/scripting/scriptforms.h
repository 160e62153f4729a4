#pragma once

#include "scripting/scriptforms.h"

#include <QList>
#include <QPointer>

class QWidget;

namespace vgc {

namespace pascal {
class Interpreter;
}

// The script form classes on Qt widgets: a form is a dialog of the scripting window, its
// controls sit at the positions the script gives them.
class ScriptForms : public FormHost
{
public:
    explicit ScriptForms(QWidget *owner);
    ~ScriptForms() override;

    FormObject *CreateControl(pascal::Interpreter &in, const std::string &className, FormObject *owner) override;
    // Closes the forms a stopped script still shows.
    void CloseAll();

    // Events reach the script only while it waits in one of its own calls (ShowModal).
    int m_modalDepth = 0;
    QList<FormObject *> m_controls; // the controls alive, forms and their children

private:
    QPointer<QWidget> m_owner;
};

} // namespace vgc
