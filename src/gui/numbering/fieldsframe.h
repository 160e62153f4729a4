#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QToolButton;

namespace vgc {

// Two lists of field display names: the fields available and the fields chosen, in order.
class FieldsFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FieldsFrame(QWidget *parent = nullptr);

    // Names that are not current display names are dropped; `excluded` fields never show.
    void SetSelectedNames(const QStringList &stored, const std::vector<int> &excluded = {});
    QStringList SelectedNames() const;
    void SetSelectedCaption(const QString &caption);

    QListWidget *Available() const { return m_available; }
    QListWidget *Selected() const { return m_selected; }

    void Add();
    void Remove();
    void AddAll();
    void RemoveAll();
    void MoveUp();
    void MoveDown();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void moveCurrent(QListWidget *from, QListWidget *to);
    static void keepHighlight(QListWidget *list, int row);

    QListWidget *m_available;
    QListWidget *m_selected;
    QLabel *m_selectedLabel;
};

} // namespace vgc
