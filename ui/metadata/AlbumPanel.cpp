// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/AlbumPanel.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/DateText.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/EditComparison.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/SegmentedControl.h"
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
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace Corvelane::Ui {

using Controller::Editor::AlbumDetailsModel;
using Controller::Editor::ArtistCard;

namespace {

// Shows one album for viewing and editing: a header over three pages of fields, artwork and
// measured values, with Save and Revert below them. The constructor builds the widgets and hooks
// into the album editor, which is held weakly, so the methods that use it lock it first and do
// nothing once it is gone. Data comes from the editor to the widgets through fill(), and goes back
// through m_commit() for text and through callbacks for artists, rating and picture. Text being
// typed is still in its field alone, so save() and revert() commit the focused field before they
// call the editor. The editor's callbacks point at the panel, and detach() must clear them before
// the panel goes.
QString albumText(const char* key, bool help = false)
{
    return QString::fromStdString(Util::localizedString(key, help));
}

// The format must take exactly one double. The test is for presence, so a measured 0 is still
// printed: with "%.1fdB", -7.31 gives "-7.3dB", 0 gives "0.0dB" and no value gives the MetadataNA
// text. Anything longer than 63 characters is cut by snprintf.
QString albumMeasure(const char* format, const std::optional<double>& value)
{
    if (!value) return albumText("MetadataNA");
    char text[64];
    std::snprintf(text, sizeof text, format, *value);
    return QString::fromUtf8(text);
}

// The artists list speaks the track editor's cards; the album editor keeps its own.
std::vector<Controller::ArtistIdCard> idCardsOf(const std::vector<ArtistCard>& cards)
{
    // The order is kept, so a position in the shown list is also the position in the editor's
    // cards; the change and delete callbacks rely on that.
    std::vector<Controller::ArtistIdCard> shown;
    for (const ArtistCard& card : cards) shown.push_back({card.artistId, card.name, card.sortName});
    return shown;
}

// The way back from idCardsOf, for a card the list hands over. The three values go by position, so
// their order has to match the fields of ArtistCard.
ArtistCard albumCardOf(const Controller::ArtistIdCard& card)
{
    return {card.id, card.name, card.sortName};
}

// Both fill() and m_commit() use this text. A date field nobody touched therefore compares equal
// to the album and is not handed over as an edit.
QString releaseDateText(const Data::Album& album)
{
    return QString::fromStdString(Controller::Editor::releaseDateFieldText(album));
}

}  // namespace

AlbumPanel::AlbumPanel(const std::shared_ptr<AlbumDetailsModel>& editor, Links links, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_links(std::move(links))
{
    setObjectName(QStringLiteral("metadataAlbumPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PanelHeaderImages images{};
    // The call fills in `images`, so its background and cover can be read only after it.
    m_header = makePanelHeader(this, images);
    m_background = images.background;
    m_cover = images.cover;
    m_headerTitle = new QLabel(m_header);
    m_headerTitle->setObjectName(QStringLiteral("metadataHeaderAlbumTitle"));
    m_headerArtists = new QLabel(m_header);
    m_headerArtists->setObjectName(QStringLiteral("metadataHeaderAlbumArtists"));
    // The link is tested at the click, so a panel made without one has a close button that does
    // nothing.
    m_close = makePanelCloseButton(m_header, [this] {
        if (m_links.closePanel) m_links.closePanel();
    });
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(10, 10, 8, 10);
    headerRow->addWidget(m_cover, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->addStretch(1);
    lines->addWidget(m_headerTitle);
    lines->addWidget(m_headerArtists);
    lines->addStretch(1);
    headerRow->addLayout(lines, 1);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(m_header);

    m_main = new BackgroundView(Theme::Colour::panelBackground, this);
    m_main->setObjectName(QStringLiteral("metadataMainView"));
    auto* body = new QVBoxLayout(m_main);
    body->setContentsMargins(10, 8, 10, 8);
    // The segment number is used directly as the page index in showPage(), so these titles, the
    // grids below and the pages added to the stack must keep one order.
    m_pageSelector =
        makePanelPageSelector(m_main, {"MetadataAlbumTabGeneral", "MetadataAlbumTabArtwork", "MetadataAlbumTabInformations"},
                              [this](int segment) { showPage(segment); });
    body->addWidget(m_pageSelector);
    m_pages = new QStackedWidget(m_main);
    m_pages->setObjectName(QStringLiteral("metadataPages"));
    body->addWidget(makeScrolledPanelPages(m_main, m_pages), 1);
    // General, Artwork and Information, in the selector's order.
    QGridLayout* grids[3] = {};
    // A reference to the pointer, so that each new grid is stored in the array and not in a loop
    // copy.
    for (QGridLayout*& pageGrid : grids) {
        auto* page = new QWidget(m_pages);
        pageGrid = new QGridLayout(page);
        pageGrid->setContentsMargins(0, 12, 0, 0);
        pageGrid->setHorizontalSpacing(8);
        pageGrid->setVerticalSpacing(4);
        // The value column takes the spare width; the label column stays as wide as its longest
        // label.
        pageGrid->setColumnStretch(1, 1);
        m_pages->addWidget(page);
    }
    QGridLayout* grid = grids[0];
    // Captures `grid` by reference: rows go to whichever page `grid` points at when this is
    // called, which is how the same helper serves the first and the third page.
    const auto row = [&](const char* key, QWidget* value, Qt::Alignment labelAlignment = Qt::AlignRight | Qt::AlignVCenter) {
        auto* label = new QLabel(albumText(key), m_main);
        label->setAlignment(labelAlignment);
        // A reader names the value by the label beside it.
        label->setBuddy(value);
        // Kept for reloadTheme(), which gives the row labels their font and colour.
        m_labels.push_back(label);
        // Read once, before either widget is added. Adding the label makes the grid grow, so a
        // second read would put the value one row lower than its label.
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0);
        // The widgets were made as children of m_main; adding them to the grid makes the page
        // their parent, so they hide and show with it.
        grid->addWidget(value, at, 1);
    };
    const auto field = [&](const char* name) {
        auto* f = new SuggestionField(m_main);
        f->setObjectName(QString::fromUtf8(name));
        f->committed = [this, f] { m_commit(f); };
        return f;
    };
    // Made in the order they show, top to bottom: Tab goes through a window's controls in the
    // order they were made, and the artists' list made after the label and the date was reached
    // after them, below it.
    m_title = field("albumTitle");
    m_sortTitle = field("albumSortTitle");
    ArtistsListView::Delegate delegate;
    // The list does not keep the change itself: the editor takes the card, then fill() shows the
    // editor's cards again in both the list and the header line.
    delegate.addArtist = [this](const Controller::ArtistIdCard& card) {
        if (const auto editor = m_editor.lock()) editor->addArtistCard(albumCardOf(card));
        fill();
    };
    delegate.changeArtistAt = [this](std::size_t index, const Controller::ArtistIdCard& card) {
        if (const auto editor = m_editor.lock()) editor->replaceArtistCardAt(index, albumCardOf(card));
        fill();
    };
    delegate.deleteAt = [this](std::size_t index) {
        if (const auto editor = m_editor.lock()) editor->removeArtistCardAt(index);
        fill();
    };
    // Without a link for suggestions the list gets an empty set, and typing a name still works.
    delegate.suggestionsFor = [this](const std::string& typed) {
        return m_links.artistSuggestions ? m_links.artistSuggestions(typed)
                                         : std::vector<Controller::Editor::SuggestionItem>{};
    };
    m_artists = new ArtistsListView(std::move(delegate), m_main);
    m_label = field("albumLabel");
    m_releaseDate = field("albumReleaseDate");
    m_releaseDate->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    m_rating = new RatingLevelControl(m_main);
    m_rating->setObjectName(QStringLiteral("albumRating"));
    m_rating->levelChosen = [this](int level) {
        if (const auto editor = m_editor.lock()) editor->setStars(level);
    };
    const auto value = [&](const char* name) {
        auto* label = new QLabel(m_main);
        label->setObjectName(QString::fromUtf8(name));
        label->setWordWrap(true);
        return label;
    };
    m_techInfo = value("albumTechInfos");
    m_duration = value("albumDuration");
    m_trackCount = value("albumNumTracks");
    m_replayGain = value("albumReplayGain");
    m_peak = value("albumPeak");
    m_dynamicRange = value("albumDynamic");
    m_dr = value("albumDR");
    row("MetadataAlbumAlbumTitle", m_title);
    row("MetadataAlbumAlbumSortTitle", m_sortTitle);
    row("MetadataAlbumAlbumArtists", m_artists, Qt::AlignRight | Qt::AlignTop);
    row("MetadataAlbumLabel", m_label);
    row("MetadataAlbumReleaseDate", m_releaseDate);
    row("MetadataAlbumAlbumRating", m_rating);
    // The row after the last one takes the spare height, which keeps the fields together at the
    // top of a tall panel.
    grid->setRowStretch(grid->rowCount(), 1);

    // The artwork well takes a dropped or pasted picture, and Delete removes the cover.
    m_artwork = makePanelPictureWell(m_main, "albumArtwork", [this](std::vector<std::uint8_t> jpeg) {
        // A picture can arrive while the album is being saved or cannot be edited; it is then
        // dropped and the old one stays. Otherwise fill() shows it in the well, the header and the
        // header's background at once.
        const auto editor = m_editor.lock();
        if (!editor || editor->busy() || editor->readOnly()) return;
        editor->setArtwork(std::move(jpeg));
        fill();
        logMessage("Album panel artwork changed", Util::LogDebug);
    });
    grids[1]->addWidget(m_artwork, 0, 0, 1, 2);
    // The picture's row takes the spare height, so the button below it stays at the bottom of the
    // page.
    grids[1]->setRowStretch(0, 1);
    m_artworkChange = makePanelLoadPictureButton(m_main, "artworkChangeButton", [this] { loadArtworkFile(); });
    grids[1]->addWidget(m_artworkChange, 1, 0, 1, 2, Qt::AlignHCenter);

    // From here row() adds to the third page, the Information one.
    grid = grids[2];
    row("MetadataAlbumResolution", m_techInfo);
    row("MetadataAlbumDuration", m_duration);
    row("MetadataAlbumNumTracks", m_trackCount);
    row("MetadataAlbumReplayGain", m_replayGain);
    row("MetadataAlbumPeak", m_peak);
    row("MetadataAlbumDynRange", m_dynamicRange);
    row("MetadataAlbumDR", m_dr);
    // Under the values it computes, as the track panel's File tab has it.
    m_recompute = new QPushButton(albumText("MetadataRecomputeRG"), m_main);
    m_recompute->setObjectName(QStringLiteral("recomputeRGButton"));
    m_recompute->setAccessibleName(albumText("MetadataRecomputeRG"));
    QObject::connect(m_recompute, &QPushButton::clicked, this, [this] {
        // The action is a callable the editor may not have been given, so it is tested as well as
        // the editor.
        const auto editor = m_editor.lock();
        if (editor && editor->recomputeReplayGain) editor->recomputeReplayGain();
    });
    grid->addWidget(m_recompute, grid->rowCount(), 1, Qt::AlignLeft);
    grid->setRowStretch(grid->rowCount(), 1);
    auto* footer = new QHBoxLayout;
    // The footer belongs to the body and not to a page, so the two buttons stay in place whichever
    // page shows.
    const PanelSaveButtons buttons = makePanelSaveButtons(m_main, footer, [this] { save(); }, [this] { revert(); });
    m_save = buttons.save;
    m_revert = buttons.revert;
    body->addLayout(footer);
    column->addWidget(m_main, 1);
    // Made after the header and the main view, so it is stacked over both as their later sibling.
    m_progress = new SaveProgressOverlay(this);
    // Before fill(): the header's lines are shortened by measuring them in their labels' fonts,
    // which are set here.
    reloadTheme();

    if (editor) {
        // These callbacks hold a plain pointer to the panel, and the editor may live longer than
        // the panel does.
        bindPanelEditor(*editor, this);
        editor->onReplayGainButton = [this](const Controller::ReplayGainButtonState&) { showReplayGainButton(); };
    }
    fill();
}

AlbumPanel::~AlbumPanel()
{
    detach();
}

// After this the editor no longer calls the panel, and fill(), save() and the other methods find
// no editor and return. A second call does nothing, so the destructor can follow an earlier
// detach().
void AlbumPanel::detach()
{
    if (const auto editor = m_editor.lock()) {
        bindPanelEditor(*editor, static_cast<AlbumPanel*>(nullptr));
        editor->onReplayGainButton = nullptr;
    }
    m_editor.reset();
}

// Can be called at any time and as often as needed: it reads everything from the editor again.
// With the editor gone it leaves the widgets as they are.
void AlbumPanel::fill()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    const Data::Album& album = editor->editedAlbum();
    const bool editable = !editor->readOnly();
    const auto& artwork = editor->shownArtwork();
    // Empty artwork and bytes that cannot be decoded both give a null image. For the background
    // that leaves three cases: a decoded cover replaces it, no cover but a frontCoverImageId
    // leaves the earlier one, and neither clears it.
    const QImage cover = artwork.empty() ? QImage() : QImage::fromData(artwork.data(), int(artwork.size()));
    m_cover->setImage(cover);
    // A cover on its way keeps the background it has.
    if (!cover.isNull())
        m_background->setImage(cover);
    else if (!album.frontCoverImageId)
        m_background->setImage(QImage());
    m_background->graphicsEffect()->setEnabled(!cover.isNull());
    // The background is not in the header's layout, so it is sized by hand here and lowered behind
    // the cover and the two lines.
    m_background->setGeometry(m_header->rect());
    m_background->lower();
    QString artists;
    for (const ArtistCard& card : editor->artistCards()) {
        if (!artists.isEmpty()) artists += QStringLiteral(", ");
        artists += QString::fromStdString(card.name);
    }
    // The floor of 40 leaves room for a few letters when the label is still very narrow: a width
    // of 12 counts as 40, a width of 200 as 200.
    m_headerTitle->setText(truncatedText(QString::fromStdString(album.title), m_headerTitle->font(),
                                         std::max(40, m_headerTitle->width())));
    m_headerArtists->setText(truncatedText(artists, m_headerArtists->font(), std::max(40, m_headerArtists->width())));
    const auto show = [&](SuggestionField* field, const QString& text) {
        // A field being typed in keeps what was typed (it reaches the editor when the field is
        // committed, Save and Revert included) and its cursor: a refill meanwhile, for a cover
        // that arrived or a library change, must not take the typing away.
        if (field->text() != text && !(field->hasFocus() && field->isModified())) {
            field->setText(text);
            // setText leaves the cursor at the end, which would scroll a long title to its last
            // words; this shows its beginning.
            field->setCursorPosition(0);
        }
        field->setEnabled(editable);
    };
    show(m_title, QString::fromStdString(album.title));
    show(m_sortTitle, QString::fromStdString(album.sortTitle));
    show(m_label, QString::fromStdString(album.labelName));
    show(m_releaseDate, releaseDateText(album));
    m_artists->setArtists(idCardsOf(editor->artistCards()));
    m_artists->setEditable(editable);
    // An album without a rating shows as level 0.
    m_rating->setLevel(Controller::ratingLevel(album.rating).value_or(0));
    m_rating->setEnabled(editable);
    m_artwork->setImage(cover);
    m_artwork->setReadOnlyImage(!editable);
    m_artworkChange->setEnabled(editable);
    m_techInfo->setText(QString::fromStdString(editor->technicalText()));
    m_duration->setText(QString::fromStdString(Util::formatDuration(std::int64_t(editor->duration()))));
    m_trackCount->setText(QString::number(editor->trackCount()));
    m_replayGain->setText(albumMeasure("%.1fdB", album.replayGain));
    m_peak->setText(albumMeasure("%.3f", album.replayGainPeak));
    m_dynamicRange->setText(albumMeasure("%.1fdB", album.loudnessDynamicRange));
    m_dr->setText(album.dynamicRangeDR ? QString::number(*album.dynamicRangeDR) : albumText("MetadataNA"));
    showReplayGainButton();
    showSaveButtons();
}

// Runs from fill() and whenever the editor reports a new button state, so the title can change
// without refilling the panel. The editor's title replaces the one set at construction, and a
// read-only album keeps the button disabled whatever the state says.
void AlbumPanel::showReplayGainButton()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    const auto& state = editor->replayGainButton();
    m_recompute->setVisible(!editor->replayGainButtonHidden());
    m_recompute->setEnabled(state.enabled && !editor->readOnly());
    m_recompute->setText(QString::fromStdString(state.title));
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Album panel ReplayGain button: " + state.title, Util::LogDebug);
}

void AlbumPanel::showSaveButtons()
{
    const auto editor = m_editor.lock();
    // Offered while there are edits and no save is running; a panel whose editor is gone counts as
    // having none. The places are logged when the helper returns true.
    if (showPanelSaveButtons({m_save, m_revert}, editor && editor->modified && !editor->busy())) m_logPlaces();
}

void AlbumPanel::m_logPlaces()
{
    logPanelPlaces(this, "Metadata album panel controls:", {m_pageSelector, m_title, m_label, m_releaseDate, m_rating, m_artwork, m_artworkChange, m_recompute, m_save, m_revert, m_close});
}

void AlbumPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_logPlaces();
}

void AlbumPanel::showSaveProgress(std::optional<float> progress)
{
    // Has to be asked before show() changes the overlay. An empty progress ends a save, and a
    // second empty one finds the overlay already gone and logs nothing.
    if (!progress && m_progress->isShown()) logMessage("Album panel save finished", Util::LogInfo);
    m_progress->show(progress);
    showSaveButtons();
}

void AlbumPanel::showSaveEnded(const std::string& words)
{
    tellPanelSaveEnded({m_save, m_revert}, words);
}

void AlbumPanel::loadArtworkFile()
{
    const auto editor = m_editor.lock();
    // The same conditions as for a dropped picture, tested before the user is asked for a file
    // that would be refused.
    if (editor && !editor->busy() && !editor->readOnly())
        loadPanelPictureFile(m_artwork, m_links.openPanel, "Select new album art image");
}

void AlbumPanel::showPage(int page)
{
    // Pages are 0 to 2; -1 or 3 leaves the current page as it is. The selector is set along with
    // the stack, so a call that did not come from the selector keeps the two in step.
    if (page < 0 || page >= m_pages->count()) return;
    m_pages->setCurrentIndex(page);
    m_pageSelector->setSelectedSegment(page);
    // The places line alone does not say which page shows: the panel writes one on its own too.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Album panel page " + std::to_string(page) + " shown", Util::LogDebug);
    m_logPlaces();
}

int AlbumPanel::page() const
{
    return m_pages->currentIndex();
}

// Hands one field's text to the editor, and calls a setter only if the text differs from the
// album's. While the editor is busy nothing is handed over and the text stays in the field.
void AlbumPanel::m_commit(SuggestionField* field)
{
    const auto editor = m_editor.lock();
    if (!editor || editor->busy()) return;
    const std::string text = field->text().toStdString();
    const Data::Album& album = editor->editedAlbum();
    if (field == m_title && Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Album panel title handed over: " + text, Util::LogDebug);
    if (field == m_title && text != album.title) editor->setTitle(text);
    if (field == m_sortTitle && text != album.sortTitle) editor->setSortTitle(text);
    if (field == m_label && text != album.labelName) editor->setLabel(text);
    if (field == m_releaseDate && field->text() != releaseDateText(album)) {
        editor->setReleaseDateText(text);
        // The field shows the date as the editor read it.
        m_releaseDate->setText(releaseDateText(editor->editedAlbum()));
    }
    showSaveButtons();
}

void AlbumPanel::m_commitFocusedField()
{
    QWidget* focused = QApplication::focusWidget();
    for (SuggestionField* field : {m_title, m_sortTitle, m_label, m_releaseDate})
        if (field == focused) m_commit(field);
    // Needed for the refill after a revert: fill() leaves a focused, modified field alone, so with
    // the focus still there the typed text would stay. Focus outside the panel is not touched.
    if (focused && isAncestorOf(focused)) focused->clearFocus();
}

void AlbumPanel::save()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    // Before editor->save(), or the text still being typed would not be part of what is saved.
    m_commitFocusedField();
    m_artists->cancelSuggestions();
    editor->save();
    showSaveButtons();
}

void AlbumPanel::revert()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    // Typed text is committed first so that it is undone with the other edits. With "Blue" in the
    // album and "Blu" typed, the editor takes "Blu", goes back to "Blue", and fill() can overwrite
    // the field because its focus is gone.
    m_commitFocusedField();
    m_artists->cancelSuggestions();
    editor->revert();
    fill();
}

