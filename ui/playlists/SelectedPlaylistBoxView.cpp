// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/BoxControls.h"
#include "ui/controls/EnclosedTextField.h"
#include "ui/controls/OverlayViews.h"
#include "ui/controls/TextViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/LocalText.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Corvelane::Ui {

namespace {

// Picks between two point sizes by the theme's large font setting, so `sized(16, 12)` gives 16
// with the large font and 12 without. The constructor is the only caller here, so the setting is
// read once, while the box is being built.
double sized(double large, double normal)
{
    return Theme::largeFontEnabled() ? large : normal;
}

// Qt's own text colour of a widget, from the theme's colour.
void setTextColour(QWidget& widget, Theme::Colour colour)
{
    // Both roles are set because text edits draw with `Text` and labels with `WindowText`; one
    // helper then serves either kind. The palette is changed as a copy and set back, which keeps
    // the widget's other colours.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Text, qColor(colour));
    palette.setColor(QPalette::WindowText, qColor(colour));
    widget.setPalette(palette);
}

// In device-independent pixels. It fixes the size of the picture's label and bounds the scaling in
// `m_showPicture()`, so the two stay in step.
constexpr int kPictureSide = 64;

// One of the box's drawn buttons, named for scripts and readers by its help text.
ArtworkButton* boxButton(ArtworkKind kind, const char* objectName, const char* helpKey)
{
    // Made without a parent: the button gets its owner when the row holding it joins the editor's
    // layout. A button that is never put in a layout would have to be deleted by the caller.
    auto* button = new ArtworkButton(kind);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(inAppHelpText(helpKey));
    button->setToolTip(inAppHelpText(helpKey));
    button->setFixedSize(18, 18);
    return button;
}

}  // namespace

