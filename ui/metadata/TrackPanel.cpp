// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/TrackPanel.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/metadata/ArtistsListView.h"
#include "ui/metadata/AspectFillImageView.h"
#include "ui/metadata/PanelLook.h"
#include "ui/metadata/PanelParts.h"
#include "ui/metadata/RatingLevelControl.h"
#include "ui/metadata/SaveProgressOverlay.h"
#include "ui/metadata/SuggestionField.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <iterator>
#include <string_view>

namespace Corvelane::Ui {

using Controller::ArtistIdCard;
using Controller::TrackMetadataPresenter;
using Controller::TrackPanelContents;
using Controller::TrackPanelField;
using Controller::Editor::SuggestionItem;

// Named rather than anonymous: the control table's type is named by TrackPanel's members.
namespace TrackPanelParts {

// Shows a track selection's metadata and edits it, driven by one table: each row names a control's
// page, the member of TrackPanelContents that fills it and the function that hands a commit to the
// presenter. Values come in through fill(), which keeps them in m_shown; texts go out through
// m_commit(), which compares them with m_shown so that an untouched field changes nothing.
// m_fields, m_labels and m_values run parallel to the table, null where a row has no such widget.
// The presenter is held weakly and locked for each use, and a text committed while it is busy is
// dropped.
enum Page : int { generalPage = 0, extendedPage = 1, filePage = 2 };
// A field lives in m_fields and a value in m_values; the rating and the artists have a member of
// their own and leave both slots null.
enum class ControlKind { field, value, rating, artists };
// Suggestion kinds of the library's completions.
constexpr int kNoSuggestions = -1;

// A committed field's text and the suggestion picked for it, if any.
struct Committed {
    std::string text;
    // Refers to the field's own optional, so a Committed is good only for the length of one
    // m_commit() call.
    const std::optional<SuggestionItem>& picked;
};

// A picked suggestion brings its id and its sort name (string2). A typed name has neither: "Ann
// Lee" typed gives a card with "Ann Lee" as both name and sort name and the id left at its
// default.
ArtistIdCard cardOf(const Committed& c)
{
    ArtistIdCard card;
    if (c.picked) {
        card.id = c.picked->id;
        card.name = c.picked->name;
        card.sortName = c.picked->string2;
    } else {
        card.name = c.text;
        card.sortName = c.text;
    }
    return card;
}

// A plain text value: an empty text clears it, any other is stored exactly.
template <std::optional<std::string> Data::Track::*member>
bool commitText(TrackMetadataPresenter& editor, const Committed& c)
{
    // The member is a template argument, so each instance is a plain function that fits
    // Control::commit. Returning true lets m_commit() record the text as the shown value.
    editor.editTrack([&](Data::Track& t) { t.*member = c.text.empty() ? std::nullopt : std::optional(c.text); });
    return true;
}

// A number: empty clears it, digits set it, anything else is refused and the field shows the
// stored value again.
template <std::optional<std::int32_t> Data::Track::*member>
bool commitNumber(TrackMetadataPresenter& editor, const Committed& c)
{
    // The result has two layers: no result at all means the text is refused, while a result
    // without a number inside clears the member. The false returned for a refusal is what makes
    // m_commit() put the old text back.
    const auto parsed = Controller::parseTrackNumberField(c.text);
    if (!parsed) return false;
    editor.editTrack([&](Data::Track& t) { t.*member = *parsed; });
    return true;
}

// An emptied title is stored as an empty text; it is not turned into nullopt as commitText() does.
bool commitTitle(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.editTrack([&](Data::Track& t) { t.title = c.text; });
    return true;
}

bool commitSortTitle(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.editTrack([&](Data::Track& t) { t.setSortTitle(c.text); });
    return true;
}

// People go to the presenter as cards rather than through editTrack(). An emptied field still
// commits: its card then has an empty name.
bool commitComposer(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.setComposer(cardOf(c));
    return true;
}

bool commitSoloist(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.setSoloist(cardOf(c));
    return true;
}

bool commitConductor(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.setConductor(cardOf(c));
    return true;
}

bool commitEnsemble(TrackMetadataPresenter& editor, const Committed& c)
{
    editor.setEnsemble(cardOf(c));
    return true;
}

bool commitAlbum(TrackMetadataPresenter& editor, const Committed& c)
{
    // Only a pick carries an album's id. A title typed in full goes as id 0 with false, even when
    // it is spelled like an album of the library.
    if (c.picked)
        editor.setAlbum(c.picked->id, true, c.picked->name);
    else
        editor.setAlbum(0, false, c.text);
    return true;
}

// One control of the panel: where it sits, its label, what the editor fills it from, what
// the library suggests while the user types and what a commit hands to the editor.
struct Control {
    // The widget's object name, and its label's with "Title" added. m_buildPages(), m_logPlaces()
    // and reloadTheme() also look for some rows by this text, so a renamed row must be renamed
    // there too.
    const char* name;
    const char* labelKey;
    // A Page value, used unchecked as the index of the page's grid and of its holder in m_pages.
    int page;
    ControlKind kind;
    // Null for the artists, which fill() sets apart from the loop. A row with a commit function
    // must have it, since m_commit() reads m_shown through it.
    TrackPanelField TrackPanelContents::*field;
    // Passed on to the suggestions link as it is, or kNoSuggestions for a field that completes
    // nothing.
    int suggestionKind;
    // False when the text is refused. Null for the rows that don't commit through m_commit(): the
    // read-only values, the rating and the artists.
    bool (*commit)(TrackMetadataPresenter& editor, const Committed& committed);
};

using C = TrackPanelContents;
using Kind = ControlKind;

// The panel's controls, page by page, in the order they are laid out and filled.
const Control kTrackPanelControls[] = {
    {"generalTitle", "MetadataTrackGeneralTitle", generalPage, Kind::field, &C::title, kNoSuggestions, commitTitle},
    {"generalSortTitle", "MetadataTrackGeneralSortTitle", generalPage, Kind::field, &C::sortTitle, kNoSuggestions,
     commitSortTitle},
    {"generalGrouping", "MetadataTrackGeneralGrouping", generalPage, Kind::field, &C::grouping, 0,
     commitText<&Data::Track::grouping>},
    {"generalArtists", "MetadataAlbumAlbumArtists", generalPage, Kind::artists, nullptr, 8, nullptr},
    {"generalComposer", "MetadataTrackGeneralComposer", generalPage, Kind::field, &C::composer, 5, commitComposer},
    {"generalGenre", "MetadataTrackGeneralGenre", generalPage, Kind::field, &C::genre, 1,
     commitText<&Data::Track::genre>},
    {"generalTrackNumber", "MetadataTrackGeneralTrackNumber", generalPage, Kind::field, &C::trackNumber,
     kNoSuggestions, commitNumber<&Data::Track::trackNumber>},
    {"generalTrackCount", "MetadataTrackGeneralTrackCount", generalPage, Kind::field, &C::trackCount, kNoSuggestions,
     commitNumber<&Data::Track::trackCount>},
    {"generalDiscNumber", "MetadataTrackGeneralDiscNumber", generalPage, Kind::field, &C::discNumber, kNoSuggestions,
     commitNumber<&Data::Track::discNumber>},
    {"generalDiscCount", "MetadataTrackGeneralDiscCount", generalPage, Kind::field, &C::discCount, kNoSuggestions,
     commitNumber<&Data::Track::discCount>},
    {"generalYear", "MetadataTrackGeneralYear", generalPage, Kind::field, &C::year, kNoSuggestions,
     commitNumber<&Data::Track::year>},
    {"generalBpm", "MetadataTrackGeneralBpm", generalPage, Kind::field, &C::bpm, kNoSuggestions,
     commitNumber<&Data::Track::bpm>},
    {"generalRating", "MetadataTrackGeneralRating", generalPage, Kind::rating, &C::rating, kNoSuggestions, nullptr},
    {"albumTitle", "MetadataTrackAlbum", generalPage, Kind::field, &C::albumTitle, 10, commitAlbum},
    {"commentComment", "MetadataTrackComments", generalPage, Kind::field, &C::comment, kNoSuggestions,
     commitText<&Data::Track::comment>},
    {"extendedSoloist", "MetadataTrackExtendedSoloist", extendedPage, Kind::field, &C::soloist, 8, commitSoloist},
    {"extendedConductor", "MetadataTrackExtendedConductor", extendedPage, Kind::field, &C::conductor, 8,
     commitConductor},
    {"extendedEnsemble", "MetadataTrackExtendedEnsemble", extendedPage, Kind::field, &C::ensemble, 9, commitEnsemble},
    {"extendedInstrument", "MetadataTrackExtendedInstrument", extendedPage, Kind::field, &C::instrument, 2,
     commitText<&Data::Track::instrument>},
    {"extendedStyle", "MetadataTrackExtendedStyle", extendedPage, Kind::field, &C::style, 3,
     commitText<&Data::Track::style>},
    {"extendedPeriod", "MetadataTrackExtendedPeriod", extendedPage, Kind::field, &C::period, 4,
     commitText<&Data::Track::period>},
    {"fileFilename", "MetadataTrackFileName", filePage, Kind::value, &C::fileName, kNoSuggestions, nullptr},
    {"fileLocation", "MetadataTrackFileLocation", filePage, Kind::value, &C::fileLocation, kNoSuggestions, nullptr},
    {"fileFileType", "MetadataTrackFileType", filePage, Kind::value, &C::fileType, kNoSuggestions, nullptr},
    {"fileDuration", "MetadataTrackFileDuration", filePage, Kind::value, &C::duration, kNoSuggestions, nullptr},
    {"fileBitrate", "MetadataTrackFileBitrate", filePage, Kind::value, &C::bitrate, kNoSuggestions, nullptr},
    {"fileReplayGain", "MetadataTrackFileReplayGain", filePage, Kind::value, &C::replayGain, kNoSuggestions, nullptr},
    {"filePeak", "MetadataTrackFilePeak", filePage, Kind::value, &C::peak, kNoSuggestions, nullptr},
    {"fileDynamicRange", "MetadataTrackFileDynRange", filePage, Kind::value, &C::dynamicRange, kNoSuggestions,
     nullptr},
    {"fileDR", "MetadataTrackFileDR", filePage, Kind::value, &C::dr, kNoSuggestions, nullptr},
};

// Also the length of m_fields, m_labels and m_values, so a row added to the table gets its slots
// by itself.
constexpr std::size_t kControlCount = std::size(kTrackPanelControls);

// Plain values reach the editor as they are typed, so that Save shows with the first change;
// a person or an album is handed over once chosen, as a card or an album of the library.
bool committedWhileTyping(const Control& control)
{
    // The exceptions are known by their commit functions, so a new function that hands over a card
    // or an album must be added here. Without that, typing "Bach" letter by letter would hand the
    // presenter a person for each change of the text on the way.
    return control.kind == ControlKind::field && control.commit != commitComposer && control.commit != commitSoloist &&
           control.commit != commitConductor && control.commit != commitEnsemble && control.commit != commitAlbum;
}

QString localized(const char* key, bool help = false)
{
    return panelText(key, help);
}

void setTextColour(QWidget* widget, Theme::Colour colour)
{
    setPanelTextColour(widget, colour);
}

}  // namespace TrackPanelParts

using namespace TrackPanelParts;

TrackPanel::TrackPanel(const std::shared_ptr<TrackMetadataPresenter>& editor, Links links, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_links(std::move(links))
{
    setObjectName(QStringLiteral("metadataTrackPanel"));
    // Sized before anything is built, because m_buildPages() stores each widget at its table
    // index.
    m_fields.assign(kControlCount, nullptr);
    m_labels.assign(kControlCount, nullptr);
    m_values.assign(kControlCount, nullptr);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_buildHeader());
    // Comes before the pages and the footer, which are made as its children.
    m_main = new BackgroundView(Theme::Colour::panelBackground, this);
    m_main->setObjectName(QStringLiteral("metadataMainView"));
    auto* body = new QVBoxLayout(m_main);
    body->setContentsMargins(10, 8, 10, 8);
    m_pageSelector =
        makePanelPageSelector(m_main, {"MetadataTrackTabGeneral", "MetadataTrackTabExtended", "MetadataTrackTabInformations"},
                              [this](int segment) { showPage(segment); });
    body->addWidget(m_pageSelector);
    m_notice = new QLabel(m_main);
    m_notice->setObjectName(QStringLiteral("metadataEditNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(0, 6, 0, 2);
    m_notice->hide();
    body->addWidget(m_notice);
    m_saveReport = new QLabel(m_main);
    m_saveReport->setObjectName(QStringLiteral("metadataSaveReport"));
    m_saveReport->setWordWrap(true);
    m_saveReport->setContentsMargins(0, 2, 0, 2);
    m_saveReport->hide();
    body->addWidget(m_saveReport);
    body->addWidget(makeScrolledPanelPages(m_main, m_buildPages()), 1);
    body->addWidget(m_buildFooter());
    column->addWidget(m_main, 1);
    m_progress = new SaveProgressOverlay(this);
    // Touches labels, fields and buttons of the header, the pages and the footer without testing
    // most of them for null, so it has to follow all the builders.
    reloadTheme();
    // Last, so that whatever the presenter sends to its view finds a finished panel. With a null
    // editor the panel stays unfilled, and its handlers stop when the lock fails.
    if (editor) editor->setView(this);
}

TrackPanel::~TrackPanel()
{
    // The presenter may outlive the panel and was given a bare pointer to it, which has to be
    // taken back before the panel is gone.
    detach();
}

// Can be called more than once: the first call resets m_editor, so a later one finds nothing to
// lock. From then on save(), revert() and the commits return at once.
void TrackPanel::detach()
{
    if (const auto editor = m_editor.lock()) editor->setView(nullptr);
    m_editor.reset();
}

QWidget* TrackPanel::m_buildHeader()
{
    // makePanelHeader() puts the background and cover views in here; the panel keeps both, since
    // fill() changes their pictures with the track.
    PanelHeaderImages images{};
    m_header = makePanelHeader(this, images);
    m_background = images.background;
    m_cover = images.cover;
    m_headerTitle = new QLabel(m_header);
    m_headerTitle->setObjectName(QStringLiteral("metadataHeaderTrackTitle"));
    m_headerTitle->setToolTip(localized("Tooltip_MetadataEditor_SelectedElement_Track", true));
    m_headerAlbum = new QLabel(m_header);
    m_headerAlbum->setObjectName(QStringLiteral("metadataHeaderAlbumTitle"));
    m_headerAlbum->setToolTip(localized("Tooltip_MetadataEditor_SelectedElement_Album", true));
    m_headerArtists = new QLabel(m_header);
    m_headerArtists->setObjectName(QStringLiteral("metadataHeaderArtists"));
    m_headerArtists->setToolTip(localized("Tooltip_MetadataEditor_SelectedElement_Artist", true));
    const auto button = [this](const char* drawing, const char* name, const char* label, const char* tip) {
        auto* b = new IconButton(drawing, ActiveLook::none, ButtonType::momentaryPush, m_header);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(QString::fromUtf8(label));
        b->setToolTip(localized(tip, true));
        // Tab reaches them; a click leaves the keyboard where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedSize(18, 18);
        return b;
    };
    m_previous = button("drawPrevArrow", "metadataPreviousButton", "Previous",
                        "Tooltip_MetadataEditor_SelectedElement_Previous");
    m_next = button("drawNextArrow", "metadataNextButton", "Next", "Tooltip_MetadataEditor_SelectedElement_Next");
    m_close = button("drawSettingsClose", "metadataCloseButton", "Close", "Tooltip_MetadataEditor_Toolbar_Close");
    // The flag is the direction, false for the neighbour before and true for the one after. The
    // presenter is locked at the click, not when the button is made, because it may be gone by
    // then.
    QObject::connect(m_previous, &QAbstractButton::clicked, this, [this] {
        if (const auto editor = m_editor.lock()) editor->goToNeighbour(false);
    });
    QObject::connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (const auto editor = m_editor.lock()) editor->goToNeighbour(true);
    });
    // The panel doesn't close itself: it asks its owner, and without a link the click does
    // nothing.
    QObject::connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_links.closePanel) m_links.closePanel();
    });
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 10, 8, 10);
    row->addWidget(m_cover, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // This stretch and the one after the artists keep the three lines together at mid-height.
    lines->addStretch(1);
    lines->addWidget(m_headerTitle);
    lines->addWidget(m_headerAlbum);
    lines->addWidget(m_headerArtists);
    lines->addStretch(1);
    // The lines take all the width that the cover and the buttons leave, and m_layoutHeader() cuts
    // the texts to the width the labels have got.
    row->addLayout(lines, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_close, 0, Qt::AlignRight);
    buttons->addStretch(1);
    auto* steps = new QHBoxLayout;
    steps->addWidget(m_previous);
    steps->addWidget(m_next);
    buttons->addLayout(steps);
    row->addLayout(buttons);
    return m_header;
}

