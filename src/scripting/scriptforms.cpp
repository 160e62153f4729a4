/*
 * Declares to the Pascal interpreter the form classes that scripts use to build windows, and
 * routes each of their members to a FormObject. Each property, method and indexed property is
 * registered from its Pascal declaration text. The member name is cut out of that text and
 * captured, so at run time the call reaches Get, Set, Call, GetAt or SetAt with that name.
 * Creating a control goes through the FormHost given at registration, and destroying one deletes
 * the FormObject. With no host, registration still succeeds and the error comes only when a script
 * creates a control.
 */
#include "scripting/scriptforms.h"

#include "pascal/interpreter.h"

#include <stdexcept>

namespace vgc {

using pascal::ClassDef;
using pascal::Value;

const char *const kFormsUnavailable = "Script forms need the program's window; they cannot be shown here";

namespace {

FormObject &self(void *p)
{
    // Every instance pointer these callbacks receive is taken to be a FormObject, the type that
    // create returns.
    return *static_cast<FormObject *>(p);
}

// "property Caption: string" -> "Caption"
std::string propName(const std::string &decl)
{
    // Trace for "property Strings[Index: Integer]: string": start is just past the first blank,
    // and the name stops at "[", giving "Strings".
    const size_t start = decl.find(' ') + 1;
    const size_t end = decl.find_first_of(":[", start);
    return decl.substr(start, end - start);
}

// "function ShowModal: Integer;" -> "ShowModal"
std::string methodName(const std::string &decl)
{
    const size_t start = decl.find(' ') + 1;
    // For "procedure SetBounds(ALeft, ...)" the name stops at "(", giving "SetBounds"; for
    // "procedure Clear;" it stops at ";".
    const size_t end = decl.find_first_of("(:;", start);
    return decl.substr(start, end - start);
}

void props(ClassDef *c, std::initializer_list<const char *> decls)
{
    for (const char *d : decls) {
        const std::string name = propName(d);
        // Each property gets its own getter and setter, each holding a copy of the name, since the
        // local name ends with the loop iteration.
        c->property(
            d,
            [name](void *p, Value &out) {
                self(p).Get(name, out);
                // Callbacks always return 0; a failing member reports through an exception thrown
                // from the FormObject.
                return 0;
            },
            [name](void *p, const Value &in) {
                self(p).Set(name, in);
                return 0;
            });
    }
}

void readOnlyProps(ClassDef *c, std::initializer_list<const char *> decls)
{
    for (const char *d : decls) {
        const std::string name = propName(d);
        // Registered with a getter only, so scripts can read these but not assign them.
        c->property(d, [name](void *p, Value &out) {
            self(p).Get(name, out);
            return 0;
        });
    }
}

void methods(ClassDef *c, std::initializer_list<const char *> decls)
{
    for (const char *d : decls) {
        const std::string name = methodName(d);
        // The error text argument is left untouched; any result goes through the result pointer
        // passed to Call.
        c->method(d, [name](void *p, std::vector<Value> &args, Value *result, std::string &) {
            self(p).Call(name, args, result);
            return 0;
        });
    }
}

void control(pascal::Interpreter &in, ClassDef *c, FormHost *host)
{
    const std::string cls = c->name;
    // With createTakesOwner set, create receives the owner and passes it to the host as a
    // FormObject.
    c->createTakesOwner = true;
    // The interpreter is captured by reference, so it must outlive these class definitions. cls is
    // captured so the host gets the exact class ("TButton", not "TControl"). The host is checked
    // at each creation, not here.
    c->create = [&in, host, cls](void *owner) -> void * {
        if (!host)
            throw std::runtime_error(kFormsUnavailable);
        return host->CreateControl(in, cls, static_cast<FormObject *>(owner));
    };
    c->destroy = [](void *p) { delete static_cast<FormObject *>(p); };
}

} // namespace

void registerFormClasses(pascal::Interpreter &in, FormHost *host)
{
    // Integer constants for modal results and close actions; the two series number from 0
    // independently.
    for (const auto &[name, value] : std::initializer_list<std::pair<const char *, int>>{
             {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5}, {"mrYes", 6}, {"mrNo", 7},
             {"mrAll", 8}, {"caNone", 0}, {"caHide", 1}, {"caFree", 2}, {"caMinimize", 3}})
        in.registerConstantInt(name, value);

    // Each class defined here is registered after any parent defined here.
    ClassDef *font = in.registerClass("TFont", "TPersistent");
    props(font, {"property Name: string", "property Size: Integer", "property Color: Integer", "property Bold: Boolean",
                 "property Italic: Boolean"});

    ClassDef *lines = in.registerClass("TMemoLines", "TPersistent");
    props(lines, {"property Text: string"});
    readOnlyProps(lines, {"property Count: Integer"});
    // Strings is reached by index through GetAt and SetAt, not through Get and Set.
    lines->indexedProperty(
        "property Strings[Index: Integer]: string",
        [](void *p, const Value &i, Value &out) {
            self(p).GetAt(i, out);
            return 0;
        },
        [](void *p, const Value &i, const Value &v) {
            self(p).SetAt(i, v);
            return 0;
        },
        true);
    methods(lines, {"function Add(S: string): Integer;", "procedure Clear;", "procedure Delete(Index: Integer);"});

    ClassDef *ctl = in.registerClass("TControl", "TComponent");
    // control is called for each class a script may create; TFont and TMemoLines get no create or
    // destroy here and are reached through properties such as Font and Lines.
    control(in, ctl, host);
    props(ctl, {"property Left: Integer", "property Top: Integer", "property Width: Integer", "property Height: Integer",
                "property Caption: string", "property Text: string", "property Hint: string", "property ShowHint: Boolean",
                "property Enabled: Boolean", "property Visible: Boolean", "property Tag: Integer", "property Name: string",
                "property Parent: TControl", "property Font: TFont"});
    methods(ctl, {"procedure Show;", "procedure Hide;", "procedure SetFocus;", "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer);"});
    // TControl's events are declared once here; of its subclasses only TForm declares more.
    for (const char *e : {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnChange"})
        ctl->event(e, "TNotifyEvent");
    ctl->event("OnKeyDown", "TKeyEvent");
    ctl->event("OnKeyUp", "TKeyEvent");
    ctl->event("OnKeyPress", "TKeyPressEvent");
    ctl->event("OnMouseDown", "TMouseEvent");
    ctl->event("OnMouseUp", "TMouseEvent");
    ctl->event("OnMouseMove", "TMouseMoveEvent");

    ClassDef *win = in.registerClass("TWinControl", "TControl");
    // TWinControl adds no members here; it is only made creatable like the others.
    control(in, win, host);

    ClassDef *form = in.registerClass("TForm", "TWinControl");
    control(in, form, host);
    props(form, {"property ModalResult: Integer", "property ClientWidth: Integer", "property ClientHeight: Integer"});
    methods(form, {"function ShowModal: Integer;", "procedure Close;"});
    form->event("OnShow", "TNotifyEvent");
    form->event("OnClose", "TCloseEvent");
    form->event("OnCloseQuery", "TCloseQueryEvent");

    ClassDef *button = in.registerClass("TButton", "TWinControl");
    control(in, button, host);
    props(button, {"property ModalResult: Integer", "property Default: Boolean", "property Cancel: Boolean"});

    ClassDef *edit = in.registerClass("TEdit", "TWinControl");
    control(in, edit, host);
    props(edit, {"property ReadOnly: Boolean", "property MaxLength: Integer"});
    methods(edit, {"procedure SelectAll;"});

    ClassDef *memo = in.registerClass("TMemo", "TWinControl");
    control(in, memo, host);
    props(memo, {"property ReadOnly: Boolean", "property WordWrap: Boolean"});
    // Lines is read-only: scripts change the memo's lines through the TMemoLines object it
    // returns, not by assigning a new one.
    readOnlyProps(memo, {"property Lines: TMemoLines"});

    ClassDef *label = in.registerClass("TLabel", "TControl");
    control(in, label, host);
    props(label, {"property AutoSize: Boolean", "property WordWrap: Boolean"});

    ClassDef *check = in.registerClass("TCheckBox", "TWinControl");
    control(in, check, host);
    props(check, {"property Checked: Boolean"});
}

} // namespace vgc
