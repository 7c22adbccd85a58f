// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/ArtistPanel.h"

#include "foundation/log/Log.h"
#include "library/artists/Artist.h"
#include "presenters/metadata/ArtistDetailsModel.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/pages/SmallViewRules.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/metadata/AspectFillImageView.h"
#include "ui/metadata/PanelLook.h"
#include "ui/metadata/PanelParts.h"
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

namespace Corvelane::Ui {

using Controller::Editor::ArtistDetailsModel;

namespace {

// Shows one artist from an editor object and sends the user's edits back to it. Typed text reaches
// the editor through m_commit, a new picture through m_pictureChanged, and both are dropped unless
// m_editable allows them. The way back is fill, which reads the edited artist and shown picture,
// has artistEditorHeaderState turn them into a display state, and sets the controls from that. The
// constructor builds the widgets, themes them, binds the editor's callbacks and then fills. The
// editor is held weakly, so code that needs it locks the pointer first and copes with its absence.
QImage imageOf(const std::vector<std::uint8_t>& bytes)
{
    return bytes.empty() ? QImage() : QImage::fromData(bytes.data(), int(bytes.size()));
}

}  // namespace

// The order matters: m_main is the parent of the pages, so it exists before m_buildPages runs, and
// the controls exist before reloadTheme and fill touch them. With a null editor the panel is still
// built, but nothing is bound and fill returns at once.
ArtistPanel::ArtistPanel(const std::shared_ptr<ArtistDetailsModel>& editor, Links links, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_links(std::move(links))
{
    setObjectName(QStringLiteral("metadataArtistPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_buildHeader());

    m_main = new BackgroundView(Theme::Colour::panelBackground, this);
    m_main->setObjectName(QStringLiteral("metadataMainView"));
    auto* body = new QVBoxLayout(m_main);
    body->setContentsMargins(10, 8, 10, 8);
    m_pageSelector = makePanelPageSelector(m_main, {"MetadataArtistTabGeneral", "MetadataArtistTabPicture"},
                                           [this](int segment) { showPage(segment); });
    body->addWidget(m_pageSelector);
    body->addWidget(makeScrolledPanelPages(m_main, m_buildPages()), 1);

    auto* footer = new QHBoxLayout;
    const PanelSaveButtons buttons = makePanelSaveButtons(m_main, footer, [this] { save(); }, [this] { revert(); });
    m_save = buttons.save;
    m_revert = buttons.revert;
    body->addLayout(footer);
    column->addWidget(m_main, 1);
    // Created after the header and the main view and kept out of the layout, so it stacks above
    // both of them.
    m_progress = new SaveProgressOverlay(this);
    // Comes before fill, which measures the header name with the font set here.
    reloadTheme();

    if (editor) {
        bindPanelEditor(*editor, this);
        // A refused rename: the fields show the editor's values again.
        editor->onNameTaken = [this] { fill(); };
    }
    fill();
}

ArtistPanel::~ArtistPanel()
{
    // The editor can outlive the panel, and onNameTaken captures a bare pointer to the panel, so
    // the callback must be cleared before the panel goes.
    detach();
}

// Safe to repeat: the first call resets m_editor, so a second one, such as the destructor's, finds
// no editor and leaves alone whatever another view has bound to it since.
void ArtistPanel::detach()
{
    if (const auto editor = m_editor.lock()) {
        // The cast keeps the panel's type on the null pointer, which a bare nullptr would not
        // carry.
        bindPanelEditor(*editor, static_cast<ArtistPanel*>(nullptr));
        editor->onNameTaken = nullptr;
    }
    m_editor.reset();
}

QWidget* ArtistPanel::m_buildHeader()
{
    PanelHeaderImages images{};
    m_header = makePanelHeader(this, images);
    m_background = images.background;
    m_headerImage = images.cover;
    m_headerName = new QLabel(m_header);
    m_headerName->setObjectName(QStringLiteral("metadataHeaderArtistName"));
    m_headerName->setToolTip(panelText("Tooltip_MetadataEditor_SelectedElement_Artist", true));
    m_close = makePanelCloseButton(m_header, [this] {
        // An unset link is skipped, since calling an empty std::function throws.
        if (m_links.closePanel) m_links.closePanel();
    });
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 10, 8, 10);
    row->addWidget(m_headerImage, 0, Qt::AlignVCenter);
    row->addWidget(m_headerName, 1, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignTop);
    return m_header;
}

QWidget* ArtistPanel::m_buildPages()
{
    m_pages = new QStackedWidget(m_main);
    m_pages->setObjectName(QStringLiteral("metadataPages"));

    auto* general = new QWidget(m_pages);
    auto* grid = new QGridLayout(general);
    grid->setContentsMargins(0, 12, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    // Makes one row of label and field, returns the field and hands the label back through the
    // reference. The field's own callbacks capture the pointer by value because they outlive this
    // function.
    const auto field = [&](const char* name, const char* labelKey, QLabel*& label) {
        auto* f = new SuggestionField(general);
        f->setObjectName(QString::fromUtf8(name));
        f->committed = [this, f] { m_commit(f); };
        // Each key reaches the editor: a refill meanwhile (a picture that arrives) keeps what
        // was typed.
        QObject::connect(f, &QLineEdit::textEdited, this, [this, f] { m_commit(f); });
        label = new QLabel(panelText(labelKey), general);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A reader names the field by the label beside it.
        label->setBuddy(f);
        // An empty QGridLayout already reports one row, so the name lands in row 1 and the sort
        // name in row 2. The stretch set afterwards falls on row 3, which takes the spare height
        // and keeps the fields at the top.
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0);
        grid->addWidget(f, at, 1);
        return f;
    };
    m_name = field("artistName", "MetadataArtistArtistName", m_nameLabel);
    m_sortName = field("artistSortName", "MetadataArtistArtistSortName", m_sortNameLabel);
    grid->setRowStretch(grid->rowCount(), 1);
    m_pages->addWidget(general);

    auto* picturePage = new QWidget(m_pages);
    auto* pictureColumn = new QVBoxLayout(picturePage);
    pictureColumn->setContentsMargins(0, 12, 0, 0);
    m_picture = makePanelPictureWell(picturePage, "artistPicture",
                                     [this](std::vector<std::uint8_t> jpeg) { m_pictureChanged(std::move(jpeg)); });
    pictureColumn->addWidget(m_picture, 1);
    m_pictureChange = makePanelLoadPictureButton(picturePage, "pictureChangeButton", [this] { loadPictureFile(); });
    pictureColumn->addWidget(m_pictureChange, 0, Qt::AlignHCenter);
    m_pages->addWidget(picturePage);
    return m_pages;
}

// Any one of the three marks is enough: the artist's type, a service set on it, or a temporary
// streaming source. Without an editor the answer is false, but m_editable refuses that case by
// itself.
bool ArtistPanel::m_streaming() const
{
    const auto editor = m_editor.lock();
    if (!editor) return false;
    const Data::Artist& artist = editor->editedArtist();
    return artist.type == Data::ArtistType::streaming || artist.service.has_value() ||
           artist.objectSource == Data::ObjectSource::streamingTemp;
}

bool ArtistPanel::m_editable() const
{
    const auto editor = m_editor.lock();
    return editor && !editor->readOnly() && !editor->busy() && !m_streaming();
}

// Safe to call while the user types: setText does not emit textEdited, so filling a field does not
// come back through that signal as an edit.
void ArtistPanel::fill()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    const Data::Artist& artist = editor->editedArtist();
    Controller::ArtistEditorHeaderInput input;
    input.editable = m_editable();
    input.streamingArtist = m_streaming();
    input.modified = editor->modified;
    input.storedPicture = artist.image_id.has_value();
    input.editKind = int(artist.type);
    input.artistFromStreaming = artist.objectSource == Data::ObjectSource::streamingTemp;
    if (input.streamingArtist) input.imageAddress = artist.imageUrl(400, 400);
    input.editedName = artist.name;
    input.editedSortName = artist.sortName;
    input.hasPictureBytes = !editor->shownPicture().empty();
    const Controller::ArtistEditorHeaderState state = Controller::artistEditorHeaderState(input);

    const QImage picture = imageOf(editor->shownPicture());
    m_headerImage->setImage(picture);
    // Any other background state leaves the image from the previous fill in place.
    if (state.background == Controller::ArtistEditorHeaderState::Background::picture)
        m_background->setImage(picture);
    else if (state.background == Controller::ArtistEditorHeaderState::Background::missingPicture)
        m_background->setImage(QImage());
    // Relies on m_background carrying a graphics effect from makePanelHeader; the pointer is used
    // unchecked.
    m_background->graphicsEffect()->setEnabled(state.blurShown);
    // The background is not in the header's layout, so it is sized here to cover the header, then
    // lowered behind the picture, name and close button.
    m_background->setGeometry(m_header->rect());
    m_background->lower();
    // The width is taken as at least 40, so a label not yet laid out still gets some text: a width
    // of 0 counts as 40, a width of 200 stays 200.
    m_headerName->setText(truncatedText(QString::fromStdString(state.headerName), m_headerName->font(),
                                        std::max(40, m_headerName->width())));
    const auto show = [](SuggestionField* field, const std::string& text, bool enabled) {
        const QString shown = QString::fromStdString(text);
        // The cursor of a field being typed in stays where it is.
        if (field->text() != shown) {
            field->setText(shown);
            // setText leaves the cursor at the end; moving it to the start shows the beginning of
            // a long name.
            field->setCursorPosition(0);
        }
        field->setEnabled(enabled);
    };
    show(m_name, state.name, state.nameEnabled);
    show(m_sortName, state.sortName, state.sortNameEnabled);
    m_picture->setImage(picture);
    m_picture->setReadOnlyImage(!state.pictureEditable);
    m_pictureChange->setEnabled(state.pictureChangeEnabled);
    m_pictureChange->setVisible(!state.pictureChangeHidden);
    showSaveButtons();
}

void ArtistPanel::showSaveButtons()
{
    const auto editor = m_editor.lock();
    // The condition is false without an editor, with nothing modified, or while the editor is
    // busy, even if changes are pending.
    if (showPanelSaveButtons({m_save, m_revert}, editor && editor->modified && !editor->busy())) m_logPlaces();
}

void ArtistPanel::m_logPlaces()
{
    logPanelPlaces(this, "Metadata artist panel controls:", {m_pageSelector, m_name, m_sortName, m_picture, m_pictureChange, m_save, m_revert, m_close});
}

void ArtistPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_logPlaces();
}

void ArtistPanel::showSaveProgress(std::optional<float> progress)
{
    // Asked before the overlay is updated, while it still tells whether a save was showing. The
    // test is for a missing value, not for zero: a progress of 0.0 is a running save.
    if (!progress && m_progress->isShown()) logMessage("Artist panel save finished", Util::LogInfo);
    m_progress->show(progress);
    // A save that ended shows what the editor now holds.
    if (!progress) fill();
    else showSaveButtons();
}

void ArtistPanel::showSaveEnded(const std::string& words)
{
    tellPanelSaveEnded({m_save, m_revert}, words);
}

// Runs for each key typed as well as on the field's own commit. Text equal to the editor's value
// is not sent, so leaving a field untouched is no edit.
void ArtistPanel::m_commit(SuggestionField* field)
{
    const auto editor = m_editor.lock();
    if (!editor || !m_editable()) return;
    const std::string text = field->text().toStdString();
    const Data::Artist& artist = editor->editedArtist();
    if (field == m_name && text != artist.name) editor->setName(text);
    if (field == m_sortName && text != artist.sortName) editor->setSortName(text);
    showSaveButtons();
}

void ArtistPanel::m_commitFocusedField()
{
    QWidget* focused = QApplication::focusWidget();
    for (SuggestionField* field : {m_name, m_sortName})
        if (field == focused) m_commit(field);
    // Focus is dropped only after the commit, and only if it lies inside this panel; a focused
    // widget elsewhere keeps it.
    if (focused && isAncestorOf(focused)) focused->clearFocus();
}

void ArtistPanel::m_pictureChanged(std::vector<std::uint8_t> jpeg)
{
    const auto editor = m_editor.lock();
    if (!editor || !m_editable()) return;
    editor->setPicture(std::move(jpeg));
    // Shows the new picture in the header, the background and the well together, and updates the
    // save buttons.
    fill();
    logMessage("Artist panel picture changed", Util::LogDebug);
}

void ArtistPanel::loadPictureFile()
{
    if (m_editable()) loadPanelPictureFile(m_picture, m_links.openPanel, "Select new artist picture image");
}

void ArtistPanel::save()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    // Must precede the save, so that text still in the focused field is part of what is written.
    m_commitFocusedField();
    editor->save();
    showSaveButtons();
}

