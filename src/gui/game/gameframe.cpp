/*
 * Builds and runs the game form, a grid of line edits, combo boxes, memos, number boxes, a date
 * box and a rating box. Each control is recorded with its field number in m_bindings, so LoadGame
 * and SaveGame walk one list to move values between a Game and the controls. watch connects every
 * bound control to FieldChange, which marks the form modified and emits fieldChanged unless
 * m_loadLock is raised; loads and other changes made by code raise the lock so they do not count
 * as edits. The star strip and the indicator lights follow the rating box and the borrower box,
 * and are refreshed after each load, save or edit. The pick-list combo boxes are filled by
 * FillPickLists, grow from typed text in AddTypedValues, and are copied back by
 * StoreUserAdditions.
 */
#include "gui/game/gameframe.h"

#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "gui/game/formwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vgc {

namespace {

// Pixel size of the star pixmaps; each grey star cell is fixed to this square so the lit pixmaps
// stacked over it line up.
constexpr int StarSize = 18;
constexpr int LedSize = 16;

// Renders a named icon from the current icon theme as a square pixmap; a name the theme lacks
// gives a null icon and so an empty pixmap.
QPixmap themePixmap(const char *name, int size)
{
    return QIcon::fromTheme(QLatin1String(name)).pixmap(size, size);
}

// Linear, case-insensitive scan over the items, so AddTypedValues does not add "cd" when "CD" is
// already listed.
bool containsText(const QComboBox *box, const QString &text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Inserts before the first item that compares greater, so the new text goes after any equal items;
// the box must already be in CompareText order. Example: with items A, C, inserting B stops at
// index 1.
void insertSorted(QComboBox *box, const QString &text)
{
    int i = 0;
    while (i < box->count() && CompareText(box->itemText(i), text) <= 0)
        ++i;
    box->insertItem(i, text);
}

// A narrow box shows the start of a long value, as the one-line boxes do, not its end.
void setEditTextAtStart(QComboBox *box, const QString &text)
{
    box->setEditText(text);
    // setEditText leaves the caret at the end, which would scroll a narrow box to the tail of the
    // text.
    if (QLineEdit *edit = box->lineEdit())
        edit->setCursorPosition(0);
}

// Built-in captions of the three custom fields, translated through tr where they are used;
// ApplyCustomFields restores them when a custom name is removed.
const char *const DefaultCustomCaptions[3] = {"Custom Field 1:", "Custom Field 2:", "Custom Field 3:"};

} // namespace

// buildControls must run first, because SetRatingTrunc, UpdateStarRating and SetLoanedLed all use
// m_rating, the star labels and m_borrower.
GameFrame::GameFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmGame"));
    buildControls();
    // Applies the rating-decimals preference from catalogOptions() before any game is loaded.
    SetRatingTrunc(catalogOptions().ratingTrunc);
    UpdateStarRating();
    SetLoanedLed();
}

GameFrame::~GameFrame() = default;

// The form owns the label; the buddy gives the caption's & mnemonic a control to focus.
QLabel *GameFrame::addLabel(const QString &name, const QString &caption, QWidget *buddy)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// Routes each control type's own change signal to FieldChange with that control. A control of any
// other type stays unwatched, so its edits never mark the form modified.
void GameFrame::watch(QWidget *control)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        connect(e, &QLineEdit::textChanged, this, [this, control] { FieldChange(control); });
    else if (auto *c = qobject_cast<QComboBox *>(control))
        connect(c, &QComboBox::editTextChanged, this, [this, control] { FieldChange(control); });
    else if (auto *m = qobject_cast<QPlainTextEdit *>(control))
        connect(m, &QPlainTextEdit::textChanged, this, [this, control] { FieldChange(control); });
    else if (auto *s = qobject_cast<QSpinBox *>(control))
        connect(s, &QSpinBox::valueChanged, this, [this, control] { FieldChange(control); });
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(control))
        connect(d, &QDoubleSpinBox::valueChanged, this, [this, control] { FieldChange(control); });
    else if (auto *b = qobject_cast<CheckedDateBox *>(control))
        connect(b, &CheckedDateBox::changed, this, [this, control] { FieldChange(control); });
}

// The order of the bindings is the order in which LoadGame and SaveGame visit the fields.
QLineEdit *GameFrame::lineEdit(const QString &name, int field)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    m_bindings.push_back({field, e});
    watch(e);
    return e;
}