// Makes one grid for each page, with labels in column 0 and controls in column 1, and fills them
// in a single pass over the table. Rows therefore stand on their page in table order, and the File
// page's two buttons come after its values.
QWidget* TrackPanel::m_buildPages()
{
    m_pages = new QStackedWidget(m_main);
    m_pages->setObjectName(QStringLiteral("metadataPages"));
    // Indexed by Page. The selector's segments must keep the same number and order, since
    // showPage() takes a segment's index as the page.
    QGridLayout* grids[3] = {};
    for (int page = 0; page < 3; ++page) {
        auto* holder = new QWidget(m_pages);
        grids[page] = new QGridLayout(holder);
        grids[page]->setContentsMargins(0, 8, 0, 8);
        grids[page]->setHorizontalSpacing(8);
        grids[page]->setVerticalSpacing(4);
        grids[page]->setColumnStretch(1, 1);
        m_pages->addWidget(holder);
    }
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Control& control = kTrackPanelControls[i];
        QGridLayout* grid = grids[control.page];
        QWidget* holder = m_pages->widget(control.page);
        // QGridLayout counts one row even when empty, so a page's first control lands in row 1,
        // the next in row 2, and row 0 stays empty.
        const int at = grid->rowCount();
        auto* label = new QLabel(localized(control.labelKey), holder);
        label->setObjectName(QString::fromUtf8(control.name) + QStringLiteral("Title"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels[i] = label;
        grid->addWidget(label, at, 0);
        switch (control.kind) {
        case ControlKind::field: {
            auto* field = new SuggestionField(holder);
            field->setObjectName(QString::fromUtf8(control.name));
            // A reader names the field by the label beside it; the counts' label ("of") is the
            // same for the tracks and the discs, and says nothing alone.
            const QString name = label->text().remove(QLatin1Char(':')).trimmed();
            // A string_view, so that the comparisons below are of characters and not of pointers.
            const std::string_view own = control.name;
            field->setAccessibleName(own == "generalTrackCount"  ? QStringLiteral("Total tracks")
                                     : own == "generalDiscCount" ? QStringLiteral("Total discs")
                                                                 : name);
            // Tested before the cast: as an unsigned 32-bit number, -1 would become 4294967295 and
            // be asked for as a kind.
            if (control.suggestionKind != kNoSuggestions) {
                const auto kind = std::uint32_t(control.suggestionKind);
                // The link is looked up at each request. Without one the list is empty, which
                // makes the field close its suggestions window.
                field->setSuggestionSource([this, kind](const std::string& typed) {
                    return m_links.suggestions ? m_links.suggestions(kind, typed) : std::vector<SuggestionItem>{};
                });
                // In the table only the album's row has kind 10, so it alone gets covers and
                // second lines.
                field->setDetailedSuggestions(kind == 10);
            }
            // Runs on Return, when the field is left after an edit, and on a click in the
            // suggestions; false says that the user is done, so a refused value may be replaced.
            field->committed = [this, i, field] { m_commit(i, field, false); };
            // Listens to textChanged because a completion is written with setText(), for which Qt
            // sends no textEdited. fill() writes with setText() too, and the focus test keeps
            // those texts from being committed as typing in the fields the user isn't in.
            if (committedWhileTyping(control))
                QObject::connect(field, &QLineEdit::textChanged, this, [this, i, field] {
                    if (field->hasFocus()) m_commit(i, field, true);
                });
            m_fields[i] = field;
            grid->addWidget(field, at, 1);
            break;
        }
        case ControlKind::value: {
            auto* value = new QLabel(holder);
            value->setObjectName(QString::fromUtf8(control.name));
            // The values can't be edited, but a path or a number can still be selected and copied.
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setWordWrap(true);
            m_values[i] = value;
            grid->addWidget(value, at, 1);
            break;
        }
        case ControlKind::rating: {
            m_rating = new RatingLevelControl(holder);
            m_rating->setObjectName(QString::fromUtf8(control.name));
            m_rating->setAccessibleName(label->text().remove(QLatin1Char(':')).trimmed());
            // Reached by the user's choices only: fill() uses setLevel(), which calls nobody, so
            // showing a track's rating never edits the track.
            m_rating->levelChosen = [this](int level) {
                const auto editor = m_editor.lock();
                if (!editor || editor->busy()) return;
                const auto rating = Controller::ratingOfLevel(level);
                editor->editTrack([&](Data::Track& t) { t.rating = rating; });
            };
            grid->addWidget(m_rating, at, 1, Qt::AlignLeft);
            break;
        }
        case ControlKind::artists: {
            // What the user does in the list comes back through these calls. Adding and renaming
            // go through the panel, which looks for empty and repeated names before it hands the
            // presenter a whole new list.
            ArtistsListView::Delegate delegate;
            delegate.addArtist = [this](const ArtistIdCard& card) { m_addArtist(card); };
            delegate.changeArtistAt = [this](std::size_t index, const ArtistIdCard& card) {
                m_changeArtistAt(index, card);
            };
            delegate.deleteAt = [this](std::size_t index) {
                if (const auto editor = m_editor.lock()) editor->removeArtistAt(index);
            };
            // Repeats the kind given in the table's artists row, which is read only for plain
            // fields; the two have to be changed together.
            delegate.suggestionsFor = [this](const std::string& typed) {
                return m_links.suggestions ? m_links.suggestions(8, typed) : std::vector<SuggestionItem>{};
            };
            m_artists = new ArtistsListView(std::move(delegate), holder);
            grid->addWidget(m_artists, at, 1);
            // The list can be several rows high, so its label stands level with the first one.
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            break;
        }
        }
    }
    // The File page's two buttons under its values.
    QGridLayout* files = grids[filePage];
    m_showInFiles = new ArtworkButton(ArtworkKind::metadataFolderOpen, m_pages->widget(filePage));
    m_showInFiles->setObjectName(QStringLiteral("fileShowInFilesButton"));
    m_showInFiles->setText(QStringLiteral("…"));
    m_showInFiles->setAccessibleName(QStringLiteral("Show in Files"));
    m_showInFiles->setFixedSize(22, 18);
    // Uses the location last given to fill(), and does nothing while that is empty or when there
    // is no link.
    QObject::connect(m_showInFiles, &QAbstractButton::clicked, this, [this] {
        if (!m_shown.fileLocation.text.empty() && m_links.revealFile) m_links.revealFile(m_shown.fileLocation.text);
    });
    // rowCount() is read again for each button, so this one comes under the last value and the
    // next one under this.
    files->addWidget(m_showInFiles, files->rowCount(), 1, Qt::AlignLeft);
    m_recompute = new QPushButton(localized("MetadataRecomputeRG"), m_pages->widget(filePage));
    m_recompute->setObjectName(QStringLiteral("fileRecomputeRG"));
    // The presenter's callback may be unset, so it is tested as well as the presenter.
    QObject::connect(m_recompute, &QPushButton::clicked, this, [this] {
        const auto editor = m_editor.lock();
        if (editor && editor->recomputeReplayGain) editor->recomputeReplayGain();
    });
    files->addWidget(m_recompute, files->rowCount(), 1, Qt::AlignLeft);
    // rowCount() is one past the last used row: that empty row takes the spare height, and the
    // controls stay together at the top of a short page.
    for (QGridLayout* grid : grids) grid->setRowStretch(grid->rowCount(), 1);
    return m_pages;
}

QWidget* TrackPanel::m_buildFooter()
{
    m_footer = new QWidget(m_main);
    m_footer->setObjectName(QStringLiteral("metadataFooter"));
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 4, 0, 0);
    // The buttons call the panel's own save() and revert(), which first commit the field still
    // being edited; going straight to the presenter would miss that text.
    const PanelSaveButtons buttons = makePanelSaveButtons(m_footer, row, [this] { save(); }, [this] { revert(); });
    m_save = buttons.save;
    m_revert = buttons.revert;
    return m_footer;
}

