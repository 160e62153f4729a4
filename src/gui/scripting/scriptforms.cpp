/*
 * Gives Pascal scripts Delphi-style forms and controls built on Qt widgets. CreateControl makes a
 * widget for a class name and wraps it in a FormControl, which registers itself in the host's
 * control list and answers the interpreter's Get, Set and Call by member name, throwing on unknown
 * names. Widget signals and an event filter turn user actions into script events through fire,
 * which does nothing unless the host's modal depth is above zero and stops once five calls are
 * nested on one control. Font and Lines are objects inside each control that read and write
 * through it. ScriptDialog asks the script through OnCloseQuery and OnClose before a form closes.
 */
#include "gui/scripting/scriptforms.h"

#include "pascal/interpreter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <stdexcept>

namespace vgc {

using pascal::Value;

namespace {

// The kind decides which widget class the property code casts to; Control is a plain QWidget made
// for any unrecognised class name.
enum class Kind { Form, Button, Edit, Memo, Label, CheckBox, Control };

class FormControl;

// Strings cross to the interpreter as std::string, which Qt converts to and from UTF-8.
QString qs(const Value &v)
{
    return QString::fromStdString(v.toString());
}

void setQs(Value &v, const QString &s)
{
    v.setString(s.toStdString());
}

// Example: Ctrl with Shift gives 1 | 4 = 5.
int shiftOf(Qt::KeyboardModifiers m)
{
    // Delphi's TShiftState bits: ssShift 1, ssAlt 2, ssCtrl 4.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::AltModifier ? 2 : 0) | (m & Qt::ControlModifier ? 4 : 0);
}

// The left button and any other button map to 0.
int buttonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0; // mbLeft, mbRight, mbMiddle
}

// Marked noreturn so the else branches of Get, Set and Call need no value after it.
[[noreturn]] void unknown(const std::string &name)
{
    throw std::runtime_error("Unknown member " + name);
}

// Holds no font of its own: reads and writes go to the owner control's widget, and the colour to
// its stored value.
class FontObject : public FormObject
{
public:
    explicit FontObject(FormControl *owner) : m_owner(owner) {}
    void Get(const std::string &name, Value &out) override;
    void Set(const std::string &name, const Value &in) override;
    void Call(const std::string &name, std::vector<Value> &, Value *) override { unknown(name); }

private:
    FormControl *m_owner;
};

// Keeps no lines of its own: they are the owner's text split at LF, and each change writes the
// joined text back.
class LinesObject : public FormObject
{
public:
    explicit LinesObject(FormControl *owner) : m_owner(owner) {}
    void Get(const std::string &name, Value &out) override;
    void Set(const std::string &name, const Value &in) override;
    void Call(const std::string &name, std::vector<Value> &args, Value *result) override;
    void GetAt(const Value &index, Value &out) override;
    void SetAt(const Value &index, const Value &v) override;

private:
    QStringList lines() const;
    void setLines(const QStringList &l);
    FormControl *m_owner;
};

// A dialog that asks the script before it closes.
class ScriptDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // Set by CreateControl for forms; while null, a close is not put to the script.
    FormControl *control = nullptr;
    // Stays 0 until a button, the script or the close path sets it; showModal resets it to 0
    // before each run.
    int modalResult = 0;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Also a QObject so it can filter its widget's events and serve as context for the signal
// connections.
class FormControl : public FormObject, public QObject
{
public:
    // Buttons go through clicked so a ModalResult can close the form; edits and memos fire
    // OnChange on any text change, a script's own Text assignment included.
    FormControl(ScriptForms &host, pascal::Interpreter &in, Kind kind, QWidget *widget)
        : m_host(host), m_in(in), m_kind(kind), m_widget(widget), m_font(this), m_lines(this)
    {
        host.m_controls << this;
        widget->installEventFilter(this);
        if (auto *b = qobject_cast<QPushButton *>(widget))
            QObject::connect(b, &QPushButton::clicked, this, [this] { clicked(); });
        else if (auto *c = qobject_cast<QCheckBox *>(widget))
            QObject::connect(c, &QCheckBox::clicked, this, [this] { fire("OnClick"); });
        else if (auto *e = qobject_cast<QLineEdit *>(widget))
            QObject::connect(e, &QLineEdit::textChanged, this, [this] { fire("OnChange"); });
        else if (auto *m = qobject_cast<QPlainTextEdit *>(widget))
            QObject::connect(m, &QPlainTextEdit::textChanged, this, [this] { fire("OnChange"); });
    }
    // The control leaves the host's list before its widget goes, so lookups through the list no
    // longer reach it.
    ~FormControl() override
    {
        m_host.m_controls.removeAll(this);
        // A child is gone already when its form was freed first.
        delete m_widget.data();
    }

