/*
 * The program's single message box: a modal dialog with an icon for the kind, a word-wrapped text,
 * up to four buttons rebuilt on every call, and an optional check box. The Execute overloads take
 * a caption either from the kind or directly, and all of them lead into run, which rebuilds the
 * buttons, sizes the box, and then either shows it centred on the primary screen or hands it to a
 * test hook. A button closes the box with its 1-based position, and Esc closes it with 0. The
 * message list starts with the English captions, which a language can replace.
 */
#include "gui/dialogs/messagewin.h"

#include "gui/common/translation.h"

#include "gui/common/messagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vgc {

namespace {

QPointer<MessageWin> &theBox()
{
    // QPointer resets to null when the box is deleted, so instance then creates a new one.
    static QPointer<MessageWin> box;
    return box;
}

MessageWin::Answer &answerHook()
{
    // An empty std::function tests false, so run shows the box itself until a hook is installed.
    static MessageWin::Answer hook;
    return hook;
}

const QStringList &defaultCaptions()
{
    // Order matters: entries 0-3 are indexed by MessageKind and entries 4-14 by MessageButton + 4.
    // For example, BtnNoToAll (8) reads entry 12, "No to all", and BtnHelp (10) reads entry 14.
    static const QStringList captions{
        QStringLiteral("Warning"),   QStringLiteral("Error"),     QStringLiteral("Information"), QStringLiteral("Confirmation"),
        QStringLiteral("&Yes"),      QStringLiteral("&No"),       QStringLiteral("&OK"),         QStringLiteral("&Cancel"),
        QStringLiteral("&Abort"),    QStringLiteral("&Retry"),    QStringLiteral("&Ignore"),     QStringLiteral("&All"),
        QStringLiteral("No to all"), QStringLiteral("Yes to all"), QStringLiteral("&Help"),
    };
    return captions;
}

QString withoutAmpersands(QString s)
{
    // Turns a button caption such as "&Yes" into "Yes" for the clipboard text.
    return s.remove(u'&');
}

} // namespace