// Builds two parts in one column: the title row, which stays, and `m_editor`, which holds
// everything that folds away. The callbacks `selectedNode`, `showFiltersEditor` and `focusOutline`
// are still unset here, so each use tests them first. Signals are connected after the controls
// they use exist, and the first `setExpanded()` comes last because it reaches the expand button,
// the editor and, through `m_logState()`, the rest of the controls.
SelectedPlaylistBoxView::SelectedPlaylistBoxView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectedPlaylistBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);

    auto* titleRow = new QHBoxLayout;
    auto* expand = new BoxExpandButton;
    expand->setObjectName(QStringLiteral("selectedExpandButton"));
    expand->setAccessibleName(localText("PlaylistSelectedBoxTitle"));
    expand->setFixedSize(16, 16);
    m_expandButton = expand;
    auto* title = new QLabel(localText("PlaylistSelectedBoxTitle"));
    title->setObjectName(QStringLiteral("editorTitleLabel"));
    title->setFont(faceFont("Rubik-Regular", sized(16, 12)));
    setTextColour(*title, Theme::Colour::text);
    titleRow->addWidget(expand);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    // A click is the user's own choice, so this is the call that passes `remember` as true and has
    // the presenter store it.
    connect(expand, &QAbstractButton::clicked, this, [this] { setExpanded(!m_editor->isVisible(), true); });

    m_editor = new QWidget;
    m_editor->setObjectName(QStringLiteral("selectedEditorContainer"));
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(4);

    auto* nameRow = new QHBoxLayout;
    // The name sits on a bottom rule that lights up while the name is edited.
    auto* nameBorder = new BorderView;
    nameBorder->setObjectName(QStringLiteral("playlistNameBorder"));
    nameBorder->bottomOnly = true;
    nameBorder->borderWidth = 1;
    nameBorder->setBorderColor(qColor(Theme::Colour::tertiaryText));
    auto* nameField = new EnclosedTextField(nameBorder);
    nameField->borderColor = qColor(Theme::Colour::tertiaryText);
    nameField->borderHighlightedColor = qColor(Theme::Colour::controlHighlighted);
    auto* nameLine = new QHBoxLayout(nameBorder);
    nameLine->setContentsMargins(0, 0, 0, 2);
    nameLine->addWidget(nameField);
    m_name = nameField;
    m_name->setObjectName(QStringLiteral("playlistName"));
    m_name->setAccessibleName(inAppHelpText("Tooltip_PlaylistEditor_Edition_Name"));
    m_name->setPlaceholderText(localText("PlaylistNamePlaceholder"));
    m_name->setToolTip(inAppHelpText("Tooltip_PlaylistEditor_Edition_Name"));
    m_name->setFont(faceFont("Rubik-Regular", sized(16, 12)));
    m_name->setFrame(false);
    // `m_shortcut` is kept as a `Button` because its on or off state is set and read later. The
    // other two are only enabled, hidden or listened to, for which `QAbstractButton` is enough.
    auto* shortcut = boxButton(ArtworkKind::playlistsShortcut, "shortcutButton", "Tooltip_PlaylistEditor_Edition_Shortcut");
    m_shortcut = shortcut;
    auto* remove = boxButton(ArtworkKind::playlistsDelete, "deleteButton", "Tooltip_PlaylistEditor_Edition_Trash");
    m_delete = remove;
    auto* filter = boxButton(ArtworkKind::playlistsOpenFilter, "filterEditorButton", "Tooltip_PlaylistEditor_Edition_Filter");
    m_filterEditor = filter;
    nameRow->addWidget(nameBorder, 1);
    nameRow->addWidget(filter);
    nameRow->addWidget(shortcut);
    nameRow->addWidget(remove);
    editor->addLayout(nameRow);

    auto* pictureRow = new QHBoxLayout;
    auto* pictureColumn = new QVBoxLayout;
    // The plus sign stands in the well while there is no picture; `m_showPicture()` goes back to
    // it when one is cleared or cannot be decoded.
    m_picture = new QLabel(QStringLiteral("+"));
    m_picture->setObjectName(QStringLiteral("playlistImage"));
    m_picture->setAccessibleName(localText("PlaylistImageChange"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFixedSize(kPictureSide, kPictureSide);
    m_picture->setFont(faceFont("Rubik-Light", 28));
    // A label does not paint its own background by default, so without this the `Window` colour
    // set below would not show around the plus sign or a picture narrower than the well.
    m_picture->setAutoFillBackground(true);
    QPalette well = m_picture->palette();
    well.setColor(QPalette::Window, qColor(Theme::Colour::panelBackground));
    well.setColor(QPalette::WindowText, qColor(Theme::Colour::control));
    m_picture->setPalette(well);
    m_changePicture = new QPushButton(localText("PlaylistImageChange"));
    m_changePicture->setObjectName(QStringLiteral("selPlChangeImageButton"));
    m_changePicture->setFlat(true);
    m_changePicture->setFont(faceFont("Rubik-Italic", sized(15, 11)));
    setTextColour(*m_changePicture, Theme::Colour::secondaryText);
    pictureColumn->addWidget(m_picture);
    pictureColumn->addWidget(m_changePicture);
    pictureColumn->addStretch(1);
    m_info = new QLabel;
    m_info->setObjectName(QStringLiteral("selPlaylistInfosLabel"));
    m_info->setFont(faceFont("Rubik-Regular", sized(15.5, 11.5)));
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_info->setWordWrap(true);
    setTextColour(*m_info, Theme::Colour::tertiaryText);
    pictureRow->addLayout(pictureColumn);
    pictureRow->addWidget(m_info, 1);
    editor->addLayout(pictureRow);

    // Its placeholder goes while it has the keyboard, so that an empty description being typed
    // shows nothing but the caret.
    m_description = new TextView;
    m_description->setObjectName(QStringLiteral("descriptionTextView"));
    m_description->setAccessibleName(localText("PlaylistDescriptionPlaceholder"));
    m_description->setPlaceHolderString(localText("PlaylistDescriptionPlaceholder"));
    QFont placeholder = faceFont("Rubik-LightItalic", sized(14, 10.5));
    placeholder.setItalic(true);
    m_description->setPlaceHolderFont(placeholder);
    m_description->setFont(faceFont("Rubik-Regular", sized(14, 10.5)));
    // The text sits on a rounded patch of the panel's background, drawn by its scroll view.
    auto* descriptionScroll = new BorderedScrollView;
    m_descriptionScroll = descriptionScroll;
    descriptionScroll->setObjectName(QStringLiteral("descriptionScrollView"));
    // A reader meets the scroll view before the text in it: both are the description.
    descriptionScroll->setAccessibleName(localText("PlaylistDescriptionPlaceholder"));
    descriptionScroll->backgroundColor = qColor(Theme::Colour::panelBackground);
    descriptionScroll->cornerRadius = 4;
    descriptionScroll->setWidgetResizable(true);
    descriptionScroll->setFixedHeight(64);
    m_description->setFrameShape(QFrame::NoFrame);
    // The text widget would otherwise paint its `Base` colour over the rounded patch behind it.
    QPalette clear = m_description->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_description->setPalette(clear);
    // Has to come before the fill is turned off below, since it is this call that turns it on.
    descriptionScroll->setWidget(m_description);
    // The scroll view gives its content a filled background, which would hide the patch.
    m_description->setAutoFillBackground(false);
    editor->addWidget(descriptionScroll);
    column->addWidget(m_editor);

    // Qt sends `editingFinished` on Return and again when the field loses the keyboard, so one
    // edit can arrive twice; `m_nameEdited()` drops the second by comparing with `m_shownName`.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_nameEdited(); });
    connect(m_changePicture, &QPushButton::clicked, this, [this] { m_pickPictureFile(); });
    connect(m_filterEditor, &QAbstractButton::clicked, this, [this] {
        if (showFiltersEditor) showFiltersEditor();
    });
    // The node is asked for at the click, not remembered from the last fill, so the button acts on
    // the row selected now. With no presenter or no selection the click does nothing.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        const auto presenter = m_locked();
        const auto node = selectedNode ? selectedNode() : std::nullopt;
        if (presenter && node) presenter->deletePlaylist(*node);
    });
    // Whether to add or remove is decided by what the presenter holds for the playlist, not by the
    // state the button is drawn in.
    connect(m_shortcut, &QAbstractButton::clicked, this, [this] {
        const auto presenter = m_locked();
        const auto node = selectedNode ? selectedNode() : std::nullopt;
        if (!presenter || !node) return;
        // Either call rebuilds the tree and refills the box.
        if (presenter->hasPlaylistShortcut(node->ref))
            presenter->removePlaylistShortcut(*node);
        else
            presenter->addPlaylistShortcut(*node);
    });
    // A description is written when the user leaves it, as the name is on Return.
    m_description->installEventFilter(this);
    // Starts open without storing anything; `setPresenter()` later replaces this with the user's
    // stored choice.
    setExpanded(true, false);
}