    QWidget *widget() const { return m_widget; }
    Kind kind() const { return m_kind; }

    // `before` fills the handler's arguments and `after` reads them back, which is how var
    // parameters such as CanClose return.
    bool fire(const char *event, const std::function<void(std::vector<Value> &)> &before = {},
              const std::function<void(std::vector<Value> &)> &after = {})
    {
        // Events outside a modal show are dropped, as are those nested more than five deep on this
        // control, so a handler that triggers its own event stops recursing.
        if (m_host.m_modalDepth <= 0 || m_firing > 4)
            return false;
        ++m_firing;
        const bool done = m_in.fireEvent(static_cast<FormObject *>(this), event, before, after);
        --m_firing;
        return done;
    }

    // Walks up the widget's parents to the first dialog; for a form that is the form itself.
    ScriptDialog *form() const
    {
        for (QWidget *w = m_widget; w; w = w->parentWidget())
            if (auto *d = dynamic_cast<ScriptDialog *>(w))
                return d;
        return nullptr;
    }

    void clicked()
    {
        // OnClick runs before ModalResult is read, so a handler that sets the button's ModalResult
        // affects this very click.
        fire("OnClick");
        // A button with a modal result closes its form with that result.
        if (m_modalResult != 0)
            if (ScriptDialog *d = form()) {
                d->modalResult = m_modalResult;
                d->close();
            }
    }

    // Each read goes to the live widget; once the widget is deleted every member throws.
    void Get(const std::string &name, Value &out) override
    {
        QWidget *w = m_widget;
        if (!w)
            throw std::runtime_error("Control has been destroyed");
        if (name == "Left")
            out.setInt(w->x());
        else if (name == "Top")
            out.setInt(w->y());
        else if (name == "Width")
            out.setInt(w->width());
        else if (name == "Height")
            out.setInt(w->height());
        else if (name == "ClientWidth")
            out.setInt(w->contentsRect().width());
        else if (name == "ClientHeight")
            out.setInt(w->contentsRect().height());
        else if (name == "Caption" || name == "Text")
            setQs(out, text());
        else if (name == "Hint")
            setQs(out, w->toolTip());
        else if (name == "ShowHint")
            out.setBool(m_showHint);
        else if (name == "Enabled")
            out.setBool(w->isEnabled());
        else if (name == "Visible")
            out.setBool(m_visible);
        else if (name == "Tag")
            out.setInt(m_tag);
        else if (name == "Name")
            setQs(out, w->objectName());
        else if (name == "Parent")
            out.setObject(parentControl(), "TControl", false);
        else if (name == "Font")
            out.setObject(static_cast<FormObject *>(&m_font), "TFont", false);
        else if (name == "Lines")
            out.setObject(static_cast<FormObject *>(&m_lines), "TMemoLines", false);
        else if (name == "ModalResult")
            out.setInt(m_kind == Kind::Form ? static_cast<ScriptDialog *>(w)->modalResult : m_modalResult);
        else if (name == "Default")
            out.setBool(static_cast<QPushButton *>(w)->isDefault());
        else if (name == "Cancel")
            out.setBool(m_cancel);
        else if (name == "ReadOnly")
            out.setBool(m_kind == Kind::Edit ? static_cast<QLineEdit *>(w)->isReadOnly() : static_cast<QPlainTextEdit *>(w)->isReadOnly());
        else if (name == "MaxLength")
            out.setInt(static_cast<QLineEdit *>(w)->maxLength());
        else if (name == "WordWrap")
            out.setBool(m_kind == Kind::Label ? static_cast<QLabel *>(w)->wordWrap()
                                              : static_cast<QPlainTextEdit *>(w)->lineWrapMode() != QPlainTextEdit::NoWrap);
        else if (name == "AutoSize")
            out.setBool(m_autoSize);
        else if (name == "Checked")
            out.setBool(static_cast<QCheckBox *>(w)->isChecked());
        else
            unknown(name);
    }

