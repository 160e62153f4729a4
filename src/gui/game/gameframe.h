#pragma once

#include "settings/settings.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace vgc {

class CheckedDateBox;
class Game;
class GameList;
class OptionalRatingBox;
class OptionalSpinBox;
class StarStrip;

// The eight list records of the preferences, in the order of PickListFields.
using PickLists = std::span<PickList, PickListCount>;
using ConstPickLists = std::span<const PickList, PickListCount>;

struct CustomFieldOptions
{
    std::array<QString, 3> names;
    std::array<bool, 3> visible{true, true, true};
    bool hideCheats = false;
};
// The custom field names and visibility the preferences ask for.
CustomFieldOptions CustomFieldsOf(const Settings &settings);

// The game form: every stored field of one game, edited in place until committed.
class GameFrame : public QWidget
{
    Q_OBJECT
public:
    explicit GameFrame(QWidget *parent = nullptr);
    ~GameFrame() override;

    void LoadGame(const Game &game);
    // Writes the controls into `game` when modified or forced; without force the form is then
    // no longer modified.
    void SaveGame(Game &game, bool force);
    void FieldChange(QWidget *control);
    void UpdateStarRating();
    void SetLoanedLed();

    bool FormModified() const { return m_formModified; }
    void SetFormModified(bool modified) { m_formModified = modified; }
    int LoadLock() const { return m_loadLock; }

    // Enables or disables every control; disabled also hides the lit stars and indicators.
    void SetGameControlsEnabled(bool enabled);
    // After adding a game: ticks the date box and marks the form modified, so that the next
    // commit stores the shown date.
    void TickDate();

    // Value lists.
    QComboBox *PickListBox(int index) const { return m_pickBoxes[size_t(index)]; }
    void FillPickLists(const GameList *catalog, ConstPickLists lists);
    // Copies the box lists back into records that keep user additions.
    void StoreUserAdditions(PickLists lists) const;
    // Adds each box's typed text to its list when the record asks for it.
    void AddTypedValues(ConstPickLists lists);

    void ApplyCustomFields(const CustomFieldOptions &options);
    // Ratings with or without decimals; reloads nothing, keeps the box's value.
    void SetRatingTrunc(bool trunc);

    // Stored-field texts as the form currently shows them, for the row caption.
    QString OriginalTitleText() const;
    QString TranslatedTitleText() const;
    QString MediaLabelText() const;
    QString BorrowerText() const;
    QString UrlText() const;
    void SetUrlText(const QString &url);

    // The empty top-left cell where the picture panel docks.
    QWidget *PictureDock() const { return m_pictureDock; }

signals:
    // The change callback: runs after every edit with the edited control.
    void fieldChanged(QWidget *control);
    void urlOpenRequested();
    void urlBrowseRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Binding
    {
        int field;
        QWidget *control;
    };

    void buildControls();
    QLabel *addLabel(const QString &name, const QString &caption, QWidget *buddy);
    QLineEdit *lineEdit(const QString &name, int field);
    QComboBox *comboBox(const QString &name, int field);
    QPlainTextEdit *memo(const QString &name, int field);
    OptionalSpinBox *numberBox(const QString &name, int field);
    void watch(QWidget *control);
    void layoutPicture();
    void setRatingFromStars(qint32 tenths);

    std::vector<Binding> m_bindings;
    std::array<QComboBox *, PickListCount> m_pickBoxes{};
    std::array<bool, PickListCount> m_pickSorted{};
    QLineEdit *m_media = nullptr;
    QLineEdit *m_original = nullptr;
    QLineEdit *m_translated = nullptr;
    QLineEdit *m_url = nullptr;
    QToolButton *m_urlButton = nullptr;
    CheckedDateBox *m_date = nullptr;
    OptionalRatingBox *m_rating = nullptr;
    QComboBox *m_borrower = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_pictureDock = nullptr;
    StarStrip *m_starStrip = nullptr;
    std::array<QLabel *, 10> m_stars{};
    std::array<QLabel *, 10> m_halfStars{};
    QLabel *m_ledLoanedGreen = nullptr;
    QLabel *m_ledNewsGreen = nullptr;
    QLabel *m_ledStatusGreen = nullptr;
    std::array<QWidget *, 3> m_customControls{};
    std::array<QLabel *, 3> m_customLabels{};
    std::array<QString, 3> m_customApplied; // the custom names shown now
    QWidget *m_cheats = nullptr;
    QLabel *m_cheatsLabel = nullptr;

    bool m_formModified = false;
    int m_loadLock = 0;
    bool m_indicatorsShown = true;
};

} // namespace vgc
