#pragma once

#include "gui/dialogs/basedlg.h"

class QLabel;
class QTimer;

namespace vgc {

class MessageList;

// One line of the versions list: a component and its version, or empty when it cannot be read.
struct ComponentVersion
{
    QString name;
    QString version;
    QString date; // build or file date, may be empty
    QString licence; // SPDX name of the licence it comes under
};
// The program, velmaris-cli beside it, and the libraries the program uses.
QList<ComponentVersion> ComponentVersions();

// The credits text, scrolling slowly upwards: white bold lines on black.
class CreditsScroller : public QWidget
{
    Q_OBJECT
public:
    explicit CreditsScroller(QWidget *parent = nullptr);
    void setLines(const QStringList &lines);
    QStringList lines() const { return m_lines; }
    bool running() const;
    void stop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
    QTimer *m_timer;
    int m_offset = 0;
};

// "About this program": title, version, credits and contact links.
class AboutWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit AboutWin(QWidget *parent = nullptr);
    ~AboutWin() override;

    // The lines "&Versions..." shows.
    QString VersionsText() const;
    void ShowVersions();
    // The lines the credits scroll, in the window's language.
    QStringList CreditLines() const;

protected:
    void TranslateWindow() override;

private:
    MessageList *m_messages;
    CreditsScroller *m_scroll;
};

} // namespace vgc