// The pointer is stored first because both steps after it lock it. The fold is taken from the
// presenter and so is not written back to it. With an expired or empty pointer the fold stays as
// it is and `reload()` fills the box from a default state.
void SelectedPlaylistBoxView::setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter)
{
    m_presenter = std::move(presenter);
    if (const auto alive = m_locked()) setExpanded(alive->selectedBoxExpanded(), false);
    reload();
}

bool SelectedPlaylistBoxView::expanded() const
{
    // Asks whether the editor itself was hidden, not whether it is on screen. In a panel that is
    // not shown, `isVisible()` is false even for an open editor, while this still answers true.
    return !m_editor->isHidden();
}

// `remember` separates the user's choice from openings made by the code: with false the
// presenter's stored value is left alone. Without a live presenter the editor still opens or
// folds, and nothing is stored.
void SelectedPlaylistBoxView::setExpanded(bool expanded, bool remember)
{
    m_editor->setVisible(expanded);
    m_expandButton->setState(expanded ? 1 : 0);
    if (remember)
        if (const auto presenter = m_locked()) presenter->setSelectedBoxExpanded(expanded);
    m_logState();
}

void SelectedPlaylistBoxView::reload()
{
    const auto presenter = m_locked();
    if (!presenter) {
        // With the presenter gone the box is filled from a default-built state, so it does not go
        // on showing the last playlist's text.
        m_apply(Playlists::SelectedPlaylistBoxState{});
        return;
    }
    // A pending creation keeps its editor.
    if (const auto state = presenter->selectedBoxState()) m_apply(*state);
}

