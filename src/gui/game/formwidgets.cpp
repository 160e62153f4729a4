/*
 * Form widgets whose empty state stands for "no value": two spin boxes use -1 as their empty value
 * and show it as blank text, a date edit is switched on and off by a checkbox, and a star strip
 * turns clicks and keys into signals. The rating box exchanges tenths, so callers store whole
 * numbers. MemoText and StoredText convert between stored CRLF line breaks and the editor's LF
 * breaks.
 */
#include "gui/game/formwidgets.h"

#include "catalog/localeutil.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <cmath>

namespace vgc {

namespace {

// Returns true for an empty string, so the validators accept an empty whole or fraction part such
// as in "5.".
bool allDigits(const QString &t)
{
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

// CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" without doubled breaks.
QString MemoText(const QString &stored)
{
    QString s = stored;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

// The reverse of MemoText for the editor's LF text: "a\nb" becomes "a\r\nb".
QString StoredText(const QString &shown)
{
    QString s = shown;
    s.replace(u'\n', QLatin1String("\r\n"));
    return s;
}

// -1 is both the minimum and the empty value, shown as blank text; CorrectToPreviousValue brings
// back the last valid value when editing ends on invalid text.
OptionalSpinBox::OptionalSpinBox(int maximum, QWidget *parent)
    : QSpinBox(parent)
{
    setRange(-1, maximum);
    setValue(-1);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

// Empty text is acceptable and means -1. Only digits are allowed, at most nine, so toInt cannot
// overflow, and a minus sign is rejected, so negative values cannot be typed.
QValidator::State OptionalSpinBox::validate(QString &text, int &) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QValidator::Acceptable;
    if (!allDigits(t) || t.size() > 9)
        return QValidator::Invalid;
    return t.toInt() <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

// Empty or unparsable text gives -1, the empty value.
int OptionalSpinBox::valueFromText(const QString &text) const
{
    const QString t = text.trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : -1;
}

QString OptionalSpinBox::textFromValue(int value) const
{
    return value < 0 ? QString() : QString::number(value);
}

// Whitespace-only text becomes empty, which validate accepts as -1.
void OptionalSpinBox::fixup(QString &text) const
{
    if (text.trimmed().isEmpty())
        text.clear();
}

// Ratings run from 0 to 10 in half steps with one decimal; -1 is the empty value.
OptionalRatingBox::OptionalRatingBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(1);
    setRange(-1, 10);
    setSingleStep(0.5);
    setValue(-1);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

// The tenths are read before the precision changes and written back after, so the value is rounded
// to the new precision: 7.5 becomes 8.
void OptionalRatingBox::setWholeNumbers(bool whole)
{
    const qint32 keep = tenths();
    setDecimals(whole ? 0 : 1);
    setSingleStep(whole ? 1 : 0.5);
    setTenths(keep);
}

// Returns -1 when empty, otherwise the value times ten, e.g. 8.2 gives 82.
qint32 OptionalRatingBox::tenths() const
{
    if (isEmpty())
        return -1;
    // The box already holds a value rounded to its decimals; rounding here keeps 8.2 from
    // becoming 81 through binary fractions.
    return qint32(std::lround(value() * 10.0));
}

// A negative count clears the box. With no decimals 75 is rounded to 8; with one decimal it
// becomes 7.5.
void OptionalRatingBox::setTenths(qint32 tenths)
{
    if (tenths < 0)
        setValue(-1);
    else if (decimals() == 0)
        setValue(std::round(tenths / 10.0));
    else
        setValue(tenths / 10.0);
}

// The locale's decimal separator is mapped to '.', and a comma is rejected unless it is that
// separator. The text is split at the first point, so a second point fails the digit check; a
// fraction longer than the decimals, or any point with zero decimals, is invalid, and a lone point
// is Intermediate. With one decimal, "7.5" passes, "7.55" fails, and "11" fails as above the
// maximum of 10.
QValidator::State OptionalRatingBox::validate(QString &text, int &) const
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QValidator::Acceptable;
    const QChar dec = userLocale().decimal;
    t.replace(dec, u'.');
    if (t.contains(u',') && dec != u',')
        return QValidator::Invalid;
    t.replace(u',', u'.');
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (!allDigits(whole) || !allDigits(frac) || frac.size() > decimals() || (dot >= 0 && decimals() == 0))
        return QValidator::Invalid;
    if (whole.isEmpty() && frac.isEmpty())
        return QValidator::Intermediate;
    return t.toDouble() <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

// Both the locale's separator and a comma are read as the decimal point; empty or unparsable text
// gives -1.
double OptionalRatingBox::valueFromText(const QString &text) const
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    t.replace(userLocale().decimal, u'.');
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : -1;
}

QString OptionalRatingBox::textFromValue(double value) const
{
    if (value < 0)
        return QString();
    QString s = QString::number(value, 'f', decimals());
    const QChar dec = userLocale().decimal;
    if (dec != u'.')
        s.replace(u'.', dec);
    return s;
}

void OptionalRatingBox::fixup(QString &text) const
{
    if (text.trimmed().isEmpty())
        text.clear();
}

// The date edit starts disabled and is enabled only while checked and this widget is enabled;
// focus goes to the edit, and both toggling and date changes emit changed.
CheckedDateBox::CheckedDateBox(QWidget *parent)
    : QWidget(parent)
    , m_check(new QCheckBox(this))
    , m_edit(new QDateEdit(this))
{
    m_check->setObjectName(QStringLiteral("EDateCheck"));
    m_edit->setObjectName(QStringLiteral("EDateEdit"));
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(userLocale().shortDateFormat);
    m_edit->setEnabled(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_edit->setEnabled(on && isEnabled());
        emit changed();
    });
    connect(m_edit, &QDateEdit::dateChanged, this, [this] { emit changed(); });
}

bool CheckedDateBox::isChecked() const
{
    return m_check->isChecked();
}

// A real change of state also runs the toggled handler, which emits changed.
void CheckedDateBox::setChecked(bool checked)
{
    m_check->setChecked(checked);
    m_edit->setEnabled(checked);
}

QDate CheckedDateBox::date() const
{
    return m_edit->date();
}

void CheckedDateBox::setDate(const QDate &date)
{
    m_edit->setDate(date);
}

StarStrip::StarStrip(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// The click's x picks the cell under it and emits a count of half stars: the left half of cell k
// gives 2k+1, the right half 2k+2, so the left half of the third cell gives 5. Missing cells are
// skipped, and a click between cells emits nothing but is still accepted.
void StarStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    for (int k = 0; k < int(m_cells.size()); ++k) {
        const QLabel *cell = m_cells[size_t(k)];
        if (!cell || x < cell->geometry().left() || x > cell->geometry().right())
            continue;
        emit halfChosen(2 * k + (x < cell->geometry().center().x() ? 1 : 2));
        break;
    }
    event->accept();
}

// Right, Up and Plus step by +1; Left, Down and Minus by -1; Home, Delete and Backspace clear; End
// fills; any other key goes to the base class unaccepted.
void StarStrip::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Plus:
        emit stepped(+1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Minus:
        emit stepped(-1);
        break;
    case Qt::Key_Home:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        emit cleared();
        break;
    case Qt::Key_End:
        emit filled();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The style's focus frame is drawn over the whole widget only while it has focus.
void StarStrip::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace vgc
