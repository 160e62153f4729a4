#pragma once

#include "gui/dialogs/basedlg.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vgc {

class GameList;

// The catalog's file details and its owner properties.
class PropertiesWin : public BaseDlg
{
    Q_OBJECT
public:
    PropertiesWin(const QString &filePath, GameList *catalog, QWidget *parent = nullptr);

    // Saving writes the boxes into the catalog's properties.
    void accept() override;

protected:
    void LoadOptions() override;
    void SaveOptions() override;

private:
    void openLink(const QString &url);

    GameList *m_catalog;
    QLineEdit *m_fileName;
    QLineEdit *m_fileSize;
    QLineEdit *m_fileVersion;
    QComboBox *m_encoding;
    QLineEdit *m_owner;
    QLineEdit *m_mail;
    QLineEdit *m_site;
    QPlainTextEdit *m_description;
};

// Shows the window; true when the user saved.
bool Properties(const QString &filePath, GameList *catalog, QWidget *parent);

} // namespace vgc