// Hands one field to the presenter when its text differs from m_shown or a suggestion was picked.
// `typing` marks a commit made at each change, where a refused text is left alone under the
// cursor. Say a track number shows 7 and the user replaces it with 1, then adds x: "1" is stored
// and becomes the shown text, "1x" is refused but stays while typing, and on leaving the field
// goes back to 1, not to 7.
void TrackPanel::m_commit(std::size_t index, SuggestionField* field, bool typing)
{
    const Control& control = kTrackPanelControls[index];
    const auto editor = m_editor.lock();
    // Testing the commit function also guards the next line: the artists' row, whose member
    // pointer is null, has no commit function either.
    if (!editor || editor->busy() || !control.commit) return;
    const TrackPanelField& shown = m_shown.*(control.field);
    // Leaving a field as it was filled hands nothing to the editor.
    if (!field->selectedSuggestion() && field->text().toStdString() == shown.text) return;
    const Committed committed{field->text().toStdString(), field->selectedSuggestion()};
    if (!control.commit(*editor, committed)) {
        // A refused value: once the user is done, the field shows what the editor holds.
        if (!typing && m_fields[index]) m_fields[index]->setText(QString::fromStdString(shown.text));
        // m_shown keeps the last accepted text, so the next commit is still compared with that.
        return;
    }
    // What the field holds now is the editor's value: a later commit compares with it.
    (m_shown.*(control.field)).text = field->text().toStdString();
    // Read after the commit, so these are the bytes the presenter holds for the new album.
    // QImage::fromData() gives a null image when there are none.
    if (control.field == &C::albumTitle) {
        // The picked album's cover comes later; until then the header shows none.
        m_cover->setImage(QImage::fromData(editor->artwork().data(), int(editor->artwork().size())));
    }
}

