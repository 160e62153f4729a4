#include "gui/common/translation.h"

#include "catalog/appinfo.h"
#include "gui/common/messagelist.h"
#include "settings/translator.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace vgc {

namespace {
// What the font lines of a language changed is remembered under this key.
const QByteArray kFontKey = QByteArrayLiteral("Font");

OrvaneTranslator *&current()
{
    static OrvaneTranslator *translator = nullptr;
    return translator;
}

// Tab captions ("Tabs.Strings[1]") of a tab widget or a lone tab bar, which share their interface.
template <class Tabs>
void addTabs(OrvaneTranslator &t, const char *className)
{
    t.addPart(className, QStringLiteral("Tabs"), OrvaneTranslator::PartKind::Lines, [&t](QObject *owner, int index, const QString &, const QString &value) {
        auto *tabs = static_cast<Tabs *>(owner);
        if (index < 0 || index >= tabs->count())
            return false;
        const QString old = tabs->tabText(index);
        QPointer<Tabs> guard(tabs);
        t.RememberUndo(owner, "Tabs" + QByteArray::number(index), [guard, index, old] {
            if (guard && index < guard->count())
                guard->setTabText(index, old);
        });
        tabs->setTabText(index, value);
        return true;
    });
}

// Entries of Qt widgets that are no objects of their own: combo and list items ("Items.Strings[2]"), tab
// captions ("Tabs.Strings[1]") and list columns ("Columns.Items[0].Caption").
void addWidgetParts(OrvaneTranslator &t)
{
    using Kind = OrvaneTranslator::PartKind;
    t.addPart("QComboBox", QStringLiteral("Items"), Kind::Lines, [&t](QObject *owner, int index, const QString &, const QString &value) {
        auto *combo = static_cast<QComboBox *>(owner);
        if (index < 0 || index >= combo->count())
            return false;
        const QString old = combo->itemText(index);
        QPointer<QComboBox> guard(combo);
        t.RememberUndo(owner, "Items" + QByteArray::number(index), [guard, index, old] {
            if (guard && index < guard->count())
                guard->setItemText(index, old);
        });
        combo->setItemText(index, value);
        return true;
    });
    t.addPart("QListWidget", QStringLiteral("Items"), Kind::Lines, [&t](QObject *owner, int index, const QString &, const QString &value) {
        auto *list = static_cast<QListWidget *>(owner);
        QListWidgetItem *item = list->item(index);
        if (!item)
            return false;
        const QString old = item->text();
        QPointer<QListWidget> guard(list);
        t.RememberUndo(owner, "Items" + QByteArray::number(index), [guard, index, old] {
            if (guard && guard->item(index))
                guard->item(index)->setText(old);
        });
        item->setText(value);
        return true;
    });
    // A tab bar on its own (the scripting window's information tabs) uses the same form.
    addTabs<QTabWidget>(t, "QTabWidget");
    addTabs<QTabBar>(t, "QTabBar");
    t.addPart("QTreeWidget", QStringLiteral("Items"), Kind::Nodes, [&t](QObject *owner, int index, const QString &, const QString &value) {
        auto *tree = static_cast<QTreeWidget *>(owner);
        QTreeWidgetItem *item = tree->topLevelItem(index);
        if (!item)
            return false;
        const QString old = item->text(0);
        QPointer<QTreeWidget> guard(tree);
        t.RememberUndo(owner, "Items" + QByteArray::number(index), [guard, index, old] {
            if (guard && guard->topLevelItem(index))
                guard->topLevelItem(index)->setText(0, old);
        });
        item->setText(0, value);
        return true;
    });
    t.addPart("QTreeWidget", QStringLiteral("Columns"), Kind::Columns, [&t](QObject *owner, int index, const QString &property, const QString &value) {
        auto *tree = static_cast<QTreeWidget *>(owner);
        if (index < 0 || index >= tree->columnCount() || property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0)
            return false;
        const QString old = tree->headerItem()->text(index);
        QPointer<QTreeWidget> guard(tree);
        t.RememberUndo(owner, "Columns" + QByteArray::number(index), [guard, index, old] {
            if (guard && index < guard->columnCount())
                guard->headerItem()->setText(index, old);
        });
        tree->headerItem()->setText(index, value);
        return true;
    });
    t.addPart("QTableWidget", QStringLiteral("Columns"), Kind::Columns, [&t](QObject *owner, int index, const QString &property, const QString &value) {
        auto *table = static_cast<QTableWidget *>(owner);
        QTableWidgetItem *header = table->horizontalHeaderItem(index);
        if (!header || property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0)
            return false;
        const QString old = header->text();
        QPointer<QTableWidget> guard(table);
        t.RememberUndo(owner, "Columns" + QByteArray::number(index), [guard, index, old] {
            if (guard && guard->horizontalHeaderItem(index))
                guard->horizontalHeaderItem(index)->setText(old);
        });
        header->setText(value);
        return true;
    });
    // A window's font ("Font.Name", "Font.Size"), for writing systems that need a typeface of
    // their own. The character set of older files means nothing to Unicode text and is accepted.
    t.addPart("QWidget", QStringLiteral("Font"), Kind::Members, [&t](QObject *owner, int, const QString &member, const QString &value) {
        auto *w = static_cast<QWidget *>(owner);
        const auto is = [&member](const char *name) { return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        bool ok = false;
        const int number = value.toInt(&ok);
        QFont font = w->font();
        if (is("Name") && !value.isEmpty())
            font.setFamilies({value});
        else if (is("Size") && ok && number > 0 && number <= 72)
            font.setPointSize(number);
        else if (is("Height") && ok && number != 0 && std::abs(number) <= 96)
            font.setPixelSize(std::abs(number)); // negative: without the internal leading; pixels either way
        else
            return is("Charset") && ok;
        // Back to the inherited font when the widget had none of its own.
        const QFont old = w->testAttribute(Qt::WA_SetFont) ? w->font() : QFont();
        QPointer<QWidget> guard(w);
        t.RememberUndo(owner, kFontKey, [guard, old] {
            if (guard)
                guard->setFont(old);
        });
        w->setFont(font);
        return true;
    });
}

void collectFrame(QObject *frame, QList<TranslatableText> &out);
void collect(QObject *root, QObject *obj, const QString &section, const QString &prefix, QList<TranslatableText> &out);

// A frame is one of our widget classes named "...Frame", or derived from one (the import
// pages for text files and for queries derive from the general import frame).
bool isFrameKind(const QObject *obj)
{
    const QStringList kinds = OrvaneTranslator::FrameKinds(obj);
    return std::any_of(kinds.cbegin(), kinds.cend(), [](const QString &k) { return k.endsWith(QLatin1String("Frame")); });
}

QString hintOf(const QString &tip, const QString &status)
{
    if (tip.isEmpty() && status.isEmpty())
        return {};
    return status.isEmpty() || status == tip ? tip : tip + u'|' + status;
}

void collect(QObject *root, QObject *obj, const QString &section, const QString &prefix, QList<TranslatableText> &out)
{
    // Texts without a letter (counts, separators) and the product's name are never translated.
    const auto add = [&](const QString &path, const QString &text) {
        if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }) && !text.startsWith(ProgramName()))
            out.append({section, path, text});
    };
    for (QObject *child : obj->children()) {
        // Windows owned by this one translate from their own sections; values shown in labels
        // are marked by the windows that fill them.
        if (child->property("noTranslate").toBool())
            continue;
        // Qt's own parts ("qt_tabwidget_tabbar") are reached through their owners; what they
        // hold (a scroll area's viewport) is ours.
        if (child->objectName().startsWith(QLatin1String("qt_"))) {
            if (qobject_cast<QWidget *>(child))
                collect(root, child, section, prefix, out);
            continue;
        }
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isWindow() && !qobject_cast<QMenu *>(w))
            continue;
        if (isFrameKind(child)) {
            collectFrame(child, out);
            continue;
        }
        const QString name = child->objectName();
        // Objects without a name cannot be addressed; their texts are listed under "?" so a
        // check can find them.
        const QString base = prefix + (name.isEmpty() ? QStringLiteral("?") + QString::fromLatin1(child->metaObject()->className()) : name) + u'.';
        if (auto *a = qobject_cast<QAction *>(child)) {
            if (a->isSeparator() || name.isEmpty())
                continue; // unnamed actions are the menus' own, which follow a named action
            add(base + QStringLiteral("Caption"), a->text());
            const QString tip = ToolTipWithoutShortcut(a);
            const bool plainTip = tip == QString(a->text()).remove(u'&') || tip == a->text();
            add(base + QStringLiteral("Hint"), hintOf(plainTip && a->statusTip().isEmpty() ? QString() : tip, a->statusTip()));
        } else if (auto *l = qobject_cast<QLabel *>(child)) {
            if (!name.startsWith(u'E') && l->textFormat() != Qt::RichText)
                add(base + QStringLiteral("Caption"), l->text());
            add(base + QStringLiteral("Hint"), l->toolTip());
        } else if (auto *b = qobject_cast<QAbstractButton *>(child)) {
            const auto *tool = qobject_cast<QToolButton *>(b);
            if (!(tool && tool->defaultAction())) {
                if (b->text() != QLatin1String("..."))
                    add(base + QStringLiteral("Caption"), b->text());
                add(base + QStringLiteral("Hint"), b->toolTip());
            }
        } else if (auto *g = qobject_cast<QGroupBox *>(child)) {
            add(base + QStringLiteral("Caption"), g->title());
        } else if (qobject_cast<QDockWidget *>(child) || qobject_cast<QToolBar *>(child)) {
            // Panels and tool bars are named in the frame's context menu; a dock whose caption
            // the window takes from its messages is marked so.
            if (!child->property("captionFromMessages").toBool())
                add(base + QStringLiteral("Caption"), static_cast<QWidget *>(child)->windowTitle());
        } else if (auto *e = qobject_cast<QLineEdit *>(child)) {
            add(base + QStringLiteral("TextHint"), e->placeholderText());
        } else if (auto *bar = qobject_cast<QTabBar *>(child)) {
            for (int i = 0; i < bar->count(); ++i)
                add(base + QStringLiteral("Tabs.Strings[%1]").arg(i), bar->tabText(i));
        } else if (auto *table = qobject_cast<QTableWidget *>(child)) {
            if (!table->horizontalHeader()->isHidden())
                for (int i = 0; i < table->columnCount(); ++i)
                    if (const QTableWidgetItem *header = table->horizontalHeaderItem(i))
                        add(base + QStringLiteral("Columns.Items[%1].Caption").arg(i), header->text());
        } else if (auto *c = qobject_cast<QComboBox *>(child)) {
            if (!c->isEditable() && c->property("translateItems").toBool())
                for (int i = 0; i < c->count(); ++i)
                    add(base + QStringLiteral("Items.Strings[%1]").arg(i), c->itemText(i));
        } else if (auto *list = qobject_cast<QListWidget *>(child)) {
            if (list->property("translateItems").toBool())
                for (int i = 0; i < list->count(); ++i)
                    add(base + QStringLiteral("Items.Strings[%1]").arg(i), list->item(i)->text());
        } else if (auto *t = qobject_cast<QTabWidget *>(child)) {
            for (int i = 0; i < t->count(); ++i)
                add(base + QStringLiteral("Tabs.Strings[%1]").arg(i), t->tabText(i));
        } else if (auto *tree = qobject_cast<QTreeWidget *>(child)) {
            if (tree->property("translateItems").toBool())
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    add(base + QStringLiteral("Items.Item[%1].Text").arg(i), tree->topLevelItem(i)->text(0));
            // A list of several columns may hide its header only in one of its styles.
            if (!tree->isHeaderHidden() || tree->columnCount() > 1)
                for (int i = 0; i < tree->columnCount(); ++i)
                    add(base + QStringLiteral("Columns.Items[%1].Caption").arg(i), tree->headerItem()->text(i));
        } else if (auto *m = qobject_cast<MessageList *>(child)) {
            const QStringList strings = m->strings();
            for (int i = 0; i < strings.size(); ++i)
                add(base + QStringLiteral("Strings.Items[%1]").arg(i), strings[i]);
            continue;
        }
        if (auto *menu = qobject_cast<QMenu *>(child)) {
            // A named submenu's caption; the main menus, and menus of an action, show the
            // caption of their holder action.
            if (!name.isEmpty() && menu->menuAction()->objectName().isEmpty() && !qobject_cast<QMenuBar *>(menu->parent()))
                add(base + QStringLiteral("Caption"), menu->title());
            // A pop-up menu's own named entries (those of a main menu belong to the window).
            for (QAction *entry : menu->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
                if (!entry->objectName().isEmpty() && !entry->isSeparator()) {
                    add(entry->objectName() + QStringLiteral(".Caption"), entry->text());
                }
        } else if (qobject_cast<QWidget *>(child) && child != root) {
            collect(root, child, section, prefix, out);
        }
    }
}

