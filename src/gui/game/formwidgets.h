#pragma once

#include <QDate>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QWidget>

#include <array>

class QCheckBox;
class QDateEdit;
class QLabel;

namespace vgc {

// Multi-line boxes show LF; the catalog keeps CR LF so that files encode every break.
QString MemoText(const QString &stored);
QString StoredText(const QString &shown);

// A whole-number box that may be empty: -1 is shown as empty text and empty text reads as -1.
class OptionalSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit OptionalSpinBox(int maximum, QWidget *parent = nullptr);
    bool isEmpty() const { return value() < 0; }
    void clear() override { setValue(-1); }

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString &text) const override;
};

// The rating box: 0..10 with one decimal (none while ratings are truncated), may be empty.
class OptionalRatingBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit OptionalRatingBox(QWidget *parent = nullptr);
    bool isEmpty() const { return value() < 0; }
    void clear() override { setValue(-1); }
    // Tenths as the game stores them; -1 for an empty box.
    qint32 tenths() const;
    void setTenths(qint32 tenths);
    void setWholeNumbers(bool whole);

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString &text) const override;
};

// A date box with a check box in front: unticked means "no date".
class CheckedDateBox : public QWidget
{
    Q_OBJECT
public:
    explicit CheckedDateBox(QWidget *parent = nullptr);
    bool isChecked() const;
    void setChecked(bool checked);
    QDate date() const;
    void setDate(const QDate &date);
    QCheckBox *checkBox() const { return m_check; }
    QDateEdit *dateEdit() const { return m_edit; }

signals:
    void changed();

private:
    QCheckBox *m_check;
    QDateEdit *m_edit;
};

// The row of ten rating stars, to be clicked or keyed: each star has two halves, so a click
// names a rating in halves (1 to 20); the keys step, clear or fill it.
class StarStrip : public QWidget
{
    Q_OBJECT
public:
    explicit StarStrip(QWidget *parent = nullptr);
    // The cells of the ten stars, left to right, that clicks are measured against.
    void setCells(const std::array<QLabel *, 10> &cells) { m_cells = cells; }

signals:
    void halfChosen(int halves);
    void stepped(int direction); // +1 or -1
    void cleared();
    void filled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QLabel *, 10> m_cells{};
};

} // namespace vgc
