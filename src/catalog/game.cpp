#include "catalog/game.h"

#include "catalog/catalogoptions.h"
#include "catalog/localeutil.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vgc {

const QString &detail::emptyText()
{
    static const QString empty;
    return empty;
}

bool Game::isIntField(int field)
{
    switch (field) {
    case Number:
    case Date:
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers:
    case Rating:
        return true;
    default:
        return false;
    }
}

bool Game::isTextField(int field)
{
    return isValidField(field) && !isIntField(field) && field != Checked && field != vgc::FormattedTitle;
}

void Game::InitFields()
{
    m_selected = true;
    m_visible = true;
    m_checked = true;
    for (QString &t : m_text)
        t.clear();
    for (qint32 &i : m_int)
        i = 0;
    for (int f : {Year, Disks, LocalPlayers, NetworkPlayers, Rating})
        setIntValue(f, -1);
    m_pictureName.clear();
}

QString RatingText(qint32 tenths, bool localized)
{
    if (tenths == -1)
        return QString();
    if (catalogOptions().ratingTrunc)
        return QString::number(tenths / 10);
    QString s = QString::number(tenths / 10.0, 'f', 1);
    if (localized) {
        const QChar dec = userLocale().decimal;
        if (dec != u'.')
            s.replace(u'.', dec);
    }
    return s;
}

qint32 ParseRating(const QString &text)
{
    QString t = text.trimmed();
    const QChar dec = userLocale().decimal;
    if (dec != u'.')
        t.replace(dec, u'.');
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = -0.1;
    // A tiny nudge so that "8.2" gives 82 although 8.2 * 10 is 81.999... in binary.
    const double scaled = v * 10.0 + (v >= 0 ? 1e-9 : -1e-9);
    if (scaled >= 2147483647.0 || scaled <= -2147483648.0)
        return -1;
    return qint32(std::trunc(scaled));
}

QString Game::GetFieldValue(int field, bool localized) const
{
    switch (field) {
    case Number:
        return QString::number(number());
    case Checked:
        return m_checked ? QStringLiteral("True") : QStringLiteral("False");
    case vgc::FormattedTitle:
        return FormattedTitle(catalogOptions().titleColumn, catalogOptions().prefixesUse);
    case Date:
        return FormatUserDate(intValue(Date));
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers:
        return intValue(field) == -1 ? QString() : QString::number(intValue(field));
    case Rating:
        return RatingText(intValue(Rating), localized);
    default:
        return text(field);
    }
}

qint32 Game::GetFieldInt(int field) const
{
    return intValue(field);
}

void Game::SetFieldValue(int field, const QString &text)
{
    switch (field) {
    case Number: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        setNumber(ok ? v : 0);
        break;
    }
    case Checked:
        m_checked = !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
        break;
    case vgc::FormattedTitle:
        break;
    case Date: {
        int days = ParseUserDate(text);
        if (days == 0)
            days = ParseFixedDate(text);
        setIntValue(Date, days);
        break;
    }
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        setIntValue(field, ok ? v : -1);
        break;
    }
    case Rating:
        setIntValue(Rating, ParseRating(text));
        break;
    default:
        setText(field, text);
        break;
    }
}

void Game::Assign(const Game &source, bool withNumber)
{
    const qint32 keep = number();
    std::copy(std::begin(source.m_text), std::end(source.m_text), std::begin(m_text));
    std::copy(std::begin(source.m_int), std::end(source.m_int), std::begin(m_int));
    if (!withNumber)
        setNumber(keep);
    m_checked = source.m_checked;
    m_pictureName = source.m_pictureName;
    if (source.m_hasPictureData)
        setPictureData(source.m_pictureData);
    else
        clearPictureData();
}

QString MoveArticle(const QString &title, const QStringList &prefixes)
{
    qsizetype p = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == u' ' || title[i] == u'\'') {
            p = i;
            break;
        }
    }
    if (p <= 0)
        return title;
    const QString word = title.left(p);
    bool found = false;
    for (const QString &prefix : prefixes) {
        if (prefix.compare(word, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return title;
    QString result;
    if (p + 1 < title.size()) {
        QChar first = title[p + 1];
        if (first >= u'a' && first <= u'z')
            first = QChar(first.unicode() - 32);
        result += first;
        result += QStringView(title).mid(p + 2);
    }
    result += QLatin1String(", ") + word + title[p];
    qsizetype end = result.size();
    while (end > 0 && result[end - 1].unicode() <= 32)
        --end;
    result.truncate(end);
    return result;
}

QString Game::FormattedTitle(int format, bool moveArticles) const
{
    const CatalogOptions &opts = catalogOptions();
    if (format >= 4 || format < 0)
        format = opts.titleColumn;
    QString o = text(OriginalTitle);
    QString t = text(TranslatedTitle);
    if (moveArticles && format != 4) {
        o = MoveArticle(o, opts.prefixes);
        t = MoveArticle(t, opts.prefixes);
    }
    switch (format) {
    case 0:
        return o;
    case 1:
        return t.isEmpty() ? o : t;
    case 2:
        if (!o.isEmpty() && !t.isEmpty())
            return o + QLatin1String(" (") + t + u')';
        return o.isEmpty() ? t : o;
    case 3:
        if (!o.isEmpty() && !t.isEmpty())
            return t + QLatin1String(" (") + o + u')';
        return t.isEmpty() ? o : t;
    default:
        return text(MediaLabel);
    }
}

bool Game::IsInState(int state) const
{
    switch (state) {
    case StateSelected:
        return m_selected;
    case StateChecked:
        return m_checked;
    case StateVisible:
        return m_visible;
    default:
        return true;
    }
}

bool Game::Matches(const QString &text, int field, bool wholeField) const
{
    return FieldMatcher(text, wholeField).matches(*this, field);
}

namespace {

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

} // namespace

FieldMatcher::FieldMatcher(const QString &text, bool wholeField)
    : m_text(text)
    , m_whole(wholeField)
{
    m_ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 128)
            m_ascii = false;
    if (m_ascii) {
        m_folded = text;
        for (QChar &c : m_folded)
            c = QChar(asciiLower(c.unicode()));
    }
    // Numbers, ratings, dates and the checked flag have a small alphabet; a search text with
    // other characters can never occur in them, which spares formatting them for every game.
    m_possible = ~0u;
    m_titleByParts = !wholeField && !text.isEmpty() && !text.contains(u'(') && !text.contains(u')') && !text.endsWith(u' ');
    if (text.isEmpty())
        return;
    // Which small alphabets the search text stays within.
    bool integer = true, rating = true, date = true, flag = true;
    const UserLocale &ul = userLocale();
    const QStringView dateSeparators(ul.dateSeparators);
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        const bool digit = c >= u'0' && c <= u'9';
        integer = integer && (digit || c == u'-');
        rating = rating && (digit || c == u'.' || c == u'-');
        date = date && (digit || dateSeparators.contains(qc));
        flag = flag && c < 128 && std::strchr("truefalsTRUEFALS", char(c)) && c != 0;
    }
    if (!integer)
        for (int f : {Number, Year, Disks, LocalPlayers, NetworkPlayers})
            m_possible &= ~(1u << f);
    if (!rating)
        m_possible &= ~(1u << Rating);
    if (!date && !ul.shortDateFormat.contains(QLatin1String("MMM")))
        m_possible &= ~(1u << Date);
    if (!flag)
        m_possible &= ~(1u << Checked);
}