void SelectedPlaylistBoxView::showInfo(const std::string& info, bool shown)
{
    m_info->setText(QString::fromStdString(info));
    m_info->setVisible(shown);
}

// Fills the controls from one computed state. `m_filling` is up for the whole fill because
// disabling a field that has the keyboard takes the focus from it, which reports an edit;
// `m_nameEdited()` and `m_descriptionEdited()` ignore reports made meanwhile. `m_shownName` and
// `m_shownDescription` are the values later edits are compared with, so they are set along with
// the texts.
void SelectedPlaylistBoxView::m_apply(const Playlists::SelectedPlaylistBoxState& state)
{
    m_filling = true;
    m_shownName = state.name;
    m_name->setText(QString::fromStdString(state.name));
    m_name->setEnabled(state.nameEnabled);
    m_name->setReadOnly(!state.nameEditable);
    m_shownDescription = state.description;
    if (state.styledDescription)
        m_description->setPlainText(QString::fromStdString(state.styledDescription->plainText()));
    else
        m_description->setPlainText(QString::fromStdString(state.description));
    m_info->setText(QString::fromStdString(state.infoText));
    m_info->setVisible(state.infoShown);
    m_shortcut->setEnabled(state.shortcutEnabled);
    m_shortcut->setState(state.shortcutOn ? 1 : 0);
    // A state without `controls` leaves the filter button, the picture button, the description's
    // access and colour, and the delete button as the last fill set them.
    if (state.controls) {
        const auto& controls = *state.controls;
        m_filterEditor->setEnabled(controls.filterEditorEnabled);
        m_filterEditor->setVisible(controls.filterEditorShown);
        m_changePicture->setEnabled(controls.changePictureEnabled);
        m_description->setReadOnly(!controls.descriptionEditable);
        setTextColour(*m_description, controls.descriptionColour == Playlists::BoxTextColour::secondaryText
                                          ? Theme::Colour::secondaryText
                                          : Theme::Colour::tertiaryText);
        m_delete->setEnabled(controls.deleteEnabled);
    }
    // Comes after `controls` so that it wins: an empty box offers no shortcut, deletion or filter
    // whatever was enabled above.
    if (state.empty) {
        m_shortcut->setEnabled(false);
        m_delete->setEnabled(false);
        m_filterEditor->setVisible(false);
    }
    // Three cases: bytes replace the picture, `pictureCleared` brings back the plus sign, and
    // neither of them leaves the picture shown as it is.
    if (!state.picture.empty())
        m_showPicture(state.picture);
    else if (state.pictureCleared)
        m_showPicture({});
    m_filling = false;
    // Moves the keyboard only if the name has it, so a fill never takes it from another widget.
    // `m_filling` is already down here, but the name field losing the keyboard starts no rename:
    // `m_nameEdited()` finds the text equal to the `m_shownName` set above.
    if (state.focusOutline && focusOutline && m_name->hasFocus()) focusOutline();
    m_logState();
}