void TrackPanel::m_commitFocusedField()
{
    // A click on Save leaves the keyboard in the field; its change is committed here, since
    // the field reports an edit only when it loses the keyboard or on Return.
    QWidget* focused = QApplication::focusWidget();
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (m_fields[i] && m_fields[i] == focused) {
            // Only hides the list: a picked suggestion is kept, so the commit that follows still
            // hands over its id.
            m_fields[i]->cancelSuggestions();
            // Not as typing, so a refused text is put back before the save or revert goes on.
            m_commit(i, m_fields[i], false);
        }
    // The artists' rows are not in m_fields, so the focused one is looked for here and its own
    // commit is called.
    if (m_artists)
        for (std::size_t i = 0; i < m_artists->rowCount(); ++i)
            if (m_artists->row(i) == focused && m_artists->row(i)->committed) m_artists->row(i)->committed();
}

// The order matters. The focused field is committed while it still has the keyboard, since that is
// how it is found. Taking the keyboard away can make the field report its text once more, which
// has to happen before the presenter starts: once it is busy, m_commit() drops what it is given.
void TrackPanel::save()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    m_commitFocusedField();
    m_releaseKeyboard();
    if (m_artists) m_artists->cancelSuggestions();
    editor->save();
}

void TrackPanel::revert()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    // The field's text is the user's too: committed, then thrown away with the rest.
    m_commitFocusedField();
    // Done before the reload because fill() may take a field that has the keyboard for one being
    // typed in, and then keeps its text instead of the reloaded value.
    m_releaseKeyboard();
    if (m_artists) m_artists->cancelSuggestions();
    editor->reload(false);
}