bool FieldMatcher::couldMatchField(int field) const
{
    return m_possible & (1u << field);
}

bool FieldMatcher::matchesText(const QString &value) const
{
    if (m_whole)
        return value.size() == m_text.size() && value.compare(m_text, Qt::CaseInsensitive) == 0;
    if (m_text.isEmpty() || value.size() < m_text.size())
        return false;
    if (!m_ascii)
        return value.contains(m_text, Qt::CaseInsensitive);
    // ASCII search text: find candidates for the first character with Qt's vectorised search
    // in both letter cases, then compare the rest with ASCII folding.
    const QStringView hay(value);
    const char16_t *h = reinterpret_cast<const char16_t *>(value.constData());
    const char16_t *n = reinterpret_cast<const char16_t *>(m_folded.constData());
    const qsizetype hn = value.size(), nn = m_folded.size();
    const QChar first(n[0]);
    const QChar firstUpper = (n[0] >= u'a' && n[0] <= u'z') ? QChar(char16_t(n[0] - 32)) : first;
    const qsizetype last = hn - nn;
    qsizetype lower = hay.indexOf(first);
    qsizetype upper = firstUpper == first ? -1 : hay.indexOf(firstUpper);
    while (lower >= 0 || upper >= 0) {
        const qsizetype i = (lower < 0) ? upper : (upper < 0 ? lower : qMin(lower, upper));
        if (i > last)
            return false;
        qsizetype j = 1;
        while (j < nn && asciiLower(h[i + j]) == n[j])
            ++j;
        if (j == nn)
            return true;
        if (i == lower)
            lower = hay.indexOf(first, i + 1);
        else
            upper = hay.indexOf(firstUpper, i + 1);
    }
    return false;
}

void FieldMatcher::prefetch(const Game &game, int field) const
{
    // The texts of a game lie scattered over the heap; asking for all of them at once lets the
    // memory loads overlap instead of waiting for each in turn.
    if (field == AllFields) {
        for (int f = 0; f < FieldCount; ++f)
            if (Game::isTextField(f) && !game.text(f).isEmpty())
                __builtin_prefetch(game.text(f).constData());
    } else if (Game::isTextField(field) && !game.text(field).isEmpty()) {
        __builtin_prefetch(game.text(field).constData());
    }
}

bool FieldMatcher::matches(const Game &game, int field) const
{
    if (field == AllFields) {
        prefetch(game, field);
        for (int f = 0; f < FieldCount; ++f)
            if (matches(game, f))
                return true;
        return false;
    }
    if (!isValidField(field))
        return false;
    if (Game::isTextField(field))
        return matchesText(game.text(field));
    if (field == FormattedTitle && m_titleByParts) {
        // Without moved articles the formatted title is the titles joined by " (" and ")", and a
        // text free of brackets that does not end in a space cannot span the joint.
        const CatalogOptions &opts = catalogOptions();
        if (!opts.prefixesUse && opts.titleColumn >= 0 && opts.titleColumn <= 3) {
            const QString &o = game.text(OriginalTitle);
            const QString &t = game.text(TranslatedTitle);
            switch (opts.titleColumn) {
            case 0:
                return matchesText(o);
            case 1:
                return matchesText(t.isEmpty() ? o : t);
            default:
                return matchesText(o) || matchesText(t);
            }
        }
    }
    if (!m_whole && !couldMatchField(field))
        return false;
    return matchesText(game.GetFieldValue(field, false));
}

qint64 Game::PictureSize(const QString &catalogFolder) const
{
    if (m_pictureName.isEmpty())
        return 0;
    if (m_hasPictureData)
        return m_pictureData.size();
    const QString path = catalogFolder.isEmpty() ? m_pictureName : QDir(catalogFolder).filePath(m_pictureName);
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

} // namespace vgc