// NoInsert keeps Enter from adding the typed text, so items come only from FillPickLists and
// AddTypedValues. The completer is removed until FillPickLists decides on one. A box whose field
// is in PickListFields becomes the pick box for that index; a later box for the same field would
// replace it.
QComboBox *GameFrame::comboBox(const QString &name, int field)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(16);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    c->setCompleter(nullptr);
    m_bindings.push_back({field, c});
    watch(c);
    for (int i = 0; i < PickListCount; ++i)
        if (PickListFields[i] == field)
            m_pickBoxes[size_t(i)] = c;
    return c;
}

// Tab moves focus out of the memo instead of inserting a tab character.
QPlainTextEdit *GameFrame::memo(const QString &name, int field)
{
    auto *m = new QPlainTextEdit(this);
    m->setObjectName(name);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setTabChangesFocus(true);
    m_bindings.push_back({field, m});
    watch(m);
    return m;
}

OptionalSpinBox *GameFrame::numberBox(const QString &name, int field)
{
    auto *s = new OptionalSpinBox(99999, this);
    s->setObjectName(name);
    m_bindings.push_back({field, s});
    watch(s);
    return s;
}

void GameFrame::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    // Top area: picture at the left, identity fields, description and website.
    auto *top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(4);
    // An empty host with its own layout for the picture panel; it spans rows 0 to 5 of column 0,
    // and layoutPicture sets its size.
    m_pictureDock = new QWidget(this);
    m_pictureDock->setObjectName(QStringLiteral("DockPictureDefault"));
    new QVBoxLayout(m_pictureDock);
    m_pictureDock->layout()->setContentsMargins(1, 1, 1, 1);
    top->addWidget(m_pictureDock, 0, 0, 6, 1, Qt::AlignTop);

    m_media = lineEdit(QStringLiteral("EMedia"), MediaLabel);
    m_media->setToolTip(tr("Media label, number or barcode"));
    m_original = lineEdit(QStringLiteral("EOriginalTitle"), OriginalTitle);
    m_original->setToolTip(tr("Original title"));
    m_translated = lineEdit(QStringLiteral("ETranslatedTitle"), TranslatedTitle);
    m_translated->setToolTip(tr("Translated title"));
    QComboBox *platform = comboBox(QStringLiteral("EPlatform"), Platform);
    platform->setToolTip(tr("Hardware platform"));
    QComboBox *mediaType = comboBox(QStringLiteral("EMediaType"), MediaType);
    mediaType->setToolTip(tr("Media type (e.g. CD, DVD, cartridge)"));
    m_date = new CheckedDateBox(this);
    m_date->setObjectName(QStringLiteral("EDate"));
    m_date->setToolTip(tr("Date when the game was added to the list"));
    m_date->checkBox()->setAccessibleName(tr("Date added is set"));
    m_date->dateEdit()->setAccessibleName(tr("Date added"));
    m_bindings.push_back({Date, m_date});
    watch(m_date);
    QPlainTextEdit *description = memo(QStringLiteral("EDescription"), Description);
    description->setToolTip(tr("Description"));
    m_url = lineEdit(QStringLiteral("EURL"), URL);
    m_url->setToolTip(tr("Website"));
    // Enter in the website field asks for the URL to be opened, the same request the menu's Open
    // URL sends.
    connect(m_url, &QLineEdit::returnPressed, this, &GameFrame::urlOpenRequested);
    m_urlButton = new QToolButton(this);
    m_urlButton->setObjectName(QStringLiteral("BtnURL"));
    m_urlButton->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    // A click on the button opens the menu at once, with no separate arrow.
    m_urlButton->setPopupMode(QToolButton::InstantPopup);
    m_urlButton->setAccessibleName(tr("Website actions"));
    auto *urlMenu = new QMenu(m_urlButton);
    QAction *open = urlMenu->addAction(tr("Open URL"));
    open->setObjectName(QStringLiteral("ActionURLOpen"));
    open->setStatusTip(tr("Open the URL or file specified in the field"));
    QAction *browse = urlMenu->addAction(tr("Browse..."));
    browse->setObjectName(QStringLiteral("ActionURLBrowse"));
    browse->setStatusTip(tr("Browse for a file name to put in the field"));
    connect(open, &QAction::triggered, this, &GameFrame::urlOpenRequested);
    connect(browse, &QAction::triggered, this, &GameFrame::urlBrowseRequested);
    m_urlButton->setMenu(urlMenu);

    top->addWidget(addLabel(QStringLiteral("LMedia"), tr("Media Label:"), m_media), 0, 1);
    top->addWidget(m_media, 0, 2);
    top->addWidget(addLabel(QStringLiteral("LDate"), tr("Date Added:"), m_date), 0, 3);
    top->addWidget(m_date, 0, 4);
    top->addWidget(addLabel(QStringLiteral("LOriginalTitle"), tr("&Original Title:"), m_original), 1, 1);
    top->addWidget(m_original, 1, 2, 1, 3);
    top->addWidget(addLabel(QStringLiteral("LTranslatedTitle"), tr("T&ranslated Title:"), m_translated), 2, 1);
    top->addWidget(m_translated, 2, 2, 1, 3);
    top->addWidget(addLabel(QStringLiteral("LPlatform"), tr("Platform:"), platform), 3, 1);
    top->addWidget(platform, 3, 2);
    top->addWidget(addLabel(QStringLiteral("LMediaType"), tr("Media Type:"), mediaType), 3, 3);
    top->addWidget(mediaType, 3, 4);
    auto *lDescription = addLabel(QStringLiteral("LDescription"), tr("Description:"), description);
    top->addWidget(lDescription, 4, 1, Qt::AlignTop);
    top->addWidget(description, 4, 2, 1, 3);
    auto *urlRow = new QHBoxLayout;
    urlRow->setSpacing(0);
    urlRow->addWidget(m_url, 1);
    urlRow->addWidget(m_urlButton);
    top->addWidget(addLabel(QStringLiteral("LURL"), tr("Website:"), m_url), 5, 1);
    top->addLayout(urlRow, 5, 2, 1, 3);
    top->setColumnStretch(2, 3);
    top->setColumnStretch(4, 2);
    top->setRowStretch(4, 1);
    // The identity area and the tab pages share the height in a 2 to 3 ratio.
    outer->addLayout(top, 2);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    outer->addWidget(m_pages, 3);

    // "Details " page.
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("TabDetails"));
    auto *dg = new QGridLayout(details);
    dg->setVerticalSpacing(4);
    QComboBox *series = comboBox(QStringLiteral("EGameSeries"), Series);
    QComboBox *category = comboBox(QStringLiteral("ECategory"), Category);
    QComboBox *classification = comboBox(QStringLiteral("EClassification"), Classification);
    QComboBox *languages = comboBox(QStringLiteral("ELanguages"), Languages);
    QLineEdit *developer = lineEdit(QStringLiteral("EDeveloper"), Developer);
    QLineEdit *publisher = lineEdit(QStringLiteral("EPublisher"), Publisher);
    OptionalSpinBox *year = numberBox(QStringLiteral("EYear"), Year);
    OptionalSpinBox *disks = numberBox(QStringLiteral("EDisks"), Disks);
    OptionalSpinBox *local = numberBox(QStringLiteral("ELocalPlayers"), LocalPlayers);
    OptionalSpinBox *network = numberBox(QStringLiteral("ENetworkPlayers"), NetworkPlayers);
    QPlainTextEdit *comments = memo(QStringLiteral("EComments"), Comments);
    const struct
    {
        const char *name;
        const char *caption;
        QWidget *control;
    } detailRows[] = {
        {"LGameSeries", QT_TR_NOOP("Game Series:"), series},
        {"LCategory", QT_TR_NOOP("Category:"), category},
        {"LClassification", QT_TR_NOOP("Classification:"), classification},
        {"LLanguages", QT_TR_NOOP("Languages:"), languages},
        {"LDeveloper", QT_TR_NOOP("Developer:"), developer},
        {"LPublisher", QT_TR_NOOP("Publisher:"), publisher},
        {"LYear", QT_TR_NOOP("Year:"), year},
        {"LDisks", QT_TR_NOOP("Disks/Media:"), disks},
        {"LLocalPlayers", QT_TR_NOOP("Max. local players:"), local},
        {"LNetworkPlayers", QT_TR_NOOP("Max. network players:"), network},
    };
    // The ten entries fill two label-and-control pairs per grid row: entry i goes to row i/2,
    // label column (i%2)*2. Example: i=5 (Publisher) gives row 2, label in column 2 and control in
    // column 3. Rows 0 to 4 are filled this way, so Comments takes row 5.
    int i = 0;
    for (const auto &r : detailRows) {
        const int row = i / 2;
        const int col = (i % 2) * 2;
        dg->addWidget(addLabel(QLatin1String(r.name), tr(r.caption), r.control), row, col);
        dg->addWidget(r.control, row, col + 1);
        ++i;
    }
    dg->addWidget(addLabel(QStringLiteral("LComments"), tr("Comments:"), comments), 5, 0, Qt::AlignTop);
    dg->addWidget(comments, 5, 1, 1, 3);
    dg->setRowStretch(5, 1);
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);

    // Stars and indicators.
    auto *indicators = new QHBoxLayout;
    // Each of the ten grid columns stacks a grey, a full and a half star in one cell;
    // UpdateStarRating shows at most one lit label per column over the grey.
    auto *stars = new StarStrip(details);
    stars->setObjectName(QStringLiteral("Stars"));
    stars->setToolTip(tr("Click a star to rate the game; click the rating again to clear it"));
    m_starStrip = stars;
    auto *sg = new QGridLayout(stars);
    sg->setContentsMargins(0, 0, 0, 0);
    sg->setHorizontalSpacing(1);
    const QPixmap grey = themePixmap("rating-unrated", StarSize);
    const QPixmap full = themePixmap("rating", StarSize);
    const QPixmap half = themePixmap("rating-half", StarSize);
    std::array<QLabel *, 10> cells{};
    for (int k = 0; k < 10; ++k) {
        auto *g = new QLabel(stars);
        cells[size_t(k)] = g;
        g->setObjectName(QStringLiteral("StarGrey%1").arg(k));
        g->setPixmap(grey);
        g->setFixedSize(StarSize, StarSize);
        m_stars[size_t(k)] = new QLabel(stars);
        m_stars[size_t(k)]->setObjectName(QStringLiteral("Star%1").arg(k));
        m_stars[size_t(k)]->setPixmap(full);
        m_halfStars[size_t(k)] = new QLabel(stars);
        m_halfStars[size_t(k)]->setObjectName(QStringLiteral("StarHalf%1").arg(k));
        m_halfStars[size_t(k)]->setPixmap(half);
        for (QLabel *l : {g, m_stars[size_t(k)], m_halfStars[size_t(k)]})
            sg->addWidget(l, 0, k);
    }
    stars->setCells(cells);
    // Halves become tenths by multiplying by 5, so 7 halves give 35, or 3.5 stars. Without
    // decimals this rounds up: (35+9)/10*10 = 40. Choosing the value already held clears the
    // rating to -1.
    connect(stars, &StarStrip::halfChosen, this, [this](int halves) {
        // Without decimals a half star rounds up to its whole star.
        qint32 tenths = halves * 5;
        if (m_rating->decimals() == 0)
            tenths = (tenths + 9) / 10 * 10;
        setRatingFromStars(tenths == m_rating->tenths() ? -1 : tenths);
    });
    // The step is one star (10 tenths) without decimals and half a star (5) with them. Going up
    // from empty starts at one step and is capped at 100. Going down from 0 or from empty gives
    // -1; for example, 10 goes to 0, then to -1.
    connect(stars, &StarStrip::stepped, this, [this](int direction) {
        const qint32 step = m_rating->decimals() == 0 ? 10 : 5;
        const qint32 now = m_rating->tenths();
        if (direction > 0)
            setRatingFromStars(now < 0 ? step : std::min(100, now + step));
        else
            setRatingFromStars(now <= 0 ? -1 : now - step);
    });
    // -1 is an empty rating and 100 is ten full stars.
    connect(stars, &StarStrip::cleared, this, [this] { setRatingFromStars(-1); });
    connect(stars, &StarStrip::filled, this, [this] { setRatingFromStars(100); });
    indicators->addWidget(stars);
    indicators->addStretch(1);
    const QPixmap ledGrey = themePixmap("draw-circle", LedSize);
    const QPixmap ledGreen = themePixmap("emblem-success", LedSize);
    // Builds one indicator: a grey and a green light stacked in one grid cell with the green
    // hidden, then a caption label. It returns the green label so SetLoanedLed can toggle it.
    auto addLed = [&](const QString &base, const QString &caption) {
        auto *cell = new QWidget(details);
        auto *cg = new QGridLayout(cell);
        cg->setContentsMargins(0, 0, 0, 0);
        auto *g = new QLabel(cell);
        g->setObjectName(base + QLatin1String("Grey"));
        g->setPixmap(ledGrey);
        auto *green = new QLabel(cell);
        green->setObjectName(base + QLatin1String("Green"));
        green->setPixmap(ledGreen);
        green->hide();
        cg->addWidget(g, 0, 0);
        cg->addWidget(green, 0, 0);
        indicators->addWidget(cell);
        auto *l = new QLabel(caption, details);
        // Drops the first three characters of the base, so "LedNews" names its caption "LNews".
        l->setObjectName(QLatin1String("L") + base.mid(3));
        indicators->addWidget(l);
        indicators->addSpacing(8);
        return green;
    };
    m_ledLoanedGreen = addLed(QStringLiteral("LedLoaned"), tr("Loaned"));
    m_ledNewsGreen = addLed(QStringLiteral("LedNews"), tr("News"));
    m_ledStatusGreen = addLed(QStringLiteral("LedStatus"), tr("Auto"));
    // The indicator row sits in row 6, below the comments memo, across all four columns.
    dg->addLayout(indicators, 6, 0, 1, 4);
    m_pages->addTab(details, tr("Details "));

    // "Rating && Reviews " page.
    auto *ratingPage = new QWidget;
    ratingPage->setObjectName(QStringLiteral("TabRating"));
    auto *rg = new QGridLayout(ratingPage);
    // The rating box is bound to Rating like the other controls, but LoadGame and SaveGame move
    // its value as tenths.
    m_rating = new OptionalRatingBox(ratingPage);
    m_rating->setObjectName(QStringLiteral("ERating"));
    m_rating->setMinimumWidth(70);
    m_bindings.push_back({Rating, m_rating});
    watch(m_rating);
    QPlainTextEdit *awards = memo(QStringLiteral("EAwards"), Awards);
    QPlainTextEdit *reviews = memo(QStringLiteral("EReviews"), Reviews);
    auto *ratingRow = new QHBoxLayout;
    ratingRow->addWidget(m_rating);
    auto *of10 = new QLabel(tr("of 10"), ratingPage);
    of10->setObjectName(QStringLiteral("LRatingOf"));
    ratingRow->addWidget(of10);
    ratingRow->addStretch(1);
    rg->addWidget(addLabel(QStringLiteral("LRating"), tr("Rating:"), m_rating), 0, 0);
    rg->addLayout(ratingRow, 0, 1);
    rg->addWidget(addLabel(QStringLiteral("LAwards"), tr("Awards:"), awards), 1, 0, Qt::AlignTop);
    rg->addWidget(awards, 1, 1);
    rg->addWidget(addLabel(QStringLiteral("LReviews"), tr("Reviews:"), reviews), 2, 0, Qt::AlignTop);
    rg->addWidget(reviews, 2, 1);
    rg->setRowStretch(1, 1);
    rg->setRowStretch(2, 2);
    m_pages->addTab(ratingPage, tr("Rating && Reviews "));

    // "Tips && Tricks " page.
    auto *tips = new QWidget;
    tips->setObjectName(QStringLiteral("TabTips"));
    auto *tg = new QGridLayout(tips);
    QPlainTextEdit *hints = memo(QStringLiteral("EHints"), Hints);
    QPlainTextEdit *cheats = memo(QStringLiteral("ECheats"), Cheats);
    // Kept with its label so ApplyCustomFields can hide the cheats memo.
    m_cheats = cheats;
    tg->addWidget(addLabel(QStringLiteral("LHints"), tr("Solutions:"), hints), 0, 0, Qt::AlignTop);
    tg->addWidget(hints, 0, 1);
    m_cheatsLabel = addLabel(QStringLiteral("LCheats"), tr("Cheats:"), cheats);
    tg->addWidget(m_cheatsLabel, 1, 0, Qt::AlignTop);
    tg->addWidget(cheats, 1, 1);
    m_pages->addTab(tips, tr("Tips && Tricks "));

    // "Additional Info " page.
    auto *extra = new QWidget;
    extra->setObjectName(QStringLiteral("TabAdditional"));
    auto *xg = new QGridLayout(extra);
    m_borrower = comboBox(QStringLiteral("EBorrower"), Borrower);
    QComboBox *custom1 = comboBox(QStringLiteral("ECustomize1"), CustomField1);
    QLineEdit *custom2 = lineEdit(QStringLiteral("ECustomize2"), CustomField2);
    QPlainTextEdit *custom3 = memo(QStringLiteral("ECustomize3"), CustomField3);
    // The order is combo box, line edit, memo; it matches DefaultCustomCaptions and the index
    // order of CustomFieldOptions.
    m_customControls = {custom1, custom2, custom3};
    xg->addWidget(addLabel(QStringLiteral("LBorrower"), tr("Borrower:"), m_borrower), 0, 0);
    xg->addWidget(m_borrower, 0, 1);
    for (int c = 0; c < 3; ++c) {
        m_customLabels[size_t(c)] = addLabel(QStringLiteral("LCustomize%1").arg(c + 1), tr(DefaultCustomCaptions[c]), m_customControls[size_t(c)]);
        // Only the memo's label is aligned to the top, as the other memo labels are.
        xg->addWidget(m_customLabels[size_t(c)], c + 1, 0, c == 2 ? Qt::AlignTop : Qt::Alignment());
        xg->addWidget(m_customControls[size_t(c)], c + 1, 1);
    }
    xg->setRowStretch(3, 1);
    xg->setColumnStretch(1, 1);
    m_pages->addTab(extra, tr("Additional Info "));
    // The "News" page exists in language files only; it is never shown.

    layoutPicture();
}

void GameFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture size depends on the form height, so it is recomputed on every resize.
    layoutPicture();
}

void GameFrame::layoutPicture()
{
    // Half of any height past 491 is added to a base of 100, and the width is three quarters of
    // that. Example: a height of 691 gives h=200 and w=150. The width is derived before clamping;
    // at a height of 291, h=0 and w=0, which clamp to 100 and 75.
    int h = (height() - 491) / 2 + 100;
    int w = h / 4 * 3;
    h = std::clamp(h, 100, 250);
    w = std::clamp(w, 75, 187);
    m_pictureDock->setFixedSize(w, h);
}

// Raises m_loadLock so the change signals that setText and the other setters send reach
// FieldChange and are ignored.
void GameFrame::LoadGame(const Game &game)
{
    ++m_loadLock;
    for (const Binding &b : m_bindings) {
        const int f = b.field;
        if (auto *e = qobject_cast<QLineEdit *>(b.control)) {
            e->setText(game.text(f));
            e->setCursorPosition(0);
        } else if (auto *c = qobject_cast<QComboBox *>(b.control)) {
            setEditTextAtStart(c, game.text(f));
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(b.control)) {
            m->setPlainText(MemoText(game.text(f)));
        } else if (auto *s = qobject_cast<OptionalSpinBox *>(b.control)) {
            const qint32 v = game.intValue(f);
            // A negative stored value means empty and is shown as -1; values above the box's
            // maximum are clamped to it.
            s->setValue(v < 0 ? -1 : std::min(v, s->maximum()));
        } else if (b.control == m_rating) {
            m_rating->setTenths(game.intValue(Rating));
        } else if (b.control == m_date) {
            const qint32 days = game.intValue(Date);
            // With no stored date, today's date is shown but left unchecked, so SaveGame writes 0
            // back unless the user ticks the box.
            m_date->setDate(days > 0 ? DateFromDays(days) : QDate::currentDate());
            m_date->setChecked(days > 0);
        }
    }
    UpdateStarRating();
    SetLoanedLed();
    // Keeps the lock from going below zero; the load also leaves the form unmodified.
    m_loadLock = std::max(0, m_loadLock - 1);
    m_formModified = false;
}