void TrackPanel::m_releaseKeyboard()
{
    // Editing has ended: the keyboard leaves the panel's fields (the window's Undo then
    // undoes the save, not the field's typing).
    // A Save pressed from the keyboard keeps it: the button goes, and the keyboard with it to
    // the panel's next control.
    QWidget* focused = QApplication::focusWidget();
    // Limited to line edits inside this panel, so a text field elsewhere in the window keeps the
    // keyboard, as does a button of the panel.
    if (focused && isAncestorOf(focused) && qobject_cast<QLineEdit*>(focused)) focused->clearFocus();
}

void TrackPanel::m_addArtist(const ArtistIdCard& card)
{
    const auto editor = m_editor.lock();
    if (!editor || editor->busy()) return;
    // A card without a name, or one already in the list, adds nothing and marks no change.
    if (card.name.empty() || Controller::findArtistCard(editor->editedArtists(), card)) return;
    std::vector<ArtistIdCard> cards = editor->editedArtists();
    // Asks for the artists as loaded, not as edited: removing every artist of a track that had
    // some doesn't count as having none.
    const bool wasEmpty = editor->loadedArtists().empty();
    // The new artist comes first, then the soloist, conductor and ensemble. With nothing loaded,
    // soloist A, no conductor and ensemble B, adding C gives C, A, B. Adding D later gives C, A,
    // B, D, since A and B are found in the list by then.
    cards.push_back(card);
    // A selection whose tracks had no artists in common takes its common people along.
    if (wasEmpty)
        for (const ArtistIdCard* person : {&editor->editedSoloist(), &editor->editedConductor(), &editor->editedEnsemble()})
            if (!person->name.empty() && !Controller::findArtistCard(cards, *person)) cards.push_back(*person);
    editor->setArtists(std::move(cards));
}

