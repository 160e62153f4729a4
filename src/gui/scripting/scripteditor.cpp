/*
 * Sets up a QScintilla editor for Pascal scripts and keeps its breakpoint and debugger markings in
 * step. A breakpoint is stored only as a LineBreakpoint line marker, so it moves with its line;
 * refreshGutter rebuilds the gutter symbols from those markers and the run state, and
 * refreshLineText repaints white text over each coloured line. Changes to breakpoints, the paused
 * line, the error line or the text end in one of these two refreshes, so the symbols and colours
 * are derived again rather than tracked. Caret helpers supply the word or one-line selection for
 * searching, and TrimmedLines gives the text as saved.
 */
#include "gui/scripting/scripteditor.h"

#include <Qsci/qscilexerpascal.h>

#include <QFontDatabase>
#include <QRegularExpression>

namespace vgc {

namespace {

// Gutter symbols (margin 0) and whole-line colours. Later markers paint over earlier ones, so
// the paused line wins over a breakpoint, which wins over the error line.
enum Marker : int {
    // The enum values double as bit positions in marker masks; the first four are gutter symbols,
    // the Line ones colour whole lines.
    MarkBreakpoint = 0,
    MarkBreakpointRun,
    MarkBreakpointPaused,
    MarkPaused,
    // The Line markers are in neither margin's mask, so they show as line backgrounds and not as
    // symbols.
    LineError,
    LineBreakpoint,
    LinePaused,
};
// White text on the coloured lines, drawn as an indicator over the line's characters.
constexpr int WhiteText = 8;
// Bits 0 to 3 set: a mask of 15, the four gutter symbols.
constexpr int GutterMask = (1 << MarkBreakpoint) | (1 << MarkBreakpointRun) | (1 << MarkBreakpointPaused) | (1 << MarkPaused);

// Letters and digits of any script count, plus the underscore.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

ScriptEditor::ScriptEditor(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("EScript"));
    // Courier New is preferred; when the font that resolves is not fixed pitch, the system's fixed
    // font replaces it.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set after the possible replacement, so either font is drawn at 10 points.
    font.setPointSize(10);
    auto *lexer = new QsciLexerPascal(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    setLexer(lexer);
    setUtf8(true);
    // New line ends are LF, the same ends TrimmedLines produces.
    setEolMode(EolUnix);
    setTabWidth(2);
    setIndentationsUseTabs(false);
    setAutoIndent(true);

    setMarginType(0, SymbolMargin);
    setMarginWidth(0, 16);
    setMarginSensitivity(0, true);
    // Margin 0 shows the four gutter symbols and margin 1 only line numbers; both are
    // click-sensitive so either emits marginClicked.
    setMarginMarkerMask(0, GutterMask);
    setMarginType(1, NumberMargin);
    setMarginLineNumbers(1, true);
    // The width is measured from a five-digit sample, enough for line numbers up to 99999.
    setMarginWidth(1, QStringLiteral("00000"));
    setMarginMarkerMask(1, 0);
    setMarginSensitivity(1, true);

    markerDefine(Circle, MarkBreakpoint);
    setMarkerBackgroundColor(QColor(0xd0, 0, 0), MarkBreakpoint);
    markerDefine(CircledPlus, MarkBreakpointRun);
    setMarkerBackgroundColor(QColor(0xd0, 0, 0), MarkBreakpointRun);
    setMarkerForegroundColor(Qt::white, MarkBreakpointRun);
    markerDefine(CircledMinus, MarkBreakpointPaused);
    setMarkerBackgroundColor(QColor(0, 0, 0x80), MarkBreakpointPaused);
    setMarkerForegroundColor(Qt::white, MarkBreakpointPaused);
    markerDefine(RightArrow, MarkPaused);
    setMarkerBackgroundColor(QColor(0, 0, 0x80), MarkPaused);
    markerDefine(Background, LineError);
    setMarkerBackgroundColor(QColor(0x80, 0, 0), LineError);
    markerDefine(Background, LineBreakpoint);
    setMarkerBackgroundColor(QColor(0xff, 0, 0), LineBreakpoint);
    markerDefine(Background, LinePaused);
    setMarkerBackgroundColor(QColor(0, 0, 0x80), LinePaused);
    indicatorDefine(TextColorIndicator, WhiteText);
    setIndicatorForegroundColor(Qt::white, WhiteText);
    // Edits change line lengths, so the white text is laid again over the whole marked lines.
    connect(this, &QsciScintilla::textChanged, this, [this] { refreshLineText(); });

    // Either margin: the click lands left of the text, on the line's breakpoint.
    connect(this, &QsciScintilla::marginClicked, this, [this](int, int line, Qt::KeyboardModifiers) { ToggleBreakpoint(line); });
    // Markers move with inserted or removed lines, so the gutter symbols are rebuilt from where
    // the breakpoints now are.
    connect(this, &QsciScintilla::linesChanged, this, [this] { refreshGutter(); });
    // Moving the caret off the error line clears the error colour; moving within that line keeps
    // it.
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int line, int) {
        if (m_error >= 0 && line != m_error)
            SetErrorLine(-1);
    });
}

