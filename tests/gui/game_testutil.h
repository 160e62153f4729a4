#pragma once

// Small helpers shared by the game, picture, numbering and properties GUI tests: typing into
// widgets through real key events and finding controls by their names.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in assertion messages (guitest.h prints them in comparisons).
inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}

namespace vgc::test {

template <typename T>
T *child(const QObject &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        ADD_FAILURE() << "no control " << name;
    return c;
}

inline void sendKey(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

inline void keyClicks(QWidget *w, const QString &text)
{
    for (QChar c : text)
        sendKey(w, c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0, Qt::NoModifier, QString(c));
}

// Replaces a box's text the way a user does (select all, type), so change events run.
inline void typeInto(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->selectAll();
        if (text.isEmpty())
            sendKey(e, Qt::Key_Backspace);
        keyClicks(e, text);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        typeInto(c->lineEdit(), text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->selectAll();
        m->insertPlainText(text);
    } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        s->selectAll();
        sendKey(s, Qt::Key_Backspace);
        keyClicks(s, text);
    }
}

} // namespace vgc::test
