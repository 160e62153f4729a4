#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

class QDate;

namespace vgc {

// The user's locale values the catalog needs, read once from QLocale() and kept until
// ResetUserLocale() (call it after QLocale::setDefault).
struct UserLocale
{
    QLocale locale;
    QChar decimal;           // decimal separator
    QString shortDateFormat; // the locale's short date format, always with a 4-digit year
};

const UserLocale &userLocale();
void ResetUserLocale();

// Day counts: whole days since 1899-12-30; 0 means "not set".
QDate DateFromDays(int days);
int DaysFromDate(const QDate &date);
QString FormatUserDate(int days);       // short user format; empty for days <= 0
QString FormatFixedDate(int days);      // "yyyy-mm-dd"; empty for days <= 0
int ParseUserDate(const QString &text); // user's short format; 0 when not a date
int ParseFixedDate(const QString &text);
// Files: the fixed form first, the user's short format second; 0 when neither fits.
int ParseFileDate(const QString &text);

// Locale-aware, case-insensitive text ordering. Sorting many texts should build keys once
// and compare those rather than calling the collator per comparison.
QCollatorSortKey TextSortKey(const QString &text);
int CompareText(const QString &a, const QString &b);

// Numbers with the user's decimal separator / with ".".
QString FormatFixedFloat(double value, int decimals = -1);

} // namespace vgc
