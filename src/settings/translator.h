#pragma once

#include "settings/language.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

namespace vgc {

// A hint as language files write it, "short|long": the tool tip before the bar, the status bar's
// text after it. Without a bar both are the whole hint.
struct HintTexts
{
    QString tip, status;
};
HintTexts SplitHint(const QString &hint);

// Applies a language file to trees of objects. Each section of the file belongs to a window (by
// its objectName) or to a frame kind (by its class name with a "T" in front, "TGameFrame" for
// GameFrame); its lines are "path = value", where the path leads from the window or frame through
// named objects (letter case ignored) to a property.
//
// Property names are those of the language files ("Caption", "Hint", "Items", ...); the table in
// translator.cpp maps them onto Qt properties, and other names are taken as Qt property names.
// Parts of widgets that are no objects of their own (list columns, tree nodes, combo items,
// header sections) are reached through handlers the window code registers with addPart.
class OrvaneTranslator
{
public:
    // How the index of a registered part is taken from the path.
    enum class PartKind {
        Lines,   // "Items.Strings[3]": the index anywhere in the rest of the path
        Nodes,   // "Items.Item[3].Text": the index in the next segment; the rest is not used
        Columns, // "Columns.Items[2].Caption": the index in the next segment, then a property
        Members, // "Font.Name": no index; the rest of the path names a member of the part
    };
    // Assigns `value` to entry `index` of the part; `property` is the rest of the path for
    // Columns and Members and empty otherwise (Members get index 0). False when the index is
    // beyond the part or the value does not fit.
    using PartHandler = std::function<bool(QObject *owner, int index, const QString &property, const QString &value)>;

    QStringList Lines;
    bool ShowErrors = false;

    // Called with "Unable to assign value for <path> = <value>" for each line that could not be
    // applied, while ShowErrors is on.
    std::function<void(const QString &message)> onError;

    // Reads the file's lines (decoded by its Encoding key); an unreadable file leaves no lines.
    void LoadLanguageFile(const QString &path);
    void SetText(const QByteArray &bytes); // the same from memory
    const LanguageInfo &Info() const { return m_info; }

    // Loads the language file at `path` when it is not empty, differs from the one applied last
    // in this run and exists; true when it loaded, and the windows should then translate again.
    // `path` counts as applied either way.
    bool LoadChangedLanguage(const QString &path);

    // The section named like the window.
    void TranslateForm(QObject *window);
    // The sections of the frame's class and of its base classes in turn, up to Qt's own classes;
    // a base class section comes later and wins.
    void TranslateFrame(QObject *frame);
    // The named sections in turn, each with `root` as the start of the paths.
    void TranslateSections(QObject *root, const QStringList &sections);

    // Lets language files reach entries of `name` (such as "Columns" or "Items") of objects that
    // inherit `className`.
    void addPart(const char *className, const QString &name, PartKind kind, PartHandler handler);
    bool HasParts() const { return !m_parts.empty(); }

    // Puts back the texts and values that language lines replaced, in the objects still alive,
    // and forgets the loaded language: the built-in English returns without a restart.
    void RestoreOriginals();
    // Puts back only what was remembered under `key` (RememberUndo's), keeping the language:
    // what one language set there does not outlive it when the next one leaves it out.
    void RestoreOriginals(const QByteArray &key);

    // For part handlers: `undo` puts back what the handler is about to replace; kept for the
    // first change of each `key` of `obj` and run by RestoreOriginals while `obj` lives.
    void RememberUndo(QObject *obj, const QByteArray &key, std::function<void()> undo);

    // One line of a section; public for tools and tests.
    void ApplyLine(QObject *root, const QString &path, const QString &value);

    // "T" + class name for the frame's class and each base class up to Qt's own.
    static QStringList FrameKinds(const QObject *frame);

private:
    enum class Outcome { Done, Failed, Ignored };
    Outcome apply(QObject *obj, const QString &path, const QString &value);
    Outcome applyPart(QObject *obj, const QString &segment, const QString &rest, const QString &value, bool *handled);
    Outcome setProperty(QObject *obj, const QString &name, const QString &value);
    void applySection(QObject *root, const QString &section);

    struct Part
    {
        QByteArray className;
        QString name;
        PartKind kind;
        PartHandler handler;
    };
    std::vector<Part> m_parts;
    struct Original
    {
        QPointer<QObject> obj;
        QByteArray property;
        QVariant value;
        std::function<void()> undo; // instead of writing `value` back
    };
    // The first value each property had before a language line replaced it.
    void remember(QObject *obj, const QByteArray &property, const QVariant &value);
    std::vector<Original> m_originals;
    QHash<QPair<const QObject *, QByteArray>, size_t> m_originalIndex;
    LanguageInfo m_info;
    QString m_applied;
};

} // namespace vgc