MessageWin::MessageWin(QWidget *parent)
    : QDialog(parent)
    , m_messages(new MessageList(this, defaultCaptions()))
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_check(new QCheckBox(this))
    , m_buttonRow(new QWidget(this))
{
    setObjectName(QStringLiteral("MessageWin"));
    setModal(true);
    m_text->setObjectName(QStringLiteral("LMessage"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMinimumWidth(300);
    m_text->setMaximumWidth(400);
    m_check->setObjectName(QStringLiteral("CBDoNotAsk"));
    m_icon->setAlignment(Qt::AlignTop);

    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 5);
    layout->addLayout(top, 1);
    layout->addSpacing(10);
    layout->addWidget(m_buttonRow);
    layout->addWidget(m_check);
    // SetFixedSize fixes the dialog to its layout's size hint and prevents resizing. As a result,
    // adjustSize in run fits the box to the text, whose label is 300 to 400 pixels wide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

MessageWin *MessageWin::instance()
{
    if (!theBox()) {
        theBox() = new MessageWin(QApplication::activeWindow());
        AddSharedWindow(theBox());
    }
    return theBox();
}

void MessageWin::setInstance(MessageWin *box)
{
    // Installs a box built elsewhere. Passing nullptr makes the next call to instance create a new
    // box.
    theBox() = box;
}

void MessageWin::setAnswerHook(Answer hook)
{
    answerHook() = std::move(hook);
}

int MessageWin::Execute(const QString &text, int kind, const MessageButtons &buttons)
{
    // The kind also indexes the caption: MsgError (1) gives "Error".
    return run(text, m_messages->at(kind), kind, buttons, QString(), nullptr);
}

int MessageWin::Execute(const QString &text, int kind, const MessageButtons &buttons, const QString &checkText, bool &checked)
{
    return run(text, m_messages->at(kind), kind, buttons, checkText, &checked);
}

int MessageWin::Execute(const QString &text, const QString &caption, const MessageButtons &buttons)
{
    // Kind -1 leaves the box without an icon.
    return run(text, caption, -1, buttons, QString(), nullptr);
}

int MessageWin::run(const QString &text, const QString &caption, int kind, const MessageButtons &buttons,
                    const QString &checkText, bool *checked)
{
    setWindowTitle(caption);
    m_text->setText(text);
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                   QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    // Kinds outside 0-3, such as the -1 of the caption overload, hide the icon instead of reading
    // past the icons array.
    if (kind >= 0 && kind < 4) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_icon->setPixmap(style()->standardIcon(icons[kind], nullptr, this).pixmap(size, size));
        m_icon->show();
    } else {
        m_icon->hide();
    }

    // Deleting the buttons also removes them from the row's layout. The loop then only has to
    // delete the two stretches left from the previous call.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto *row = static_cast<QHBoxLayout *>(m_buttonRow->layout());
    while (row->count() > 0)
        delete row->takeAt(0);
    row->addStretch(1);
    int result = 0;
    // Only the first four specs get buttons. A code takes the caption at code + 4 (BtnCancel 3
    // gives "&Cancel"), and a text spec keeps its own caption.
    for (qsizetype i = 0; i < buttons.size() && i < 4; ++i) {
        const MessageButtonSpec &button = buttons[i];
        auto *b = new QPushButton(button.code >= 0 ? m_messages->at(button.code + 4) : button.text, m_buttonRow);
        b->setObjectName(QStringLiteral("btn%1").arg(i + 1));
        b->setMinimumWidth(75);
        const int position = int(i) + 1;
        // The result is the button's position, not its code. For {BtnYes, BtnNo}, Yes returns 1
        // and No returns 2.
        connect(b, &QPushButton::clicked, this, [this, position] { done(position); });
        row->addWidget(b);
        m_buttons.append(b);
    }
    row->addStretch(1);
    if (!m_buttons.isEmpty()) {
        // The first button is both the default and the focused button, so Enter returns 1.
        m_buttons.front()->setDefault(true);
        m_buttons.front()->setFocus();
    }

    // The check box appears only when the caller passes a bool, and it starts with that value. The
    // state is written back after any close, including a close that returns 0.
    m_check->setVisible(checked != nullptr);
    m_check->setText(checkText);
    if (checked)
        m_check->setChecked(*checked);

    // Sizing comes before both branches, so the centring reads the new rect() and a hook sees the
    // box already laid out.
    adjustSize();
    if (answerHook()) {
        // The hook replaces exec: the box is never shown, and the hook's return value becomes the
        // result.
        result = answerHook()(*this);
    } else {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        result = exec();
    }
    if (checked)
        *checked = m_check->isChecked();
    return result;
}

QString MessageWin::ClipboardText() const
{
    // The text is lines of 27 dashes around the title and the message, then the button captions
    // each followed by three spaces, and then "[x] " or "[ ] " with the check text. isHidden is
    // used rather than isVisible because it also holds when the box is not on screen, as under the
    // hook.
    const QString dashes = QString(27, u'-') + u'\n';
    QString text = dashes + windowTitle() + u'\n' + dashes + m_text->text() + u'\n' + dashes;
    for (const QPushButton *b : m_buttons)
        if (!b->isHidden())
            text += withoutAmpersands(b->text()) + QStringLiteral("   ");
    text += u'\n' + dashes;
    if (!m_check->isHidden())
        text += (m_check->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + m_check->text();
    return text;
}

void MessageWin::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+C or Ctrl+Insert copy the whole box as text.
    if (event->matches(QKeySequence::Copy) || (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
        QGuiApplication::clipboard()->setText(ClipboardText());
        return;
    }
    // Esc without modifiers returns 0, a value no button position uses.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(0);
        return;
    }
    QDialog::keyPressEvent(event);
}

int MessageBox(const QString &text, int kind, const MessageButtons &buttons)
{
    // These shortcuts create the box on first use.
    return MessageWin::instance()->Execute(text, kind, buttons);
}

int MessageBox(const QString &text, int kind, const MessageButtons &buttons, const QString &checkText, bool &checked)
{
    return MessageWin::instance()->Execute(text, kind, buttons, checkText, checked);
}

int MessageBox(const QString &text, const QString &caption, const MessageButtons &buttons)
{
    return MessageWin::instance()->Execute(text, caption, buttons);
}

void ShowError(const QString &text)
{
    // The returned position of OK, which is 1, is dropped.
    MessageBox(text, MsgError, {BtnOk});
}

} // namespace vgc