// Sets the controls directly instead of through `m_apply()`, since the new playlist has no
// computed state yet. It raises `m_filling` for the same reason as there. Shortcut, delete and
// filter are disabled until a later fill enables them.
void SelectedPlaylistBoxView::showNewPlaylist(const std::string& title, std::size_t trackCount, double seconds)
{
    const auto presenter = m_locked();
    m_filling = true;
    // Opened for the new playlist only: the user's stored choice stays.
    if (!expanded()) setExpanded(true, false);
    m_shortcut->setEnabled(false);
    m_delete->setEnabled(false);
    m_filterEditor->setEnabled(false);
    m_shownName = title;
    m_name->setText(QString::fromStdString(title));
    m_name->setEnabled(true);
    m_name->setReadOnly(false);
    m_description->setPlainText({});
    // The picture can be chosen only with a live presenter, no pending parent, and a kind numbered
    // below `streamingNormal`. The kinds are compared by number, so reordering `PlaylistType`
    // changes which of them are locked.
    const bool pictureLocked = !presenter || presenter->pendingParent ||
                               static_cast<int>(presenter->pendingKind) >= static_cast<int>(Data::PlaylistType::streamingNormal);
    m_changePicture->setEnabled(!pictureLocked);
    m_showPicture({});
    // With no tracks the line is hidden, which also keeps the previous playlist's count from
    // staying in view.
    if (trackCount > 0) {
        m_info->setText(QString::fromStdString(Playlists::boxTracksAndDurationText(std::int64_t(trackCount), seconds)));
        m_info->show();
    } else {
        m_info->hide();
    }
    m_filling = false;
    m_logState();
}

// Empty bytes and bytes that Qt cannot decode end the same way, with a null image: the plus sign
// returns and `m_hasPicture` is false.
void SelectedPlaylistBoxView::m_showPicture(const std::vector<std::uint8_t>& bytes)
{
    QImage image;
    if (!bytes.empty()) image.loadFromData(bytes.data(), int(bytes.size()));
    m_hasPicture = !image.isNull();
    if (!m_hasPicture) {
        // A label shows either a pixmap or a text, so the text is set last to be the one that
        // stays.
        m_picture->setPixmap({});
        m_picture->setText(QStringLiteral("+"));
        return;
    }
    // Scaled in physical pixels and then marked with the screen's ratio, which keeps it sharp. At
    // a ratio of 2 a 400 by 200 picture becomes 128 by 64 pixels and is drawn 64 by 32, its
    // proportions kept within the well.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image.scaled(QSize(kPictureSide, kPictureSide) * ratio, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_picture->setPixmap(pixmap);
}

// Hands a changed name to the presenter, as a rename or as the creation of a pending playlist.
// Fills, read-only fields and unchanged text are dropped first. The node is taken now, so the
// queued call renames the playlist that was selected when the edit ended, even if the selection
// has moved since.
void SelectedPlaylistBoxView::m_nameEdited()
{
    if (m_filling || m_name->isReadOnly()) return;
    const std::string typed = m_name->text().toStdString();
    const auto presenter = m_locked();
    const auto node = selectedNode ? selectedNode() : std::nullopt;
    // A missing node does not stop the edit here, because a playlist being created may have none;
    // the queued call decides.
    if (!presenter || typed == m_shownName) return;
    // Noted before the call is queued. After "Mix" is changed to "Mix 2" with Return, the field
    // losing the keyboard finds "Mix 2" already noted and queues no second rename.
    m_shownName = typed;
    // The rename rebuilds the tree and refills this box: it runs once the editor is done.
    QMetaObject::invokeMethod(
        this,
        [this, weak = m_presenter, node, typed] {
            // The presenter may go before the event loop reaches this call, so it is locked again.
            // If the box itself goes first, Qt drops the call, as the box is its context object.
            const auto alive = weak.lock();
            if (!alive) return;
            if (alive->creatingPlaylist) {
                alive->renameOrCreate(node.value_or(Playlists::PlaylistTreeNode{}), typed);
                return;
            }
            // Without a node, or when the presenter refuses the name, the box is refilled so that
            // the typed text does not stay as if it had been accepted.
            if (!node || !alive->renameOrCreate(*node, typed)) reload();
        },
        Qt::QueuedConnection);
}

// Unlike a name, a description needs a selected node even while a playlist is being created, and
// it is handed over at once, not queued. The new text is noted before the presenter is called, so
// a further loss of focus with the same text writes nothing.
void SelectedPlaylistBoxView::m_descriptionEdited()
{
    if (m_filling || m_description->isReadOnly()) return;
    const std::string typed = m_description->toPlainText().toStdString();
    const auto presenter = m_locked();
    const auto node = selectedNode ? selectedNode() : std::nullopt;
    if (!presenter || !node || typed == m_shownDescription) return;
    m_shownDescription = typed;
    presenter->setPlaylistDescription(*node, typed);
}