void collectFrame(QObject *frame, QList<TranslatableText> &out)
{
    const QString section = OrvaneTranslator::FrameKinds(frame).value(0);
    if (auto *g = qobject_cast<QGroupBox *>(frame))
        if (!g->title().isEmpty())
            out.append({section, QStringLiteral("Caption"), g->title()});
    collect(frame, frame, section, QString(), out);
}

} // namespace

QList<TranslatableText> TranslatableTexts(QObject *window)
{
    QList<TranslatableText> out;
    if (!window)
        return out;
    if (isFrameKind(window)) {
        collectFrame(window, out);
        return out;
    }
    // The main window's caption names the open catalog.
    if (auto *w = qobject_cast<QWidget *>(window); w && !w->windowTitle().isEmpty() && !qobject_cast<QMainWindow *>(w))
        out.append({window->objectName(), QStringLiteral("Caption"), w->windowTitle()});
    collect(window, window, window->objectName(), QString(), out);
    return out;
}

namespace {
QString shortcutSuffix(const QAction *action)
{
    const QKeySequence key = action->shortcut();
    return key.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
}
} // namespace

void AddShortcutsToToolTips(QWidget *window)
{
    for (QAction *a : window->findChildren<QAction *>()) {
        const QString suffix = shortcutSuffix(a);
        if (!suffix.isEmpty() && !a->toolTip().endsWith(suffix))
            a->setToolTip(a->toolTip() + suffix);
    }
}

