#include "catalog/localeutil.h"

#include <QCollator>
#include <QDate>
#include <QHash>

#include <memory>

namespace vgc {

namespace {

const QDate kDayZero(1899, 12, 30);

QString fourDigitYear(QString format)
{
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

struct LocaleState
{
    UserLocale user;
    QCollator collator;
    QHash<int, QString> dateTexts; // formatted user dates, few distinct values per catalog
};

std::unique_ptr<LocaleState> &stateHolder()
{
    static std::unique_ptr<LocaleState> state;
    return state;
}

LocaleState &state()
{
    auto &s = stateHolder();
    if (!s) {
        s = std::make_unique<LocaleState>();
        s->user.locale = QLocale();
        s->user.decimal = s->user.locale.decimalPoint().isEmpty() ? QChar(u'.') : s->user.locale.decimalPoint().front();
        s->user.shortDateFormat = fourDigitYear(s->user.locale.dateFormat(QLocale::ShortFormat));
        s->collator = QCollator(s->user.locale);
        s->collator.setCaseSensitivity(Qt::CaseInsensitive);
        s->collator.setNumericMode(false);
    }
    return *s;
}

} // namespace

const UserLocale &userLocale()
{
    return state().user;
}

void ResetUserLocale()
{
    stateHolder().reset();
}

QDate DateFromDays(int days)
{
    return kDayZero.addDays(days);
}

int DaysFromDate(const QDate &date)
{
    return date.isValid() ? int(kDayZero.daysTo(date)) : 0;
}

QString FormatUserDate(int days)
{
    if (days <= 0)
        return QString();
    LocaleState &s = state();
    auto it = s.dateTexts.constFind(days);
    if (it != s.dateTexts.cend())
        return *it;
    const QString text = s.user.locale.toString(DateFromDays(days), s.user.shortDateFormat);
    if (s.dateTexts.size() > 100000)
        s.dateTexts.clear();
    s.dateTexts.insert(days, text);
    return text;
}

QString FormatFixedDate(int days)
{
    return days <= 0 ? QString() : DateFromDays(days).toString(Qt::ISODate);
}

int ParseUserDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const UserLocale &u = userLocale();
    QDate d = u.locale.toDate(t, u.shortDateFormat);
    if (!d.isValid())
        d = u.locale.toDate(t, u.locale.dateFormat(QLocale::ShortFormat));
    if (d.isValid() && d.year() < 100) // a two-digit year from the locale's own pattern
        d = d.addYears(d.year() < 50 ? 2000 : 1900);
    return DaysFromDate(d);
}

int ParseFixedDate(const QString &text)
{
    const QString t = text.trimmed();
    // Accept an optional time part after the date, as some files carry one.
    return DaysFromDate(QDate::fromString(t.left(10), Qt::ISODate));
}

int ParseFileDate(const QString &text)
{
    const int days = ParseFixedDate(text);
    return days != 0 ? days : ParseUserDate(text);
}

QCollatorSortKey TextSortKey(const QString &text)
{
    return state().collator.sortKey(text);
}

int CompareText(const QString &a, const QString &b)
{
    return state().collator.compare(a, b);
}

QString FormatFixedFloat(double value, int decimals)
{
    return decimals < 0 ? QString::number(value, 'g', 15) : QString::number(value, 'f', decimals);
}

} // namespace vgc