void SelectedPlaylistBoxView::m_pickPictureFile()
{
    const QString chosen = QFileDialog::getOpenFileName(this, localText("PlaylistImageChange"), QString(),
                                                        QStringLiteral("Images (*.jpg *.jpeg *.png *.tif *.tiff *.webp)"));
    // An empty path means the dialog was cancelled. The playlist is looked up in
    // `choosePicture()`, after the dialog has closed, so the picture goes to the one selected by
    // then.
    if (chosen.isEmpty()) return;
    if (const auto bytes = readPictureFile(chosen.toStdString())) choosePicture(*bytes);
}

std::optional<std::vector<std::uint8_t>> readPictureFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() < 0 || std::uint64_t(file.size()) > kPictureFileLimit)
        return std::nullopt;
    // Asks for one byte more than the limit, 67,108,865 in all: a file of exactly 67,108,864 bytes
    // is accepted, and the extra byte is what shows that there was more to read.
    const QByteArray read = file.read(qint64(kPictureFileLimit) + 1);
    // A file that grew while it was read is refused too.
    if (std::uint64_t(read.size()) > kPictureFileLimit) return std::nullopt;
    return std::vector<std::uint8_t>(read.begin(), read.end());
}

void SelectedPlaylistBoxView::choosePicture(const std::vector<std::uint8_t>& bytes)
{
    const auto presenter = m_locked();
    const auto node = selectedNode ? selectedNode() : std::nullopt;
    // The button's enabled state doubles as the permission to change the picture, so calls that do
    // not come from the button are held to it as well.
    if (!presenter || !node || !m_changePicture->isEnabled()) return;
    // The presenter stores it scaled to its size limit and refills the box.
    presenter->setPlaylistImage(*node, bytes);
}

bool SelectedPlaylistBoxView::eventFilter(QObject* watched, QEvent* event)
{
    // Losing the keyboard also covers the window being deactivated, so this can run several times
    // in one edit. The event is only observed and still reaches the text view, which has its own
    // work to do on it.
    if (watched == m_description && event->type() == QEvent::FocusOut) m_descriptionEdited();
    return QWidget::eventFilter(watched, event);
}

// Painting comes often; `m_logState()` writes only when its line has changed and alters no widget,
// so it does not cause another paint.
void SelectedPlaylistBoxView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Laid out by now: the places logged are those a click finds.
    m_logState();
}

// Scripts read the box as a user sees it: "Selected playlist box: expanded 1 name "Mix" info
// "..." picture 1 delete 1 shortcut 0;" and the places of its controls.
void SelectedPlaylistBoxView::m_logState()
{
    if (!placesLogged() || !m_name) return;
    // Line breaks in the information become " / ", which keeps the entry on one line for the
    // scripts that read it: "3 tracks" above "12 min" is written as "3 tracks / 12 min".
    std::string line = "Selected playlist box: expanded " + std::to_string(expanded() ? 1 : 0) + " name \"" +
                       m_name->text().toStdString() + "\" info \"" + m_info->text().replace('\n', " / ").toStdString() +
                       "\" picture " + std::to_string(m_hasPicture ? 1 : 0) + " delete " +
                       std::to_string(m_delete->isEnabled() ? 1 : 0) + " shortcut " +
                       std::to_string(m_shortcut->state()) + ";";
    // Positions are relative to the window, where a script clicks. Controls that are not visible
    // are left out, so a folded box gives the place of its expand button but none for the controls
    // inside the editor.
    for (QWidget* control : {static_cast<QWidget*>(m_expandButton), static_cast<QWidget*>(m_name),
                             static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_delete),
                             static_cast<QWidget*>(m_shortcut), m_descriptionScroll})
        if (control->isVisible() && window())
            line += placeText(control->objectName().toStdString(),
                              QRect(control->mapTo(window(), QPoint(0, 0)), control->size()));
    // Fills, folds and paints all end here, so a line equal to the last one written is dropped.
    if (line == m_logged) return;
    m_logged = line;
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui
