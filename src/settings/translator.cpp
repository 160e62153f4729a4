/*
 * Applies language-file sections to trees of objects. applySection splits each "path = value" line
 * at its first "=", and apply walks the path one segment at a time. A segment can be a descendant
 * object (found breadth-first, without entering frames), a registered part handler, a string-list
 * property indexed in brackets, or a QObject-valued property. setProperty takes the last segment:
 * Hint and the four geometry names are special, and other properties get the text converted to
 * their type. Before each property write the prior value goes to remember, keyed by object and
 * property, so RestoreOriginals can later put back the first value, newest entry first.
 */
#include "settings/translator.h"

#include "catalog/logging.h"
#include "catalog/textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QObject>
#include <QRect>
#include <QVariant>

#include <deque>
#include <optional>

namespace vgc {

namespace {

// Language files name properties the way the original forms did; these are the Qt properties
// they mean, tried in order. Names not listed are looked up as Qt property names.
struct Alias
{
    const char *name;
    std::initializer_list<const char *> qt;
};
// The first listed Qt property the object has wins. An alias that matches but has none of its Qt
// properties does not fall back to its own name.
const Alias kAliases[] = {
    {"Caption", {"text", "title", "windowTitle"}},
    {"Text", {"text", "plainText"}},
    {"Title", {"title", "windowTitle"}},
    {"Items", {"items"}},
    {"Lines", {"lines"}},
    {"Strings", {"strings"}},
    {"Filter", {"filter", "nameFilter"}},
    {"MaxLength", {"maxLength"}},
    {"Checked", {"checked"}},
    {"TextHint", {"placeholderText"}},
};

// Hints hold "short|long": the short part is the tool tip, the long part the status text.
const char *const kHint = "Hint";
// Sizes and positions are parts of a widget's geometry.
const char *const kGeometryNames[] = {"Left", "Top", "Width", "Height"};

// Trims first: " 12 " gives 12, while "1x" or "" give no value.
std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The index between "[" and "]": only its digits count.
std::optional<int> bracketIndex(const QString &text)
{
    // Everything but digits is dropped: "Item[ 3a]" gives 3, "[-2]" gives 2, and "[]" or a missing
    // "]" give no value, so an index is never negative.
    const qsizetype open = text.indexOf(u'[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    QString digits;
    for (QChar c : QStringView(text).mid(open + 1, close - open - 1))
        if (c.isDigit())
            digits.append(c);
    return parseInt(digits);
}

QString unqualified(const char *className)
{
    // "vgc::GameFrame" becomes "GameFrame".
    const QString name = QString::fromLatin1(className);
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

bool isQtClass(const QString &name)
{
    // Decided from the name alone: "QWidget" counts, while "Quiz" and "Q" do not.
    return name.size() > 1 && name[0] == u'Q' && name[1].isUpper();
}

// A frame translates itself from its own section, so the window's lines do not reach inside it.
bool isFrame(const QObject *obj)
{
    // Walks from the most derived class up and stops at the first Qt class, so only the program's
    // own classes ending in "Frame" count; QFrame itself does not.
    for (const QMetaObject *mo = obj->metaObject(); mo; mo = mo->superClass()) {
        const QString name = unqualified(mo->className());
        if (isQtClass(name))
            return false;
        if (name.endsWith(QLatin1String("Frame")))
            return true;
    }
    return false;
}

// The named object among the descendants of `root`, nearest first, not looking inside frames.
QObject *findComponent(QObject *root, const QString &name)
{
    // A queue makes the search breadth-first, so a shallower object wins over a deeper one of the
    // same name. The root itself is never matched, and a frame can be found by name although its
    // children are not queued.
    std::deque<QObject *> queue(root->children().cbegin(), root->children().cend());
    while (!queue.empty()) {
        QObject *obj = queue.front();
        queue.pop_front();
        if (SameTextAscii(obj->objectName(), name))
            return obj;
        if (!isFrame(obj))
            queue.insert(queue.end(), obj->children().cbegin(), obj->children().cend());
    }
    return nullptr;
}

// A property of the object by name, letter case ignored: declared ones first, then dynamic ones.
struct PropertyRef
{
    QObject *obj = nullptr;
    QMetaProperty meta; // invalid for a dynamic property
    QByteArray dynamicName;

    // True when either a declared or a dynamic property was found.
    explicit operator bool() const { return meta.isValid() || !dynamicName.isEmpty(); }
    QVariant read() const { return meta.isValid() ? meta.read(obj) : obj->property(dynamicName.constData()); }
    // A dynamic write is always reported as a success.
    bool write(const QVariant &v) const { return meta.isValid() ? meta.write(obj, v) : (obj->setProperty(dynamicName.constData(), v), true); }
    // A dynamic property has no declared type, so its type is taken from its current value.
    int typeId() const { return meta.isValid() ? meta.metaType().id() : read().metaType().id(); }
    QByteArray name() const { return meta.isValid() ? QByteArray(meta.name()) : dynamicName; }
};

PropertyRef findQtProperty(QObject *obj, const QString &name)
{
    const QMetaObject *mo = obj->metaObject();
    // propertyCount includes inherited properties; the first name that matches in any letter case
    // is used.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (SameTextAscii(QString::fromLatin1(p.name()), name))
            return {obj, p, {}};
    }
    const QList<QByteArray> dynamic = obj->dynamicPropertyNames();
    for (const QByteArray &d : dynamic)
        if (SameTextAscii(QString::fromLatin1(d), name))
            return {obj, {}, d};
    return {};
}

// When the name is an alias, only its Qt names are tried (see the early return below); otherwise
// the name is looked up as a Qt property.
PropertyRef findProperty(QObject *obj, const QString &name)
{
    for (const Alias &a : kAliases) {
        if (!SameTextAscii(QString::fromLatin1(a.name), name))
            continue;
        for (const char *qt : a.qt)
            if (PropertyRef p = findQtProperty(obj, QString::fromLatin1(qt)))
                return p;
        return {};
    }
    return findQtProperty(obj, name);
}

// Whatever the width, values for these types are parsed as int.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

void OrvaneTranslator::LoadLanguageFile(const QString &path)
{
    // Cleared before opening, so a file that cannot be read leaves no lines and TranslateSections
    // does nothing.
    Lines.clear();
    m_info = LanguageInfo();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcSettings).noquote() << QStringLiteral("cannot read the language file %1: %2").arg(path, file.errorString());
        return;
    }
    SetText(file.readAll());
    qCInfo(lcSettings).noquote() << QStringLiteral("language file %1 (%2 lines)").arg(path, QString::number(Lines.size()));
}

bool OrvaneTranslator::LoadChangedLanguage(const QString &path)
{
    // The same path twice returns false the second time. An empty path loads nothing but still
    // replaces m_applied, so giving the earlier path again reloads it.
    const bool load = !path.isEmpty() && path != m_applied && QFileInfo::exists(path);
    if (!path.isEmpty() && !QFileInfo::exists(path))
        qCInfo(lcSettings).noquote() << QStringLiteral("language file not found: %1; the interface stays as it is").arg(path);
    m_applied = path;
    if (load)
        LoadLanguageFile(path);
    return load;
}

void OrvaneTranslator::SetText(const QByteArray &bytes)
{
    LanguageText text = ParseLanguageText(bytes);
    Lines = std::move(text.lines);
    m_info = std::move(text.info);
}

void OrvaneTranslator::TranslateForm(QObject *window)
{
    if (window)
        TranslateSections(window, {window->objectName()});
}

void OrvaneTranslator::TranslateFrame(QObject *frame)
{
    if (frame)
        TranslateSections(frame, FrameKinds(frame));
}

void OrvaneTranslator::TranslateSections(QObject *root, const QStringList &sections)
{
    // With no lines loaded (nothing loaded yet, or a failed load) no section is searched.
    if (!root || Lines.isEmpty())
        return;
    for (const QString &section : sections)
        applySection(root, section);
}

QStringList OrvaneTranslator::FrameKinds(const QObject *frame)
{
    QStringList kinds;
    // For GameFrame deriving from BaseFrame deriving from QWidget this gives "TGameFrame",
    // "TBaseFrame"; they are applied in that order, so the base section's lines come last.
    for (const QMetaObject *mo = frame->metaObject(); mo; mo = mo->superClass()) {
        const QString name = unqualified(mo->className());
        if (isQtClass(name))
            break;
        kinds.append(u'T' + name);
    }
    return kinds;
}

void OrvaneTranslator::addPart(const char *className, const QString &name, PartKind kind, PartHandler handler)
{
    m_parts.push_back({QByteArray(className), name, kind, std::move(handler)});
}

void OrvaneTranslator::applySection(QObject *root, const QString &section)
{
    const QString header = u'[' + section + u']';
    qsizetype i = 0;
    // A header starts the line; one with a leading blank is no header.
    while (i < Lines.size() && !(Lines[i].startsWith(u'[') && SameTextAscii(Lines[i].trimmed(), header)))
        ++i;
    // If the header was not found, i equals the size and the loop body never runs; the section
    // ends at the next line that starts with "[".
    for (++i; i < Lines.size() && !Lines[i].startsWith(u'['); ++i) {
        const QString &line = Lines[i];
        // Only a ";" in the first column marks a comment.
        if (line.startsWith(u';'))
            continue;
        // Split at the first "=", so a value may itself contain "=".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        ApplyLine(root, line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

void OrvaneTranslator::ApplyLine(QObject *root, const QString &path, const QString &value)
{
    // Only Failed is reported; lines for objects or properties that do not exist (Ignored) stay
    // silent.
    if (apply(root, path, value) == Outcome::Failed && ShowErrors && onError)
        onError(QStringLiteral("Unable to assign value for %1 = %2").arg(path, value));
}

OrvaneTranslator::Outcome OrvaneTranslator::apply(QObject *obj, const QString &path, const QString &value)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return setProperty(obj, path, value);
    const QString segment = path.left(dot);
    const QString rest = path.mid(dot + 1);

    // Objects are tried before parts and properties, so a descendant named like a part or property
    // shadows it.
    if (QObject *component = findComponent(obj, segment))
        return apply(component, rest, value);

    bool handled = false;
    const Outcome part = applyPart(obj, segment, rest, value, &handled);
    if (handled)
        return part;

    const PropertyRef prop = findProperty(obj, segment);
    if (!prop)
        return Outcome::Ignored;
    const QVariant current = prop.read();
    // For "Items.Strings[3] = x", "Items" maps to the items property and index 3 comes from the
    // rest. An index at or past the list's length fails, and the list is never extended.
    if (prop.typeId() == QMetaType::QStringList) {
        // A string list: the line named by the index in the rest takes the value.
        QStringList lines = current.toStringList();
        const std::optional<int> index = bracketIndex(rest);
        if (!index || *index >= lines.size())
            return Outcome::Failed;
        lines[*index] = value;
        // The whole list as it was before this line is what gets remembered.
        remember(prop.obj, prop.name(), current);
        return prop.write(lines) ? Outcome::Done : Outcome::Failed;
    }
    // A property holding an object continues the walk inside that object.
    if (QObject *child = current.value<QObject *>())
        return apply(child, rest, value);
    return Outcome::Ignored;
}

OrvaneTranslator::Outcome OrvaneTranslator::applyPart(QObject *obj, const QString &segment, const QString &rest, const QString &value,
                                                      bool *handled)
{
    // The first registered part that matches both the class (through inherits) and the segment
    // name handles the line.
    for (const Part &part : m_parts) {
        if (!obj->inherits(part.className.constData()) || !SameTextAscii(part.name, segment))
            continue;
        *handled = true;
        const qsizetype dot = rest.indexOf(u'.');
        std::optional<int> index;
        QString property;
        switch (part.kind) {
        // With rest "Strings[3]" the index is 3 and the property stays empty.
        case PartKind::Lines:
            index = bracketIndex(rest);
            break;
        case PartKind::Nodes:
            if (dot < 0) // the entry's segment must be followed by "."
                return Outcome::Ignored;
            // With rest "Item[3].Text" the index 3 comes from "Item[3]", and "Text" is not passed
            // on.
            index = bracketIndex(rest.left(dot));
            break;
        case PartKind::Columns:
            // With rest "Items[2].Caption" the index is 2 and the property is "Caption"; without a
            // dot the property is empty.
            index = bracketIndex(dot < 0 ? rest : rest.left(dot));
            if (dot >= 0)
                property = rest.mid(dot + 1);
            break;
        case PartKind::Members:
            index = 0;
            property = rest;
            break;
        }
        if (!index)
            return Outcome::Failed;
        return part.handler(obj, *index, property, value) ? Outcome::Done : Outcome::Failed;
    }
    return Outcome::Ignored;
}

HintTexts SplitHint(const QString &hint)
{
    // "Open|Opens a file" gives tip "Open" and status "Opens a file"; "Open" gives "Open" for
    // both; "|x" gives an empty tip.
    const qsizetype bar = hint.indexOf(u'|');
    if (bar < 0)
        return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

OrvaneTranslator::Outcome OrvaneTranslator::setProperty(QObject *obj, const QString &name, const QString &value)
{
    if (SameTextAscii(name, QLatin1String(kHint))) {
        const PropertyRef tip = findQtProperty(obj, QStringLiteral("toolTip"));
        const PropertyRef status = findQtProperty(obj, QStringLiteral("statusTip"));
        if (!tip && !status)
            return Outcome::Ignored;
        const HintTexts texts = SplitHint(value);
        bool ok = true;
        if (tip) {
            remember(tip.obj, tip.name(), tip.read());
            // The write comes first in the expression, so the status text is still written after a
            // failed tip write, and the other way round.
            ok = tip.write(texts.tip) && ok;
        }
        if (status) {
            remember(status.obj, status.name(), status.read());
            ok = status.write(texts.status) && ok;
        }
        return ok ? Outcome::Done : Outcome::Failed;
    }

    // Left or Top moves the rectangle and keeps its size; Width or Height keeps the top-left
    // corner. Rect (0,0,100,50) with Left = 10 becomes (10,0,100,50).
    for (int g = 0; g < 4; ++g) {
        if (!SameTextAscii(name, QLatin1String(kGeometryNames[g])))
            continue;
        const PropertyRef geometry = findQtProperty(obj, QStringLiteral("geometry"));
        // Leaving the loop sends the name on to the ordinary property lookup below.
        if (!geometry || geometry.typeId() != QMetaType::QRect)
            break; // an object without geometry may still have a property of that name
        const std::optional<int> v = parseInt(value);
        if (!v)
            return Outcome::Failed;
        QRect r = geometry.read().toRect();
        switch (g) {
        case 0: r.moveLeft(*v); break;
        case 1: r.moveTop(*v); break;
        case 2: r.setWidth(*v); break;
        case 3: r.setHeight(*v); break;
        }
        remember(geometry.obj, geometry.name(), geometry.read());
        return geometry.write(r) ? Outcome::Done : Outcome::Failed;
    }

    const PropertyRef prop = findProperty(obj, name);
    if (!prop)
        return Outcome::Ignored;
    const int type = prop.typeId();
    QVariant v;
    // The value is the position of the choice, not its numeric value: "2" selects the third key,
    // whatever number that key stands for. Flag types do not take this path.
    if (prop.meta.isValid() && prop.meta.isEnumType() && !prop.meta.isFlagType()) {
        // An enumeration takes the ordinal number of its choice.
        const QMetaEnum e = prop.meta.enumerator();
        const std::optional<int> ordinal = parseInt(value);
        if (!ordinal || *ordinal < 0 || *ordinal >= e.keyCount())
            return Outcome::Failed;
        v = e.value(*ordinal);
    } else if (type == QMetaType::Bool) {
        // Booleans are the enumeration (False, True).
        const std::optional<int> ordinal = parseInt(value);
        // Only "0" and "1" are accepted.
        if (!ordinal || *ordinal < 0 || *ordinal > 1)
            return Outcome::Failed;
        v = *ordinal == 1;
    } else if (isIntegerType(type)) {
        const std::optional<int> n = parseInt(value);
        if (!n)
            return Outcome::Failed;
        v = *n;
    } else if (type == QMetaType::QString) {
        v = value;
    } else {
        // Types other than bool, integers, string and plain enums are left alone.
        return Outcome::Ignored;
    }
    remember(prop.obj, prop.name(), prop.read());
    return prop.write(v) ? Outcome::Done : Outcome::Failed;
}

void OrvaneTranslator::remember(QObject *obj, const QByteArray &property, const QVariant &value)
{
    // The key uses the object's address. The entry is kept only while its QPointer still points at
    // a live object; otherwise it is overwritten in place, so the vector never holds two entries
    // for one key.
    const auto key = qMakePair(static_cast<const QObject *>(obj), property);
    const auto it = m_originalIndex.constFind(key);
    // An entry whose object died may name a new object at the same address.
    if (it != m_originalIndex.cend() && m_originals[*it].obj)
        return;
    if (it != m_originalIndex.cend()) {
        m_originals[*it] = {obj, property, value, {}};
        return;
    }
    // The hash stores the entry's position in m_originals.
    m_originalIndex.insert(key, m_originals.size());
    m_originals.push_back({obj, property, value, {}});
}

void OrvaneTranslator::RememberUndo(QObject *obj, const QByteArray &key, std::function<void()> undo)
{
    // Shares the index with remember, so an undo key equal to a property name of the same object
    // competes with it, and the first one recorded wins.
    const auto index = qMakePair(static_cast<const QObject *>(obj), key);
    const auto it = m_originalIndex.constFind(index);
    if (it != m_originalIndex.cend() && m_originals[*it].obj)
        return;
    Original entry{obj, key, {}, std::move(undo)};
    if (it != m_originalIndex.cend()) {
        m_originals[*it] = std::move(entry);
        return;
    }
    m_originalIndex.insert(index, m_originals.size());
    m_originals.push_back(std::move(entry));
}

void OrvaneTranslator::RestoreOriginals(const QByteArray &key)
{
    // Entries stay in the vector and index. Clearing obj lets the next change under this key
    // replace the entry.
    for (auto it = m_originals.rbegin(); it != m_originals.rend(); ++it) {
        if (!it->obj || it->property != key)
            continue;
        if (it->undo)
            it->undo();
        else
            it->obj->setProperty(it->property.constData(), it->value);
        it->obj.clear(); // the next change is remembered afresh
    }
}

void OrvaneTranslator::RestoreOriginals()
{
    // Later entries may stand on earlier ones (a geometry after a text), so undo in reverse.
    for (auto it = m_originals.rbegin(); it != m_originals.rend(); ++it) {
        if (!it->obj)
            continue;
        if (it->undo)
            it->undo();
        else
            it->obj->setProperty(it->property.constData(), it->value);
    }
    // The language is forgotten along with m_applied, so a later LoadChangedLanguage with the same
    // path loads it again.
    m_originals.clear();
    m_originalIndex.clear();
    Lines.clear();
    m_info = LanguageInfo();
    m_applied.clear();
}

} // namespace vgc