QString ToolTipWithoutShortcut(const QAction *action)
{
    const QString tip = action->toolTip();
    const QString suffix = shortcutSuffix(action);
    return !suffix.isEmpty() && tip.endsWith(suffix) ? tip.chopped(suffix.size()) : tip;
}

OrvaneTranslator *Translator()
{
    return current();
}

void SetTranslator(OrvaneTranslator *translator)
{
    current() = translator;
    if (translator && !translator->HasParts())
        addWidgetParts(*translator);
}

void TranslateForm(QObject *window)
{
    if (!current() || !window)
        return;
    current()->TranslateForm(window);
    // Each frame is translated by its own kind.
    for (QObject *child : window->findChildren<QObject *>())
        if (isFrameKind(child))
            current()->TranslateFrame(child);
}

void TranslateFrame(QObject *frame)
{
    if (current() && frame)
        current()->TranslateFrame(frame);
}

namespace {
QList<QPointer<QWidget>> &sharedWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}
} // namespace

void AddSharedWindow(QWidget *window)
{
    if (!window)
        return;
    sharedWindows().removeAll(nullptr);
    if (!sharedWindows().contains(window))
        sharedWindows().append(window);
    TranslateForm(window);
}

void RestoreFonts()
{
    if (current())
        current()->RestoreOriginals(kFontKey);
}

void RetranslateSharedWindows()
{
    sharedWindows().removeAll(nullptr);
    for (const QPointer<QWidget> &w : std::as_const(sharedWindows())) {
        // A font the previous language set must not outlive it.
        w->setFont(QFont());
        TranslateForm(w);
    }
}

} // namespace vgc
