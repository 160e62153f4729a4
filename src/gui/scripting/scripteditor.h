#pragma once

#include <Qsci/qsciscintilla.h>

#include <QList>

namespace vgc {

// The script editor: Pascal colouring, line numbers, breakpoints in the gutter and the coloured
// lines of the debugger. Breakpoints are markers, so they move with the lines they sit on.
class ScriptEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit ScriptEditor(QWidget *parent = nullptr);

    // Lines from 0.
    QList<int> Breakpoints() const;
    bool HasBreakpoint(int line) const;
    void ToggleBreakpoint(int line);
    void ClearBreakpoints();

    // The debugger's view: whether a run is active and the line paused at (-1 none).
    void SetRunView(bool running, int pausedLine);
    int pausedLine() const { return m_paused; }
    void SetErrorLine(int line); // -1 clears
    int errorLine() const { return m_error; }

    int caretLine() const;
    QString WordAtCaret() const;
    // The selection when it lies on one line, else the word at the caret.
    QString SearchPreset() const;
    // Forward from the caret, without regard to case; selects the match.
    bool FindNextText(const QString &text);

    // Lines of the text with LF ends and without trailing blanks (what a save writes).
    QStringList TrimmedLines() const;

signals:
    void breakpointsChanged();

private:
    void refreshGutter();
    void refreshLineText();

    bool m_running = false;
    int m_paused = -1;
    int m_error = -1;
};

} // namespace vgc
