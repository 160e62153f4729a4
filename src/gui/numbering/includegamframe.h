#pragma once

#include <QGroupBox>

#include <array>

class QRadioButton;

namespace vgc {

class GameList;

// The games-to-include choice: all, selected, checked or visible games (a GameState value).
class IncludegamFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit IncludegamFrame(QWidget *parent = nullptr);

    int State() const;
    void SetState(int state);
    // Adds the number of games in each state to the captions; called again after the window was
    // translated, it puts the count behind the translated words.
    void SetCatalog(const GameList *catalog);
    // The counts of the catalog given last, behind the current (perhaps just translated) words.
    void Recount() { SetCatalog(m_catalog); }

signals:
    void stateChanged(int state);

private:
    std::array<QRadioButton *, 4> m_buttons{};
    const GameList *m_catalog = nullptr;
};

} // namespace vgc