void GameFrame::SaveGame(Game &game, bool force)
{
    // A forced save writes even an unedited form. It leaves m_formModified as it was, so a later
    // unforced save still sees pending edits.
    if (m_formModified || force) {
        for (const Binding &b : m_bindings) {
            const int f = b.field;
            if (auto *e = qobject_cast<QLineEdit *>(b.control))
                game.setText(f, e->text());
            else if (auto *c = qobject_cast<QComboBox *>(b.control))
                game.setText(f, c->currentText());
            else if (auto *m = qobject_cast<QPlainTextEdit *>(b.control))
                game.setText(f, StoredText(m->toPlainText()));
            else if (auto *s = qobject_cast<OptionalSpinBox *>(b.control))
                game.setIntValue(f, s->isEmpty() ? -1 : s->value());
            else if (b.control == m_rating)
                game.setIntValue(Rating, m_rating->tenths());
            else if (b.control == m_date)
                game.setIntValue(Date, m_date->isChecked() ? DaysFromDate(m_date->date()) : 0);
        }
    }
    UpdateStarRating();
    SetLoanedLed();
    if (!force)
        m_formModified = false;
}

// Ignored while m_loadLock is above zero, so loads, refills and other changes made by code never
// mark the form modified.
void GameFrame::FieldChange(QWidget *control)
{
    if (m_loadLock > 0)
        return;
    m_formModified = true;
    emit fieldChanged(control);
    UpdateStarRating();
    SetLoanedLed();
}