void TrackPanel::m_changeArtistAt(std::size_t index, const ArtistIdCard& card)
{
    const auto editor = m_editor.lock();
    if (!editor || editor->busy()) return;
    const auto& artists = editor->editedArtists();
    // The index comes from the list view and is checked against the presenter's present list,
    // which may have become shorter. An unchanged name is no edit, even if the card's id differs.
    if (index >= artists.size() || artists[index].name == card.name) return;
    // Renaming a row into a name already listed drops the row.
    if (card.name.empty() || Controller::findArtistCard(artists, card)) {
        editor->removeArtistAt(index);
        return;
    }
    // Works on a copy, so that the presenter's list changes in one step through setArtists().
    std::vector<ArtistIdCard> cards = artists;
    // The whole card is replaced, id and sort name included, so nothing of the former person
    // stays. From A, B, changing the second row to C gives A, C, while changing it to A leaves
    // only A.
    cards[index] = card;
    editor->setArtists(std::move(cards));
}

void TrackPanel::showSaveButtons(bool shown, int)
{
    if (showPanelSaveButtons({m_save, m_revert}, shown)) m_logPlaces();
}

void TrackPanel::showSaveProgress(std::optional<float> progress)
{
    // Asked before show() hides the ring, since afterwards isShown() would be false. The line is
    // thus written once for each ring taken down, and not when an empty progress arrives with no
    // ring up.
    if (!progress && m_progress->isShown()) logMessage("Track panel save finished", Util::LogInfo);
    m_progress->show(progress);
}

void TrackPanel::showSaveEnded(const std::string& words)
{
    tellPanelSaveEnded({m_save, m_revert}, words);
}

void TrackPanel::showMessage(const std::string& text)
{
    if (m_links.showMessage) m_links.showMessage(text);
}