void AlbumPanel::reloadTheme()
{
    const QFont font = faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 16 : 12);
    const auto colour = [](QWidget* widget, Theme::Colour c) {
        QPalette p = widget->palette();
        // Labels draw with WindowText and text fields with Text; setting both lets one helper
        // colour either kind.
        p.setColor(QPalette::WindowText, qColor(c));
        p.setColor(QPalette::Text, qColor(c));
        widget->setPalette(p);
    };
    for (QLabel* label : m_labels) {
        label->setFont(font);
        colour(label, Theme::Colour::secondaryText);
    }
    // The list's type is spelled out because it mixes fields and labels, from which the compiler
    // could not deduce one pointer type.
    for (QWidget* value : std::initializer_list<QWidget*>{m_title, m_sortTitle, m_label, m_releaseDate, m_techInfo,
                                                          m_duration, m_trackCount, m_replayGain, m_peak,
                                                          m_dynamicRange, m_dr, m_headerTitle}) {
        value->setFont(font);
        colour(value, Theme::Colour::text);
    }
    m_headerArtists->setFont(font);
    colour(m_headerArtists, Theme::Colour::secondaryText);
    for (QPushButton* button : {m_save, m_revert, m_artworkChange, m_recompute}) button->setFont(font);
    m_pageSelector->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 13.5 : 10));
    m_artists->reloadTheme();
}

}  // namespace Corvelane::Ui