// -1 clears the rating; other values are tenths, where 100 is ten stars.
void GameFrame::setRatingFromStars(qint32 tenths)
{
    // Through the rating box, so the change is an edit like any typed one.
    m_rating->setTenths(tenths);
    UpdateStarRating();
}

void GameFrame::UpdateStarRating()
{
    // v is the rating in stars. Star k shows full when v >= k+1 and half when k+0.5 <= v < k+1.
    // Example: v=3.7 lights columns 0 to 2 full and column 3 half. An empty box gives -1, so every
    // star stays grey.
    const double v = m_rating->isEmpty() ? -1 : m_rating->value();
    for (int k = 0; k < 10; ++k) {
        m_stars[size_t(k)]->setVisible(m_indicatorsShown && v >= k + 1);
        m_halfStars[size_t(k)]->setVisible(m_indicatorsShown && v >= k + 0.5 && v < k + 1);
    }
    // A screen reader says the value the stars show.
    if (m_starStrip)
        m_starStrip->setAccessibleName(v < 0 ? tr("Rating: none") : tr("Rating: %1 of 10").arg(QLocale().toString(v, 'g', 3)));
}

void GameFrame::SetLoanedLed()
{
    // Only the Loaned light follows data: it is lit when the borrower box has any text. The News
    // and Status lights are always hidden.
    m_ledLoanedGreen->setVisible(m_indicatorsShown && !m_borrower->currentText().isEmpty());
    m_ledNewsGreen->hide();
    m_ledStatusGreen->hide();
}