    void Set(const std::string &name, const Value &in) override
    {
        QWidget *w = m_widget;
        if (!w)
            throw std::runtime_error("Control has been destroyed");
        // ClientWidth and ClientHeight resize the whole widget, the same as Width and Height.
        if (name == "Left")
            w->move(int(in.toInt()), w->y());
        else if (name == "Top")
            w->move(w->x(), int(in.toInt()));
        else if (name == "Width" || name == "ClientWidth")
            w->resize(int(in.toInt()), w->height());
        else if (name == "Height" || name == "ClientHeight")
            w->resize(w->width(), int(in.toInt()));
        else if (name == "Caption" || name == "Text")
            setText(qs(in));
        else if (name == "Hint")
            w->setToolTip(qs(in));
        else if (name == "ShowHint")
            m_showHint = in.toBool();
        else if (name == "Enabled")
            w->setEnabled(in.toBool());
        else if (name == "Visible") {
            // For a form the flag is only recorded; it appears through Show or ShowModal.
            m_visible = in.toBool();
            if (m_kind != Kind::Form)
                w->setVisible(m_visible);
        } else if (name == "Tag")
            m_tag = in.toInt();
        else if (name == "Name")
            w->setObjectName(qs(in));
        else if (name == "Parent")
            setParentControl(static_cast<FormObject *>(in.object()));
        else if (name == "ModalResult") {
            if (m_kind == Kind::Form) {
                auto *d = static_cast<ScriptDialog *>(w);
                d->modalResult = int(in.toInt());
                // A non-zero result on a showing form closes it, and the close still asks the
                // script through closeEvent.
                if (d->modalResult != 0 && d->isVisible())
                    d->close();
            } else {
                m_modalResult = int(in.toInt());
            }
        } else if (name == "Default")
            static_cast<QPushButton *>(w)->setDefault(in.toBool());
        else if (name == "Cancel")
            m_cancel = in.toBool();
        else if (name == "ReadOnly") {
            if (m_kind == Kind::Edit)
                static_cast<QLineEdit *>(w)->setReadOnly(in.toBool());
            else
                static_cast<QPlainTextEdit *>(w)->setReadOnly(in.toBool());
        } else if (name == "MaxLength")
            static_cast<QLineEdit *>(w)->setMaxLength(in.toInt() > 0 ? int(in.toInt()) : 32767);
        else if (name == "WordWrap") {
            if (m_kind == Kind::Label)
                static_cast<QLabel *>(w)->setWordWrap(in.toBool());
            else
                static_cast<QPlainTextEdit *>(w)->setLineWrapMode(in.toBool() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        } else if (name == "AutoSize") {
            // Switching AutoSize on resizes the widget at once; switching it off keeps the current
            // size.
            m_autoSize = in.toBool();
            if (m_autoSize)
                w->adjustSize();
        } else if (name == "Checked")
            static_cast<QCheckBox *>(w)->setChecked(in.toBool());
        else
            unknown(name);
    }

    void Call(const std::string &name, std::vector<Value> &args, Value *result) override
    {
        QWidget *w = m_widget;
        if (!w)
            throw std::runtime_error("Control has been destroyed");
        // Show and Hide update the recorded visibility too, so Visible reads match.
        if (name == "Show") {
            m_visible = true;
            w->show();
        } else if (name == "Hide") {
            m_visible = false;
            w->hide();
        } else if (name == "SetFocus")
            w->setFocus();
        else if (name == "SetBounds")
            w->setGeometry(int(args[0].toInt()), int(args[1].toInt()), int(args[2].toInt()), int(args[3].toInt()));
        else if (name == "SelectAll")
            static_cast<QLineEdit *>(w)->selectAll();
        else if (name == "ShowModal")
            result->setInt(showModal());
        else if (name == "Close") {
            // Close acts only on forms; other controls ignore it.
            if (m_kind == Kind::Form)
                w->close();
        } else
            unknown(name);
    }

    // Caption and Text share this; a form's text is its window title and a plain control has none.
    QString text() const
    {
        QWidget *w = m_widget;
        switch (m_kind) {
        case Kind::Form:
            return w->windowTitle();
        case Kind::Button:
            return static_cast<QPushButton *>(w)->text();
        case Kind::Edit:
            return static_cast<QLineEdit *>(w)->text();
        case Kind::Memo:
            return static_cast<QPlainTextEdit *>(w)->toPlainText();
        case Kind::Label:
            return static_cast<QLabel *>(w)->text();
        case Kind::CheckBox:
            return static_cast<QCheckBox *>(w)->text();
        default:
            return QString();
        }
    }

    void setText(const QString &t)
    {
        QWidget *w = m_widget;
        switch (m_kind) {
        case Kind::Form:
            w->setWindowTitle(t);
            break;
        case Kind::Button:
            static_cast<QPushButton *>(w)->setText(t);
            break;
        case Kind::Edit:
            static_cast<QLineEdit *>(w)->setText(t);
            break;
        case Kind::Memo:
            static_cast<QPlainTextEdit *>(w)->setPlainText(t);
            break;
        case Kind::Label:
            static_cast<QLabel *>(w)->setText(t);
            // A label with AutoSize on is resized to fit its new text.
            if (m_autoSize)
                w->adjustSize();
            break;
        case Kind::CheckBox:
            static_cast<QCheckBox *>(w)->setText(t);
            break;
        default:
            break;
        }
    }

    // The parent is the registered control whose widget is this widget's parent; a form, whose
    // parent is the host's owner, gets null.
    FormObject *parentControl() const
    {
        QWidget *p = m_widget ? m_widget->parentWidget() : nullptr;
        for (FormObject *o : m_host.m_controls)
            if (static_cast<FormControl *>(o)->m_widget == p)
                return o;
        return nullptr;
    }

    // Forms, objects outside the list and destroyed parents are ignored.
    void setParentControl(FormObject *parent)
    {
        auto *p = m_host.m_controls.contains(parent) ? static_cast<FormControl *>(parent) : nullptr;
        if (m_kind == Kind::Form || !p || !p->m_widget)
            return;
        const QRect g = m_widget->geometry();
        // Geometry is kept across setParent, and visibility is set again because a reparented
        // widget is hidden by Qt.
        m_widget->setParent(p->m_widget);
        m_widget->setGeometry(g);
        m_widget->setVisible(m_visible);
    }

    // The modal depth is raised before OnShow, so OnShow and every event during exec reach the
    // script; OnShow runs before the dialog appears.
    int showModal()
    {
        auto *d = static_cast<ScriptDialog *>(m_widget.data());
        d->modalResult = 0;
        ++m_host.m_modalDepth;
        fire("OnShow");
        d->exec();
        --m_host.m_modalDepth;
        // Closed without a result (Escape, the close button, Close): Cancel.
        if (d->modalResult == 0)
            d->modalResult = 2;
        return d->modalResult;
    }

    void keyEvent(QKeyEvent *k, bool down)
    {
        // Only the key code's low 16 bits are passed on.
        int key = k->key() & 0xffff;
        const int shift = shiftOf(k->modifiers());
        fire(down ? "OnKeyDown" : "OnKeyUp", [&](std::vector<Value> &a) {
            a[0].setInt(key);
            a[1].setInt(shift);
        });
        // OnKeyPress follows a key press that produced text and gets its first character.
        if (down && !k->text().isEmpty())
            fire("OnKeyPress", [&](std::vector<Value> &a) { a[0].setString(k->text().left(1).toStdString()); });
    }

    // Returns false so the widget still handles every event after the script saw it.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            keyEvent(static_cast<QKeyEvent *>(e), e->type() == QEvent::KeyPress);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto *m = static_cast<QMouseEvent *>(e);
            const QPoint p = m->position().toPoint();
            // Mouse handlers get button, shift state and the position in the widget's own
            // coordinates.
            fire(e->type() == QEvent::MouseButtonPress ? "OnMouseDown" : "OnMouseUp", [&](std::vector<Value> &a) {
                a[0].setInt(buttonOf(m->button()));
                a[1].setInt(shiftOf(m->modifiers()));
                a[2].setInt(p.x());
                a[3].setInt(p.y());
            });
            // Labels and forms have no click signal of their own.
            if (e->type() == QEvent::MouseButtonRelease && (m_kind == Kind::Label || m_kind == Kind::Form) && m->button() == Qt::LeftButton)
                fire("OnClick");
            break;
        }
        case QEvent::MouseButtonDblClick:
            fire("OnDblClick");
            break;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(e);
            const QPoint p = m->position().toPoint();
            fire("OnMouseMove", [&](std::vector<Value> &a) {
                a[0].setInt(shiftOf(m->modifiers()));
                a[1].setInt(p.x());
                a[2].setInt(p.y());
            });
            break;
        }
        case QEvent::FocusIn:
            fire("OnEnter");
            break;
        case QEvent::FocusOut:
            fire("OnExit");
            break;
        default:
            break;
        }
        return false;
    }

    // Font
    QFont font() const { return m_widget ? m_widget->font() : QFont(); }
    void setFont(const QFont &f)
    {
        if (m_widget) {
            m_widget->setFont(f);
            if (m_autoSize && m_kind == Kind::Label)
                m_widget->adjustSize();
        }
    }
    int fontColor() const { return m_fontColor; }
    // The value is kept even when the widget is gone, so Font.Color still reads back what was set.
    void setFontColor(int bgr)
    {
        m_fontColor = bgr;
        if (!m_widget)
            return;
        QPalette pal = m_widget->palette();
        // TColor is $00BBGGRR.
        const QColor c(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
        // The same colour goes to window, text and button text roles, so it applies whichever role
        // the widget draws its text with.
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
        m_widget->setPalette(pal);
    }

    ScriptForms &m_host;
    pascal::Interpreter &m_in;
    Kind m_kind;
    QPointer<QWidget> m_widget;
    FontObject m_font;
    LinesObject m_lines;
    bool m_visible = true;
    bool m_showHint = false;
    bool m_autoSize = true;
    bool m_cancel = false;
    int m_modalResult = 0;
    int m_fontColor = 0;
    int64_t m_tag = 0;
    int m_firing = 0;
};