QList<int> ScriptEditor::Breakpoints() const
{
    QList<int> lines;
    const int mask = 1 << LineBreakpoint;
    for (int line = markerFindNext(0, mask); line >= 0; line = markerFindNext(line + 1, mask))
        lines << line;
    return lines;
}

bool ScriptEditor::HasBreakpoint(int line) const
{
    return (markersAtLine(line) & (1 << LineBreakpoint)) != 0;
}

void ScriptEditor::ToggleBreakpoint(int line)
{
    // Lines outside the text are ignored without a signal.
    if (line < 0 || line >= lines())
        return;
    if (HasBreakpoint(line))
        markerDelete(line, LineBreakpoint);
    else
        markerAdd(line, LineBreakpoint);
    // The gutter symbol depends on the run state, so it is rebuilt rather than toggled here.
    refreshGutter();
    emit breakpointsChanged();
}

void ScriptEditor::ClearBreakpoints()
{
    markerDeleteAll(LineBreakpoint);
    refreshGutter();
    emit breakpointsChanged();
}

void ScriptEditor::SetRunView(bool running, int pausedLine)
{
    m_running = running;
    m_paused = pausedLine;
    // The old paused colour is removed first, so at most one line carries it.
    markerDeleteAll(LinePaused);
    if (pausedLine >= 0)
        markerAdd(pausedLine, LinePaused);
    refreshGutter();
}

void ScriptEditor::SetErrorLine(int line)
{
    m_error = line;
    // The error line has no gutter symbol, so only the line text is refreshed.
    markerDeleteAll(LineError);
    if (line >= 0)
        markerAdd(line, LineError);
    refreshLineText();
}

void ScriptEditor::refreshLineText()
{
    // With no lines there is nothing to clear or fill.
    const int last = lines() - 1;
    if (last < 0)
        return;
    // The white text is cleared across the whole document and then filled again over each line
    // that has any of the three line colours.
    clearIndicatorRange(0, 0, last, lineLength(last), WhiteText);
    const int mask = (1 << LineError) | (1 << LineBreakpoint) | (1 << LinePaused);
    for (int line = markerFindNext(0, mask); line >= 0; line = markerFindNext(line + 1, mask))
        fillIndicatorRange(line, 0, line, lineLength(line), WhiteText);
}

void ScriptEditor::refreshGutter()
{
    // All gutter symbols are removed and placed again from the LineBreakpoint markers.
    for (int m : {MarkBreakpoint, MarkBreakpointRun, MarkBreakpointPaused, MarkPaused})
        markerDeleteAll(m);
    const QList<int> bps = Breakpoints();
    for (int line : bps)
        markerAdd(line, line == m_paused ? MarkBreakpointPaused : m_running ? MarkBreakpointRun : MarkBreakpoint);
    // A paused line without a breakpoint gets the plain arrow.
    if (m_paused >= 0 && !bps.contains(m_paused))
        markerAdd(m_paused, MarkPaused);
    refreshLineText();
}

int ScriptEditor::caretLine() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

QString ScriptEditor::WordAtCaret() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    // `index` counts bytes of the line; the line's text is worked on in characters.
    const QByteArray bytes = text(line).toUtf8();
    // Decoding the first `index` bytes gives the caret's character position; for a line starting
    // with a two-byte letter and the caret after it, index 2 becomes position 1.
    const QString s = QString::fromUtf8(bytes.left(index));
    const QString t = text(line);
    qsizetype start = s.size(), end = s.size();
    // The word extends left and right from the caret over word characters; between two non-word
    // characters the result is empty.
    while (start > 0 && isWordChar(t[start - 1]))
        --start;
    while (end < t.size() && isWordChar(t[end]))
        ++end;
    return t.mid(start, end - start);
}

QString ScriptEditor::SearchPreset() const
{
    int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
    getSelection(&l1, &i1, &l2, &i2);
    // A selection spanning lines falls back to the word at the caret.
    if (hasSelectedText() && l1 == l2)
        return selectedText();
    return WordAtCaret();
}

bool ScriptEditor::FindNextText(const QString &text)
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    // Plain text, case-insensitive, not whole-word, forward from the caret and without wrapping,
    // so it returns false once no match follows.
    return findFirst(text, false, false, false, false, true, line, index, true);
}

QStringList ScriptEditor::TrimmedLines() const
{
    // Compiled once and shared by all calls; it strips spaces and tabs at each line's end.
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+$"));
    QString t = text();
    // CRLF becomes LF before splitting, so lines keep no carriage return from those pairs.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A text ending in a line end yields an empty last line.
    QStringList out = t.split(u'\n');
    for (QString &l : out)
        l.remove(trailing);
    return out;
}

} // namespace vgc