void ArtistPanel::revert()
{
    const auto editor = m_editor.lock();
    if (!editor) return;
    // Hands pending text to the editor first, so that the revert covers it too; fill then puts the
    // editor's values back in the fields.
    m_commitFocusedField();
    editor->revert();
    fill();
}

void ArtistPanel::showPage(int page)
{
    // An index outside the stack is ignored: with two pages, 0 and 1 pass while -1 and 2 do
    // nothing.
    if (page < 0 || page >= m_pages->count()) return;
    m_pages->setCurrentIndex(page);
    m_pageSelector->setSelectedSegment(page);
    m_logPlaces();
}

int ArtistPanel::page() const
{
    return m_pages->currentIndex();
}

// Uses nearly every control without a null check, so it may run only once the header, pages and
// footer are built.
void ArtistPanel::reloadTheme()
{
    m_pageSelector->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 13.5 : 10));
    m_headerName->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 18.5 : 14));
    setPanelTextColour(m_headerName, Theme::Colour::text);
    const QFont font = panelFont();
    for (QLabel* label : {m_nameLabel, m_sortNameLabel}) {
        label->setFont(font);
        setPanelTextColour(label, Theme::Colour::secondaryText);
    }
    for (SuggestionField* field : {m_name, m_sortName}) {
        field->setFont(font);
        setPanelTextColour(field, Theme::Colour::text);
    }
    for (QPushButton* button : {m_pictureChange, m_save, m_revert}) {
        button->setFont(font);
        setPanelTextColour(button, Theme::Colour::secondaryText);
    }
    m_picture->reloadTheme();
    m_header->update();
    m_main->update();
}

}  // namespace Corvelane::Ui