// With no handler, or outside a modal show, fire does nothing and the defaults let the close go
// ahead.
void ScriptDialog::closeEvent(QCloseEvent *event)
{
    if (control) {
        bool canClose = true;
        // CanClose starts true; a handler that sets it false keeps the form open.
        control->fire("OnCloseQuery", [](std::vector<Value> &a) { a[0].setBool(true); }, [&](std::vector<Value> &a) { canClose = a[0].toBool(); });
        if (!canClose) {
            event->ignore();
            return;
        }
        int action = 1; // caHide
        control->fire("OnClose", [](std::vector<Value> &a) { a[0].setInt(1); }, [&](std::vector<Value> &a) { action = int(a[0].toInt()); });
        // Action 0 keeps the form open; any other value lets the close go ahead.
        if (action == 0) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

// Font fields are read from the widget's current font, so a font inherited from a parent shows
// too.
void FontObject::Get(const std::string &name, Value &out)
{
    const QFont f = m_owner->font();
    if (name == "Name")
        setQs(out, f.family());
    else if (name == "Size")
        out.setInt(f.pointSize());
    else if (name == "Color")
        out.setInt(m_owner->fontColor());
    else if (name == "Bold")
        out.setBool(f.bold());
    else if (name == "Italic")
        out.setBool(f.italic());
    else
        unknown(name);
}

// The widget's font is copied, one field changed and the font set back; sizes below 1 become 1.
void FontObject::Set(const std::string &name, const Value &in)
{
    QFont f = m_owner->font();
    if (name == "Name")
        f.setFamily(qs(in));
    else if (name == "Size")
        f.setPointSize(std::max(1, int(in.toInt())));
    else if (name == "Color") {
        // The colour lives in the palette, not the font, so the font is left untouched.
        m_owner->setFontColor(int(in.toInt()));
        return;
    } else if (name == "Bold")
        f.setBold(in.toBool());
    else if (name == "Italic")
        f.setItalic(in.toBool());
    else
        unknown(name);
    m_owner->setFont(f);
}

QStringList LinesObject::lines() const
{
    // An empty text is no lines rather than one empty line; "a\nb" is two.
    const QString t = m_owner->text();
    return t.isEmpty() ? QStringList() : t.split(u'\n');
}

void LinesObject::setLines(const QStringList &l)
{
    m_owner->setText(l.join(u'\n'));
}

void LinesObject::Get(const std::string &name, Value &out)
{
    // Lines are joined with CRLF and end with one: "a" and "b" give "a\r\nb\r\n", and no lines
    // give an empty string.
    if (name == "Text")
        setQs(out, lines().isEmpty() ? QString() : lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    else if (name == "Count")
        out.setInt(lines().size());
    else
        unknown(name);
}

void LinesObject::Set(const std::string &name, const Value &in)
{
    if (name != "Text")
        unknown(name);
    QString t = qs(in);
    // CRLF becomes LF and one trailing line end is dropped, so the Text read above comes back as
    // the same lines.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    m_owner->setText(t);
}

void LinesObject::Call(const std::string &name, std::vector<Value> &args, Value *result)
{
    QStringList l = lines();
    if (name == "Add") {
        l << qs(args[0]);
        setLines(l);
        // Returns the new line's index: added to two lines, it is 2.
        result->setInt(l.size() - 1);
    } else if (name == "Clear") {
        setLines({});
    } else if (name == "Delete") {
        const int64_t i = args[0].toInt();
        if (i < 0 || i >= l.size())
            throw pascal::ScriptException("List index out of bounds (" + std::to_string(i) + ")", "EListError");
        l.removeAt(qsizetype(i));
        setLines(l);
    } else {
        unknown(name);
    }
}

void LinesObject::GetAt(const Value &index, Value &out)
{
    // Indexes run from 0 to Count - 1; any other raises EListError.
    const QStringList l = lines();
    const int64_t i = index.toInt();
    if (i < 0 || i >= l.size())
        throw pascal::ScriptException("List index out of bounds (" + std::to_string(i) + ")", "EListError");
    setQs(out, l[qsizetype(i)]);
}

void LinesObject::SetAt(const Value &index, const Value &v)
{
    QStringList l = lines();
    const int64_t i = index.toInt();
    if (i < 0 || i >= l.size())
        throw pascal::ScriptException("List index out of bounds (" + std::to_string(i) + ")", "EListError");
    l[qsizetype(i)] = qs(v);
    setLines(l);
}

} // namespace

// The owner becomes the parent of every form created here.
ScriptForms::ScriptForms(QWidget *owner) : m_owner(owner) {}

ScriptForms::~ScriptForms() = default;

FormObject *ScriptForms::CreateControl(pascal::Interpreter &in, const std::string &className, FormObject *owner)
{
    // The owner may be any object of the script; only controls can hold other controls.
    auto *ownerControl = m_controls.contains(owner) ? static_cast<FormControl *>(owner) : nullptr;
    // Labels cannot hold controls, so a label owner also gives no parent.
    QWidget *parent = ownerControl && ownerControl->widget() && ownerControl->kind() != Kind::Label ? ownerControl->widget() : nullptr;
    Kind kind;
    QWidget *w;
    if (className == "TForm") {
        // Forms take the host's owner as parent whatever owner the script named.
        auto *d = new ScriptDialog(m_owner);
        d->resize(320, 240);
        kind = Kind::Form;
        w = d;
    } else if (className == "TButton") {
        auto *b = new QPushButton(parent);
        // Auto-default is off so focus alone does not make a button the dialog's default; the
        // script's Default property decides.
        b->setAutoDefault(false);
        b->resize(75, 25);
        kind = Kind::Button;
        w = b;
    } else if (className == "TEdit") {
        w = new QLineEdit(parent);
        w->resize(120, 23);
        kind = Kind::Edit;
    } else if (className == "TMemo") {
        w = new QPlainTextEdit(parent);
        w->resize(185, 89);
        kind = Kind::Memo;
    } else if (className == "TLabel") {
        w = new QLabel(parent);
        kind = Kind::Label;
    } else if (className == "TCheckBox") {
        w = new QCheckBox(parent);
        w->resize(97, 17);
        kind = Kind::CheckBox;
    } else {
        w = new QWidget(parent);
        kind = Kind::Control;
    }
    auto *c = new FormControl(*this, in, kind, w);
    // Linking the dialog to its control lets closeEvent reach the script.
    if (auto *d = dynamic_cast<ScriptDialog *>(w))
        d->control = c;
    // A child is shown at once so it appears on a form that is already visible; a form waits for
    // Show or ShowModal.
    if (parent)
        w->show();
    return c;
}

void ScriptForms::CloseAll()
{
    // Visible forms are rejected; a form shown modally then returns 2 unless a result was set
    // before.
    for (FormObject *o : m_controls)
        if (auto *c = static_cast<FormControl *>(o); c->kind() == Kind::Form && c->widget() && c->widget()->isVisible())
            static_cast<QDialog *>(c->widget())->reject();
}

} // namespace vgc