void TrackPanel::showSaveReport(const std::string& text)
{
    const QString report = QString::fromStdString(text);
    m_saveReport->setText(report);
    m_saveReport->setAccessibleName(report);
    // A hidden label takes no room in the layout, so an empty report leaves no gap above the
    // pages.
    m_saveReport->setVisible(!report.isEmpty());
}

// Changes this button alone, without a refill. Its title comes from here after the first one set
// at building: fill() touches only whether it is visible and enabled.
void TrackPanel::showReplayGainButton(const Controller::ReplayGainButtonState& state)
{
    m_recompute->setEnabled(state.enabled);
    m_recompute->setText(QString::fromStdString(state.title));
}

// Brings the presenter's state into the widgets and into m_shown. A full fill covers every
// control, the header, the notice and the Save row; one with artistsOnly takes just the artists,
// whether they can be edited, and the header's artists line, leaving all other widgets as they
// are.
void TrackPanel::fill(const TrackPanelContents& contents)
{
    // The field being typed in, and the value it was filled with or last handed over.
    std::optional<std::size_t> typing;
    std::string typingFrom;
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (m_fields[i] && m_fields[i]->hasFocus() && kTrackPanelControls[i].field) {
            typing = i;
            // Taken from the old m_shown, before it is replaced below; read later it would be
            // equal to the new value every time in a full fill.
            typingFrom = (m_shown.*(kTrackPanelControls[i].field)).text;
        }
    if (contents.artistsOnly) {
        m_shown.artists = contents.artists;
        m_shown.artistsEnabled = contents.artistsEnabled;
        m_shown.headerArtists = contents.headerArtists;
    } else {
        // Replaced before any field is written: a text set below can come back through
        // textChanged, and m_commit() then compares it with the new value rather than the old.
        m_shown = contents;
    }
    m_artists->setArtists(contents.artists);
    m_artists->setEditable(contents.artistsEnabled);
    m_artistsText = QString::fromStdString(contents.headerArtists);
    if (!contents.artistsOnly) {
        for (std::size_t i = 0; i < kControlCount; ++i) {
            const Control& control = kTrackPanelControls[i];
            // Skips the artists, set above. The rating passes but has neither a field nor a value
            // label, so the loop only shows or hides its title.
            if (!control.field) continue;
            const TrackPanelField& value = contents.*(control.field);
            if (SuggestionField* field = m_fields[i]) {
                // The field being typed in keeps its text, cursor and selection when its value
                // is the one it was filled with: the library wrote the shown track meanwhile (a
                // folder scan, an analysis), and the next keys belong where the cursor is. A
                // field that already shows its value is left alone: each text set again tells a
                // reader of a change, and a save's refill of every field a tagged track fills
                // flooded the reader, which dropped the save's notice among them.
                const QString text = QString::fromStdString(value.text);
                // An empty `typing` equals no index, so without a focused field the first test
                // holds for every row. Take a composer filled with "Bach" and cut to "Bac" by the
                // user: a refill with "Bach" leaves "Bac" alone, while one with "Brahms" replaces
                // it.
                if ((typing != i || typingFrom != value.text) && field->text() != text) {
                    // The open suggestions were for the text about to be replaced.
                    field->cancelSuggestions();
                    field->setText(text);
                    // setText() leaves the cursor at the end, which would scroll a long text so
                    // that its beginning is out of sight.
                    field->setCursorPosition(0);
                }
                field->setPlaceholderText(QString::fromStdString(value.placeholder));
                field->setEnabled(value.enabled);
                field->setVisible(!value.hidden);
            } else if (QLabel* shown = m_values[i]) {
                shown->setText(QString::fromStdString(value.text));
                shown->setVisible(!value.hidden);
            }
            if (m_labels[i]) m_labels[i]->setVisible(!value.hidden);
        }
        // The text is the level in stars, not the stored rating: "4" lights four, and setLevel()
        // would cut "80" to five. It must be empty or start with a number, since std::stoi throws
        // otherwise.
        m_rating->setLevel(contents.rating.text.empty() ? 0 : std::stoi(contents.rating.text));
        m_rating->setEnabled(contents.rating.enabled);
        m_showInFiles->setText(localized("MetadataTrackFileLocation"));
        m_showInFiles->setToolTip(m_showInFiles->text());
        m_showInFiles->setVisible(!contents.showInFilesHidden);
        m_recompute->setVisible(!contents.recomputeReplayGain.hidden);
        m_recompute->setEnabled(contents.recomputeReplayGain.enabled);
        m_titleText = QString::fromStdString(contents.headerTrackTitle);
        m_albumText = QString::fromStdString(contents.headerAlbumTitle);
        const QImage artwork = contents.artwork.empty()
                                   ? QImage()
                                   : QImage::fromData(contents.artwork.data(), int(contents.artwork.size()));
        m_cover->setImage(artwork);
        // The cover is replaced on each full fill, but the picture behind the header only on
        // request: `unchanged` keeps the one from an earlier fill.
        switch (contents.background) {
        case Controller::TrackPanelBackground::artwork: m_background->setImage(artwork); break;
        case Controller::TrackPanelBackground::missingAlbum: m_background->setImage(QImage()); break;
        case Controller::TrackPanelBackground::unchanged: break;
        }
        // The blur is the graphics effect of the background view. It is used without a test, so
        // the view must have one by the first full fill.
        m_background->graphicsEffect()->setEnabled(!contents.blurHidden);
        m_previous->setEnabled(contents.previousEnabled);
        m_next->setEnabled(contents.nextEnabled);
        // Written only when it changes: a reader is told of every new name.
        const QString notice = QString::fromStdString(contents.editNotice);
        if (m_notice->text() != notice) {
            m_notice->setText(notice);
            m_notice->setAccessibleName(notice);
        }
        m_notice->setVisible(!notice.isEmpty());
        showSaveButtons(contents.saveButtonsShown, contents.noSaveConstraintPriority);
        // With several tracks the File page's texts are greyed.
        for (std::size_t i = 0; i < kControlCount; ++i)
            if (kTrackPanelControls[i].page == filePage) {
                const Theme::Colour colour = contents.singleItem ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText;
                if (m_labels[i]) setTextColour(m_labels[i], colour);
                if (m_values[i]) setTextColour(m_values[i], colour);
            }
    }
    // Needed after an artistsOnly fill as well, since the header's artists line has changed.
    m_layoutHeader();
    m_logPlaces();
}