void GameFrame::SetGameControlsEnabled(bool enabled)
{
    for (const Binding &b : m_bindings)
        b.control->setEnabled(enabled);
    m_urlButton->setEnabled(enabled);
    m_starStrip->setEnabled(enabled);
    // While disabled, the stars and lights stay grey whatever the values are.
    m_indicatorsShown = enabled;
    UpdateStarRating();
    SetLoanedLed();
}

void GameFrame::TickDate()
{
    // Ticks the box under the lock so no fieldChanged is sent, then sets the modified flag
    // directly.
    ++m_loadLock;
    m_date->setChecked(true);
    --m_loadLock;
    m_formModified = true;
}

void GameFrame::FillPickLists(const GameList *catalog, ConstPickLists lists)
{
    ++m_loadLock;
    // Each box keeps its typed text across the refill, because clear() would otherwise empty it.
    // The lock suppresses the change signals that clearing and refilling send.
    for (int i = 0; i < PickListCount; ++i) {
        QComboBox *box = m_pickBoxes[size_t(i)];
        const PickList &o = lists[size_t(i)];
        const QString text = box->currentText();
        QStringList items;
        if (o.UseCatalogValues)
            items = catalog ? catalog->CollectValues(PickListFields[i]) : QStringList();
        else
            items = o.Items;
        if (o.Sorted)
            std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) { return CompareText(a, b) < 0; });
        m_pickSorted[size_t(i)] = o.Sorted;
        box->clear();
        box->addItems(items);
        setEditTextAtStart(box, text);
        // Typed text is completed from the list when the list asks for it. The completer reads
        // the box's own items, so additions reach it.
        if (QCompleter *old = box->completer())
            old->deleteLater();
        QCompleter *completer = nullptr;
        if (o.AutoComplete) {
            completer = new QCompleter(box->model(), box);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::InlineCompletion);
        }
        box->setCompleter(completer);
    }
    --m_loadLock;
}

void GameFrame::StoreUserAdditions(PickLists lists) const
{
    for (int i = 0; i < PickListCount; ++i) {
        PickList &o = lists[size_t(i)];
        const QComboBox *box = m_pickBoxes[size_t(i)];
        // Catalog-value lists, lists without AutoAdd and empty boxes are skipped, so an empty box
        // never wipes the stored items. Otherwise the record's items are replaced by the whole box
        // list in box order.
        if (o.UseCatalogValues || !o.AutoAdd || box->count() == 0)
            continue;
        o.Items.clear();
        for (int k = 0; k < box->count(); ++k)
            o.Items << box->itemText(k);
    }
}

void GameFrame::AddTypedValues(ConstPickLists lists)
{
    ++m_loadLock;
    for (int i = 0; i < PickListCount; ++i) {
        const PickList &o = lists[size_t(i)];
        QComboBox *box = m_pickBoxes[size_t(i)];
        // Catalog-value lists also take typed text here, so a value is pickable before the catalog
        // is read again.
        if (!o.AutoAdd && !o.UseCatalogValues)
            continue;
        const QString text = box->currentText();
        // Empty text and text already listed under any letter case are not added.
        if (text.isEmpty() || containsText(box, text))
            continue;
        const int caret = box->lineEdit() ? box->lineEdit()->cursorPosition() : 0;
        if (m_pickSorted[size_t(i)])
            insertSorted(box, text);
        else
            box->addItem(text);
        // Adding an item can move the edit text and the caret, so both are restored; a caret at 3
        // in "Puzzle" stays at 3.
        box->setEditText(text);
        if (box->lineEdit())
            box->lineEdit()->setCursorPosition(caret);
    }
    --m_loadLock;
}