void TrackPanel::m_logPlaces()
{
    // The first entry is the title's field, the table's first row.
    std::vector<QWidget*> places{m_fields[0], m_save, m_revert, m_close, m_rating, m_previous, m_next};
    // The fields a script edits on several tracks at once.
    for (std::size_t i = 0; i < kControlCount; ++i)
        for (const char* name : {"generalGenre", "generalTrackNumber"})
            if (std::string_view(kTrackPanelControls[i].name) == name) places.push_back(m_fields[i]);
    logPanelPlaces(this, "Metadata panel controls:", places);
}

void TrackPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A panel filled while hidden may not have been laid out yet, so the places are written again
    // once it shows.
    m_logPlaces();
}

// Cuts from the full texts kept in m_titleText, m_albumText and m_artistsText, never from what the
// labels show: a label may hold an already shortened text, which could not grow back when there is
// more room.
void TrackPanel::m_layoutHeader()
{
    // The header's lines are cut to their width on whole characters.
    const auto cut = [](QLabel* label, const QString& text) {
        // A label not laid out yet can be very narrow; one 12 wide is cut as if it had 40, so that
        // some of the text remains.
        const int width = std::max(40, label->width());
        label->setText(truncatedText(text, label->font(), width));
    };
    cut(m_headerTitle, m_titleText);
    cut(m_headerAlbum, m_albumText);
    cut(m_headerArtists, m_artistsText);
    // The background is not in the header's row layout, so it is sized by hand and lowered beneath
    // the labels and buttons.
    m_background->setGeometry(m_header->rect());
    m_background->lower();
}

int TrackPanel::page() const
{
    return m_pages->currentIndex();
}

void TrackPanel::showPage(int page)
{
    // An index outside the pages is ignored, and the page and the selector stay as they are.
    if (page < 0 || page >= m_pages->count()) return;
    m_pages->setCurrentIndex(page);
    // Keeps the selector in step when the call doesn't come from the selector itself.
    m_pageSelector->setSelectedSegment(page);
}

QWidget* TrackPanel::initialFocus() const
{
    const auto editor = m_editor.lock();
    if (!editor || !editor->canEdit()) return nullptr;
    // These are table positions: row 0 is the title, for a single track, and row 2 the grouping,
    // for several. Moving rows in the table moves the first focus with them.
    return editor->singleTrack() ? static_cast<QWidget*>(m_fields[0]) : static_cast<QWidget*>(m_fields[2]);
}

void TrackPanel::reloadTheme()
{
    const QFont font = panelFont();
    for (std::size_t i = 0; i < kControlCount; ++i) {
        if (m_labels[i]) {
            m_labels[i]->setFont(font);
            setTextColour(m_labels[i], Theme::Colour::secondaryText);
            // The label's text is looked up again too, and not only its font and colour.
            m_labels[i]->setText(localized(kTrackPanelControls[i].labelKey));
        }
        // The rating and the artists have neither widget, so only their titles are handled in this
        // loop.
        QWidget* value = m_fields[i] ? static_cast<QWidget*>(m_fields[i]) : static_cast<QWidget*>(m_values[i]);
        if (!value) continue;
        value->setFont(font);
        setTextColour(value, std::string_view(kTrackPanelControls[i].name) == "generalGrouping"
                                 ? Theme::Colour::secondaryText
                                 : Theme::Colour::text);
    }
    QFont selector = faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 13.5 : 10);
    m_pageSelector->setFont(selector);
    for (QLabel* line : {m_headerTitle, m_headerAlbum}) {
        line->setFont(font);
        setTextColour(line, Theme::Colour::text);
    }
    m_headerArtists->setFont(font);
    setTextColour(m_headerArtists, Theme::Colour::secondaryText);
    m_notice->setFont(font);
    setTextColour(m_notice, Theme::Colour::secondaryText);
    // The list's type is spelled out because the buttons are of different classes, from which the
    // compiler could not deduce a common one.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_save, m_revert, m_recompute, m_showInFiles})
        button->setFont(font);
    if (m_artists) m_artists->reloadTheme();
    // Nothing above sets anything on these two views themselves, so they are asked to repaint in
    // the new theme.
    m_header->update();
    m_main->update();
}

}  // namespace Corvelane::Ui