CustomFieldOptions CustomFieldsOf(const Settings &settings)
{
    const auto &d = settings.Options.Display;
    CustomFieldOptions custom;
    custom.names = {d.Customize1Name, d.Customize2Name, d.Customize3Name};
    custom.visible = {d.Customize1Visible, d.Customize2Visible, d.Customize3Visible};
    // The fourth display flag is stored as hideCheats; when it is true, ApplyCustomFields hides
    // the cheats memo and its label.
    custom.hideCheats = d.Customize4Visible;
    return custom;
}

void GameFrame::ApplyCustomFields(const CustomFieldOptions &options)
{
    for (int c = 0; c < 3; ++c) {
        const bool shown = options.visible[size_t(c)];
        m_customLabels[size_t(c)]->setVisible(shown);
        m_customControls[size_t(c)]->setVisible(shown);
    }
    m_cheats->setVisible(!options.hideCheats);
    m_cheatsLabel->setVisible(!options.hideCheats);

    // An empty name leaves the caption the language gave; only a name the user just removed
    // goes back to the built-in caption.
    QStringList names = FieldNames();
    for (int c = 0; c < 3; ++c) {
        const QString &name = options.names[size_t(c)];
        if (!name.isEmpty()) {
            m_customLabels[size_t(c)]->setText(name + u':');
            names[CustomField1 + c] = name;
        } else if (!m_customApplied[size_t(c)].isEmpty()) {
            m_customLabels[size_t(c)]->setText(tr(DefaultCustomCaptions[c]));
            names[CustomField1 + c] = DefaultDisplayName(CustomField1 + c);
        }
        m_customApplied[size_t(c)] = name;
    }
    SetFieldNames(names);
}

void GameFrame::SetRatingTrunc(bool trunc)
{
    // Under the lock, so the box adjusting its value for the new mode is not counted as an edit.
    ++m_loadLock;
    m_rating->setWholeNumbers(trunc);
    --m_loadLock;
    UpdateStarRating();
}

QString GameFrame::OriginalTitleText() const
{
    return m_original->text();
}

QString GameFrame::TranslatedTitleText() const
{
    return m_translated->text();
}

QString GameFrame::MediaLabelText() const
{
    return m_media->text();
}

QString GameFrame::BorrowerText() const
{
    // The current text of an editable combo box, which is the typed text even when it is not in
    // the list.
    return m_borrower->currentText();
}

QString GameFrame::UrlText() const
{
    return m_url->text();
}

void GameFrame::SetUrlText(const QString &url)
{
    // setText sends textChanged when the text differs, so through watch this marks the form
    // modified unless the lock is held.
    m_url->setText(url);
}

} // namespace vgc
