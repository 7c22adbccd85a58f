// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/onboarding/OnboardingOverlay.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "controller/app/AppController.h"
#include "controller/app/OnboardingPresenter.h"
#include "controller/app/PresenterPorts.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/settings/ITunesSettingsSection.h"
#include "presenters/settings/LibraryFolderRules.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "presenters/theme/Palette.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"
#include "ui/onboarding/OnboardingColours.h"
#include "ui/onboarding/ProductTourLayer.h"
#include "ui/settings/WatchedFolderActions.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace Corvelane::Ui {

namespace {

using Controller::OnboardingEvent;
using Controller::OnboardingShow;

// Runs the onboarding sheet laid over a window: a centred panel of pages, with tabs for folders
// and streaming services, and a layer for the product tour. A press becomes an event;
// onboardingStep turns it and m_state into an outcome, and m_apply carries that out by showing a
// page, opening or resuming the tour, or finishing through the app's presenter. The presenter
// holds an OnboardingWindow, which passes its calls on to the widget for as long as the widget
// exists. Requests to refresh the folders or services while the sheet is hidden set one shared
// flag, which the next show event serves. The constructor builds the controls and the tour layer
// before it applies the first event, because layout, focus and page changes use both without
// checking.
constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;

// Differs from plain() in the extra true handed to localizedString. The onboarding's own texts are
// looked up through this one, the texts shared with the settings pages through plain().
QString help(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

QString plain(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

QFont rubik(double size)
{
    return faceFont("Rubik-Regular", size);
}

// Three roles are set because labels draw with WindowText and push buttons with ButtonText, so one
// helper serves both. The palette stores the resolved colour, not the theme entry: the colour is
// that of the appearance at the moment of the call.
void colourText(QWidget* widget, Theme::Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, onboardingColour(colour));
    palette.setColor(QPalette::ButtonText, onboardingColour(colour));
    palette.setColor(QPalette::Text, onboardingColour(colour));
    widget->setPalette(palette);
}

// Labels wrap by default, since most hold sentences; a caller that wants a single line turns
// wrapping off afterwards, as the service tiles do for the name and the state.
QLabel* onboardingLabel(QWidget* parent, const char* name, double size, Theme::Colour colour)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(rubik(size));
    l->setWordWrap(true);
    colourText(l, colour);
    return l;
}

// The sheet's buttons are styled flat, which drops the toolkit's own focus mark: each draws
// the ring of the controls that draw themselves while it has the keyboard, in either theme.
class SheetButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The button paints itself first, so that the ring lies on top of its face and is not
        // covered by it.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        drawFocusRingIfFocused(painter, *this);
    }
};

// Makes a SheetButton rather than a plain QPushButton, so that whatever is built here shows the
// focus ring. The parent owns it; the caller connects it.
QPushButton* button(QWidget* parent, const char* name, const QString& title, double size)
{
    auto* b = new SheetButton(title, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(rubik(size));
    // Tab reaches it; a click leaves the keyboard where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The upper-cased, widely spaced lettering of the service tiles.
QFont spaced(double size)
{
    QFont font = rubik(size);
    // Absolute spacing adds the same 3 pixels between letters at any font size, where percentage
    // spacing would grow with the letters.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    return font;
}

// The widget the presenter holds as its view; the overlay itself belongs to the window.
class OnboardingWindow final : public Controller::OnboardingView {
public:
    explicit OnboardingWindow(OnboardingOverlay* overlay) : m_overlay(overlay) {}
    // Dropping the last reference to the view takes the sheet off the window too. After an
    // explicit close() the pointer is already null and this does nothing.
    ~OnboardingWindow() override { close(); }
    void updateFolderButtons() override
    {
        // The pointer turns null by itself when the window deletes the overlay along with its
        // other children, so a late call from the presenter falls through.
        if (m_overlay) m_overlay->updateFolderButtons();
    }
    void buildStreamingItems() override
    {
        if (m_overlay) m_overlay->buildStreamingItems();
    }
    void close() override
    {
        // Deleted on a later turn: the close may come from one of the overlay's own buttons.
        if (m_overlay) {
            // Hidden at once, so the sheet is gone for the user although the object lives until
            // control is back in the event loop.
            m_overlay->hide();
            m_overlay->deleteLater();
            logMessage("Onboarding closed", Util::LogInfo);
        }
        // Cleared without waiting for the deferred deletion: a second close, such as the
        // destructor's, must not hide, delete or log again.
        m_overlay = nullptr;
    }

private:
    // A QPointer and not an owning one, because the overlay is a child of the window and can be
    // deleted before this view is.
    QPointer<OnboardingOverlay> m_overlay;
};

}  // namespace

// The picture of the pages, drawn from the artwork when it has it.
class OnboardingPicture final : public View {
public:
    explicit OnboardingPicture(QWidget* parent) : View(parent) {}

protected:
    void drawView(QPainter& painter) override
    {
        Artwork::Face face;
        face.drawing = "drawOnboarding01";
        face.frame = {0, 0, double(width()), double(height())};
        // Read at each paint, so a repaint after a change of appearance draws the picture for the
        // new one.
        face.flags.darkMode = Theme::darkModeEnabled();
        drawFace(painter, face);
    }
};

// A service's small logo.
class ServiceLogoView final : public View {
public:
    ServiceLogoView(int service, QWidget* parent) : View(parent), m_service(service) {}

protected:
    void drawView(QPainter& painter) override
    {
        // Asked for at the widget's own size at each paint; m_fillStreaming fixes that at 36 by
        // 36.
        const auto image = streamingSmallLogo(m_service, width(), height(), true, true);
        Artwork::PainterCanvas canvas(painter);
        image.draw(canvas, {0, 0, double(width()), double(height())});
    }

private:
    int m_service;
};

// Pointers to the controls that m_build makes. Nothing here is owned: the widgets belong to their
// Qt parents and go with the overlay. After m_build the pointers stay as they are, and just rows
// and connectButtons change, each with its refill.
struct OnboardingOverlay::Parts {
    OnboardingPicture* picture = nullptr;
    QLabel* title = nullptr;
    QLabel* center = nullptr;
    QLabel* center2 = nullptr;
    // An empty widget at the top of the column, whose height m_showPage sets to push the picture
    // and title down.
    QWidget* titleSpacer = nullptr;
    QStackedWidget* tabs = nullptr;
    // Wraps the action button, so that the page can hide it or raise it with a margin without
    // touching the rest of the general tab.
    QWidget* bottom = nullptr;
    QPushButton* action = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* next = nullptr;
    QPushButton* skip = nullptr;
    // The folders tab.
    QTableWidget* folders = nullptr;
    QPushButton* addFirst = nullptr;
    QPushButton* add = nullptr;
    QLabel* dragDrop = nullptr;
    QLabel* itunesText = nullptr;
    QPushButton* itunes = nullptr;
    // The folders as the table last showed them: table row n is rows[n]. Row buttons carry a row
    // number and look the folder up here, so the table and this list must change together.
    std::vector<Settings::SyncFolderEntry> rows;
    // The streaming tab.
    QWidget* streaming = nullptr;
    QVBoxLayout* streamingRows = nullptr;
    // The Connect buttons of the present rows, kept for the log of places. Emptied at each refill,
    // since the old buttons are deleted.
    std::vector<QPushButton*> connectButtons;
};

// Order matters here. m_layOut and m_defaultButton use m_tour unchecked, so the layer must exist
// before the first of them runs. The first event is applied before show(), so the sheet appears
// with its page already set; the search for a default button copes with that, as isVisibleTo(this)
// does not need the overlay itself to be on screen.
OnboardingOverlay::OnboardingOverlay(QWidget* window, OnboardingStart start, OnboardingLinks links)
    : QWidget(window), m_links(std::move(links)), m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("onboarding"));
    // paintEvent draws no more than the tint and the panel, so the window's content must stay
    // visible where neither is drawn.
    setAttribute(Qt::WA_NoSystemBackground);
    // The window behind is out of reach while the sheet shows.
    holdKeyboard(*this);
    m_build();
    ProductTourLayer::Links tour;
    tour.host = m_links.host;
    tour.window = window ? window->window() : nullptr;
    // Evaluated when the tour asks and not when the sheet opens, so a sign-in made on the
    // streaming page counts. With no app, presenter or snapshot the answer is false.
    tour.streamingSignedIn = [this] {
        auto* app = m_links.app();
        const auto streaming =
            app ? std::dynamic_pointer_cast<Settings::StreamingSettingsPresenter>(app->streamingSettings) : nullptr;
        const auto snapshot = streaming ? streaming->snapshot() : nullptr;
        if (!snapshot) return false;
        for (const auto& service : snapshot->services)
            if (service.isLoggedIn) return true;
        return false;
    };
    tour.ended = [this](bool completed) { tourEnded(completed); };
    m_tour = new ProductTourLayer(std::move(tour), this);
    if (window) {
        // The overlay is in no layout of the window, so it watches the window's resize events to
        // keep covering it.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    m_layOut();
    m_apply(Controller::onboardingStep(m_state, start == OnboardingStart::ProductTour
                                                    ? OnboardingEvent::startProductTour
                                                    : OnboardingEvent::startInitialSetup));
    show();
    raise();
    logMessage(start == OnboardingStart::ProductTour ? "Onboarding shown: the product tour offer"
                                                     : "Onboarding shown: the initial setup",
               Util::LogInfo);
}

// Defaulted here and not in the header, because unique_ptr needs the full definition of Parts to
// delete it.
OnboardingOverlay::~OnboardingOverlay() = default;

// Creates the controls of all pages once. Titles, page texts and the action button's words are
// left empty here: m_showPage sets them for the page shown, and the folder and service rows come
// from their own fill methods.
void OnboardingOverlay::m_build()
{
    auto& p = *m_parts;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("onboardingPanel"));
    m_panel->setFixedSize(kPanelWidth, kPanelHeight);
    auto* column = new QVBoxLayout(m_panel);
    // Leaves 640 - 32 - 32 = 576 by 480 - 24 - 16 = 440 pixels for the content of the panel.
    column->setContentsMargins(32, 24, 32, 16);
    p.titleSpacer = new QWidget(m_panel);
    column->addWidget(p.titleSpacer);
    p.picture = new OnboardingPicture(m_panel);
    p.picture->setObjectName(QStringLiteral("onboardingPicture"));
    p.picture->setFixedSize(96, 96);
    column->addWidget(p.picture, 0, Qt::AlignHCenter);
    p.title = onboardingLabel(m_panel, "onboardingTitle", 17, Theme::Colour::text);
    p.title->setAlignment(Qt::AlignCenter);
    column->addWidget(p.title);
    p.center = onboardingLabel(m_panel, "onboardingText", 14, Theme::Colour::text);
    column->addWidget(p.center);
    p.tabs = new QStackedWidget(m_panel);
    p.tabs->setObjectName(QStringLiteral("onboardingTabs"));
    // The general tab holds the second text and the action button: the folders and streaming
    // tabs show neither.
    auto* general = new QWidget(p.tabs);
    auto* generalColumn = new QVBoxLayout(general);
    generalColumn->setContentsMargins(0, 0, 0, 0);
    p.center2 = onboardingLabel(general, "onboardingText2", 14, Theme::Colour::highlightedText);
    generalColumn->addWidget(p.center2);
    generalColumn->addStretch(1);
    p.bottom = new QWidget(general);
    generalColumn->addWidget(p.bottom);
    // General is added first, then folders, then streaming, which gives them the indexes 0, 1 and
    // 2. m_showPage casts a page's tab value straight to that index, so the order of these
    // additions must not change on its own.
    p.tabs->addWidget(general);
    // Folders.
    auto* folders = new QWidget(p.tabs);
    auto* foldersColumn = new QVBoxLayout(folders);
    foldersColumn->setContentsMargins(0, 0, 0, 0);
    p.folders = new QTableWidget(0, 4, folders);
    p.folders->setObjectName(QStringLiteral("onboardingFolderTable"));
    // Named as the settings' own folder table: a reader hears what the table lists.
    p.folders->setAccessibleName(plain("SettingsLocalLibraryTitle"));
    p.folders->horizontalHeader()->hide();
    p.folders->verticalHeader()->hide();
    p.folders->setSelectionMode(QAbstractItemView::NoSelection);
    p.folders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the sheet's next stop, as from everywhere else on it: the table's own Tab
    // went round its cells and never left the row.
    p.folders->setTabKeyNavigation(false);
    // The path takes the width that the state text and the two button columns leave. Columns 2 and
    // 3 hold the sync and remove buttons as cell widgets; the focus code in m_fillFolders relies
    // on those column numbers.
    p.folders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    p.folders->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    p.folders->setColumnWidth(2, 80);
    p.folders->setColumnWidth(3, 32);
    p.folders->setFont(rubik(10));
    foldersColumn->addWidget(p.folders, 1);
    p.addFirst = button(folders, "onboardingAddFirstFolderButton", help("OnboardingSetupFindMusicButton"), 13);
    foldersColumn->addWidget(p.addFirst, 0, Qt::AlignHCenter);
    p.add = button(folders, "onboardingAddFolderButton", plain("SettingsLocalLibraryAddButton"), 9);
    foldersColumn->addWidget(p.add, 0, Qt::AlignRight);
    p.dragDrop = onboardingLabel(folders, "onboardingDragDropText", 11.5, Theme::Colour::text);
    p.dragDrop->setText(help("OnboardingSetupFindMusicDragDrop"));
    foldersColumn->addWidget(p.dragDrop);
    auto* itunesRow = new QHBoxLayout;
    p.itunesText = onboardingLabel(folders, "onboardingItunesText", 12, Theme::Colour::text);
    p.itunesText->setText(help("OnboardingSetupFindMusicText2"));
    p.itunes = button(folders, "onboardingItunesButton", help("OnboardingSetupFindMusiciTunesButton"), 11.5);
    itunesRow->addWidget(p.itunesText, 1);
    itunesRow->addWidget(p.itunes);
    foldersColumn->addLayout(itunesRow);
    p.tabs->addWidget(folders);
    // Both buttons do the same thing. The large one stands for an empty list and the small one for
    // a list with rows; m_fillFolders shows one or the other.
    connect(p.addFirst, &QPushButton::clicked, this, [this] { m_addFolders(); });
    connect(p.add, &QPushButton::clicked, this, [this] { m_addFolders(); });
    // Goes through the step function like a navigation press; the import itself starts in m_apply,
    // when the outcome asks for it.
    connect(p.itunes, &QPushButton::clicked, this, [this] { press(OnboardingEvent::importItunes); });
    // Streaming.
    p.streaming = new QWidget(p.tabs);
    p.streaming->setObjectName(QStringLiteral("onboardingStreamingRows"));
    p.streamingRows = new QVBoxLayout(p.streaming);
    p.streamingRows->setAlignment(Qt::AlignCenter);
    p.tabs->addWidget(p.streaming);
    // The stretch gives the tabs all the spare height, which keeps the navigation row at the
    // bottom of the panel whatever the page holds.
    column->addWidget(p.tabs, 1);

    auto* bottomRow = new QHBoxLayout(p.bottom);
    p.action = button(p.bottom, "onboardingActionButton", {}, 14);
    bottomRow->addWidget(p.action, 0, Qt::AlignCenter);
    // Sends the same event as Next: what the action means on a given page is for onboardingStep to
    // tell from m_state.
    connect(p.action, &QPushButton::clicked, this, [this] { press(OnboardingEvent::next); });

    auto* navigation = new QHBoxLayout;
    p.previous = button(m_panel, "onboardingPreviousButton", help("OnboardingButtonPrevious"), 12);
    p.skip = button(m_panel, "onboardingSkipButton", help("OnboardingButtonSkip"), 12);
    p.next = button(m_panel, "onboardingNextButton", help("OnboardingButtonNext"), 12);
    for (auto* b : {p.previous, p.skip, p.next}) {
        b->setFlat(true);
        colourText(b, Theme::Colour::secondaryText);
    }
    navigation->addWidget(p.previous);
    navigation->addStretch(1);
    navigation->addWidget(p.skip);
    navigation->addWidget(p.next);
    column->addLayout(navigation);
    connect(p.previous, &QPushButton::clicked, this, [this] { press(OnboardingEvent::previous); });
    connect(p.next, &QPushButton::clicked, this, [this] { press(OnboardingEvent::next); });
    connect(p.skip, &QPushButton::clicked, this, [this] { press(OnboardingEvent::skip); });
    for (auto* b : {p.addFirst, p.add, p.itunes, p.action}) {
        colourText(b, Theme::Colour::text);
        QPalette palette = b->palette();
        palette.setColor(QPalette::Button, onboardingColour(Theme::Colour::popupControlBackground));
        b->setPalette(palette);
    }
    // The table is filled with the panel's own background, so the list has no box of its own
    // colour on the sheet.
    QPalette panelPalette = p.folders->palette();
    panelPalette.setColor(QPalette::Base, onboardingColour(Theme::Colour::onboardingPanelBackground));
    panelPalette.setColor(QPalette::Text, onboardingColour(Theme::Colour::secondaryText));
    p.folders->setPalette(panelPalette);
}

// The way in for the sheet's own buttons. onboardingStep gets m_state and the event, and m_apply
// then reads the page to show from m_state, so the two calls belong together in this order.
void OnboardingOverlay::press(OnboardingEvent event)
{
    m_apply(Controller::onboardingStep(m_state, event));
}

// Carries out an outcome in a fixed order: the iTunes import, the action, the navigation buttons,
// the tint, then the keyboard. Opening the tour and finishing return early, so the outcome's
// visibility and tint are not applied for them; m_openTour sets the tint and the keyboard itself.
// An absent visibility or tint leaves what is there.
void OnboardingOverlay::m_apply(const Controller::OnboardingOutcome& outcome)
{
    auto& p = *m_parts;
    if (outcome.syncItunes) {
        auto* app = m_links.app();
        const auto local =
            app ? std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings) : nullptr;
        if (local && local->iTunes) local->iTunes->syncItunes();
        // Turned off straight away, so the import is not asked for twice. The next m_fillFolders
        // decides afresh from the section's synchronised state.
        p.itunes->setEnabled(false);
    }
    switch (outcome.action) {
    case Controller::OnboardingAction::showPage:
        m_showPage(m_state.page);
        // The keyboard may stay on the same button (Next): a reader is told the new page.
        announceToReader(*window(), p.title->text() + QLatin1Char('\n') + p.center->text());
        break;
    case Controller::OnboardingAction::openTour: m_openTour(false); return;
    case Controller::OnboardingAction::resumeTour: m_openTour(true); return;
    case Controller::OnboardingAction::finish: m_finish(outcome.finishCompleted, outcome.finishDeclined); return;
    case Controller::OnboardingAction::none: break;
    }
    // Applied after m_showPage, so that when the outcome names the buttons it overrides what the
    // page set for them, such as the fixed arrangement of page 10.
    if (outcome.visibility) {
        p.previous->setVisible(outcome.visibility->previous);
        p.next->setVisible(outcome.visibility->next);
        p.skip->setVisible(outcome.visibility->skip);
    }
    if (outcome.tint) {
        m_tint = *outcome.tint;
        update();
    }
    // Has to wait until the buttons' visibility is settled, because the default is picked among
    // those that show.
    if (outcome.action == Controller::OnboardingAction::showPage) m_focusDefault();
    m_logPlaces();
}

// The button that Return presses when none has the keyboard, and where the keyboard starts on a
// page. The tour's own default wins while the tour shows; otherwise it is the first visible and
// enabled one of action, Next, Skip and Previous. On the folders tab, for example, the general tab
// is hidden and the action button with it, so Next is taken if it shows. Null when none qualifies.
QAbstractButton* OnboardingOverlay::m_defaultButton() const
{
    auto& p = *m_parts;
    if (m_tour->isVisible()) return m_tour->defaultButton();
    for (QPushButton* b : {p.action, p.next, p.skip, p.previous})
        if (b->isVisibleTo(this) && b->isEnabled()) return b;
    return nullptr;
}

void OnboardingOverlay::m_focusDefault()
{
    if (QAbstractButton* b = m_defaultButton()) b->setFocus(Qt::OtherFocusReason);
}

// Settles first which button the key stands for, then clicks it through the same path as the
// mouse. Escape has three meanings, tried in turn: close the tour, press Skip where it shows, or
// take the keyboard out of the folder list.
void OnboardingOverlay::keyPressEvent(QKeyEvent* event)
{
    auto& p = *m_parts;
    QAbstractButton* pressed = nullptr;
    if (isActivationKey(*event)) {
        // The button that has the keyboard, else the page's default.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        // A focused button elsewhere in the window does not count: just those inside the sheet may
        // be pressed from here.
        pressed = focused && isAncestorOf(focused) ? focused : m_defaultButton();
    } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_tour->isVisible()) {
            m_tour->close();
            return event->accept();
        }
        pressed = p.skip->isVisibleTo(this) ? p.skip : nullptr;
        // A page without Skip keeps the keyboard where Escape found it, but in the list of
        // folders, whose row would hold it: it goes back to the page's default button.
        const QWidget* focused = QApplication::focusWidget();
        if (!pressed && focused && (focused == p.folders || p.folders->isAncestorOf(focused))) {
            m_focusDefault();
            return event->accept();
        }
    }
    if (!pressed) return QWidget::keyPressEvent(event);
    // The key is accepted even when the button is off, so it is used up here and not passed on to
    // the parent widget.
    if (pressed->isEnabled()) pressed->click();
    event->accept();
}

// Fills the panel from the page's table entry. The second text and the bottom area can be shown,
// hidden or neither; in the last case they stay as the page before left them. A number with no
// entry changes nothing.
void OnboardingOverlay::m_showPage(int number)
{
    const auto* page = Controller::onboardingPage(number);
    if (!page) return;
    auto& p = *m_parts;
    p.tabs->setCurrentIndex(int(page->tab));
    // The set-up pages keep the title high; the tour pages bring it to the middle.
    p.titleSpacer->setFixedHeight(page->titlePriority == 1 ? 0 : 60);
    p.title->setText(help(page->titleKey));
    // The welcome promises a streaming step only where a service can be set up here.
    p.center->setText(help(number == 1 && !m_anyStreamingUsable() ? "OnboardingSetupWelcomeTextLocalOnly"
                                                                  : page->textKey));
    p.center->setFont(rubik(page->textSize));
    p.center->setAlignment(page->textCentred ? Qt::AlignHCenter : Qt::AlignJustify);
    if (page->secondText == OnboardingShow::shown) {
        QString second = help(page->secondKey);
        // The second paragraph is optional; when there is one, a blank line parts it from the
        // first.
        if (page->secondKey2) second = second + QStringLiteral("\n\n") + help(page->secondKey2);
        p.center2->setText(second);
        p.center2->setFont(rubik(page->secondSize));
        colourText(p.center2, page->secondHighlighted ? Theme::Colour::highlightedText : Theme::Colour::text);
        p.center2->setAlignment(page->secondCentred ? Qt::AlignHCenter : Qt::AlignJustify);
        p.center2->show();
    } else if (page->secondText == OnboardingShow::hidden) {
        p.center2->hide();
    }
    if (page->bottomArea == OnboardingShow::shown) {
        p.action->setText(help(page->actionKey));
        p.action->setChecked(false);
        // A negative offset raises the button by way of a bottom margin: -20 gives a margin of 20.
        // Zero or a positive offset gives no margin.
        p.bottom->setContentsMargins(0, 0, 0, page->actionCentreOffset < 0 ? int(-page->actionCentreOffset) : 0);
        p.bottom->show();
    } else if (page->bottomArea == OnboardingShow::hidden) {
        p.bottom->hide();
    }
    if (number == 10) {
        p.next->hide();
        p.skip->hide();
        p.previous->show();
    }
    // Pages 2 and 3 are filled at each visit, so going back to one shows the folders or services
    // as they are by then.
    if (number == 2) m_fillFolders();
    if (number == 3) m_fillStreaming();
}

// Hands the window over to the tour layer: no tint and no panel, while the overlay itself stays
// visible as the layer's parent. Resuming calls start(false), a fresh tour start(true). The
// keyboard is placed last, because m_defaultButton turns to the tour's button once the layer is
// visible.
void OnboardingOverlay::m_openTour(bool resume)
{
    m_tint = 0;
    m_panel->hide();
    update();
    m_tour->setGeometry(rect());
    m_state.tourStarted = true;
    m_tour->start(!resume);
    m_focusDefault();
}

void OnboardingOverlay::tourEnded(bool completed)
{
    // Comes before the step: with the panel hidden its buttons would count as invisible and none
    // could be given the keyboard.
    m_panel->show();
    m_apply(Controller::onboardingStep(m_state, OnboardingEvent::tourEnded, completed, true));
}

void OnboardingOverlay::m_finish(bool completed, bool declined)
{
    auto* app = m_links.app();
    logMessage(std::string("Onboarding finished, the tour ") +
                   (completed ? "completed" : declined ? "not completed, declined" : "not completed"),
               Util::LogInfo);
    // The presenter gets one flag for two cases: a completed tour and a declined one both pass
    // true, and false is left for a tour neither completed nor declined. The log line above keeps
    // the cases apart.
    if (app && app->onboarding) app->onboarding->finish(completed || declined);
}

void OnboardingOverlay::pageInstalled(int viewType)
{
    m_tour->pageInstalled(viewType);
}

void OnboardingOverlay::updateFolderButtons()
{
    // Off screen, the controls are rebuilt once, when the overlay shows.
    if (!isVisible()) {
        m_needReload = true;
        return;
    }
    m_fillFolders();
}

void OnboardingOverlay::buildStreamingItems()
{
    if (!isVisible()) {
        // The same flag as for the folders: showEvent refills both lists, whichever of them asked.
        m_needReload = true;
        return;
    }
    m_fillStreaming();
}

void OnboardingOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_needReload) return;
    // Cleared before the fills, so a request that arrives while they run is not wiped out by them.
    m_needReload = false;
    m_fillFolders();
    m_fillStreaming();
}

// Brings the table in line with the presenter's folders without losing the keyboard. It notes
// where the keyboard is, takes the new list, works out where the keyboard should go, parks it on a
// control that survives, updates the rows, and places it at the end. Without a presenter the table
// is left as it was.
void OnboardingOverlay::m_fillFolders()
{
    auto& p = *m_parts;
    auto* app = m_links.app();
    const auto local =
        app ? std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings) : nullptr;
    if (!local) return;
    // Where the keyboard is among the rows before they change: which folder's row, and on which
    // of its controls (-1: the table itself).
    QWidget* focused = QApplication::focusWidget();
    // The starting -2 means that the keyboard is outside the table and its buttons, and then
    // nothing below moves it.
    int heldRow = -1, heldColumn = -2;
    if (focused && focused == p.folders) {
        heldRow = p.folders->currentRow();
        heldColumn = -1;
    }
    for (int row = 0; focused && heldColumn == -2 && row < p.folders->rowCount(); ++row)
        for (int column : {2, 3})
            if (p.folders->cellWidget(row, column) == focused) {
                heldRow = row;
                heldColumn = column;
            }
    const bool held = heldColumn != -2;
    const std::optional<Settings::SyncFolderEntry> heldFolder =
        held && heldRow >= 0 && heldRow < int(p.rows.size()) ? std::optional(p.rows[std::size_t(heldRow)]) : std::nullopt;
    // The held folder was copied out just above, because from here on the old row numbers no
    // longer say which folder they meant.
    p.rows = local->syncFolders;
    const bool empty = p.rows.empty();
    // Where it goes: the same control of its folder's row, wherever that row now is; the row
    // itself where that control is turned off; the row that takes the place of a folder that
    // went; the page's Add Folder once no row is left. Never to nothing or on to whatever
    // control follows, as the toolkit does with a control turned off or taken away.
    int toRow = -1, toColumn = -1;
    if (held && !empty) {
        // Path and volume together identify a folder, as the same path can exist on two volumes.
        const auto same = std::find_if(p.rows.begin(), p.rows.end(), [&heldFolder](const auto& folder) {
            return heldFolder && folder.path == heldFolder->path && folder.volumeUuid == heldFolder->volumeUuid;
        });
        // When the folder is gone its old position is clamped to the new list. Of four rows with
        // row 3 held and removed, three remain and clamp(3, 0, 2) gives row 2; with row 1 removed,
        // it stays 1, now the folder that moved up. A table with no current row holds -1, which
        // becomes 0.
        toRow = same != p.rows.end() ? int(same - p.rows.begin()) : std::clamp(heldRow, 0, int(p.rows.size()) - 1);
        const auto& folder = p.rows[std::size_t(toRow)];
        if (same != p.rows.end() && heldColumn == 2 && Settings::folderSyncButton(folder).enabled) toColumn = 2;
        if (same != p.rows.end() && heldColumn == 3 && !folder.deleting) toColumn = 3;
    }
    // True when the very button that has the keyboard stays in its row and stays enabled. As
    // buttons are reused, nothing needs moving then, and the keyboard is left alone.
    const bool staysPut = held && !empty && toColumn >= 0 && toRow == heldRow && toColumn == heldColumn;
    // Kept aside on a control that stays while the rows change, then placed.
    if (held && !staysPut) {
        if (empty) {
            // Shown ahead of its turn, because a hidden button cannot take the keyboard.
            p.addFirst->setVisible(true);
            focusByTab(*p.addFirst, true);
        } else {
            p.folders->setFocus(Qt::OtherFocusReason);
        }
    }
    p.folders->setVisible(!empty);
    p.add->setVisible(!empty);
    p.addFirst->setVisible(empty);
    // Offered unless the section reports itself synchronised; with no iTunes section the button
    // stays on.
    p.itunes->setEnabled(!(local->iTunes && local->iTunes->lines().synchronised));
    // A row's buttons are kept and brought up to date, not made again: the state of a folder
    // changes at any moment (its synchronisation starting or ending), and a button with the
    // keyboard that went away left the keyboard nowhere, the next Tab starting the page over.
    p.folders->setRowCount(int(p.rows.size()));
    for (int row = 0; row < int(p.rows.size()); ++row) {
        const auto& folder = p.rows[std::size_t(row)];
        auto* path = new QTableWidgetItem(QString::fromStdString(folder.path));
        path->setForeground(onboardingColour(Theme::Colour::secondaryText));
        // The table owns its items and deletes the one it replaces, so a new item on each refill
        // does not pile up.
        p.folders->setItem(row, 0, path);
        const auto state = Settings::folderStateText(folder);
        // The state comes either as a key to look up or, when the key is empty, as literal text to
        // show unchanged.
        QString stateText = state.key.empty() ? QString::fromStdString(state.literal) : plain(state.key.c_str());
        if (state.withDate)
            stateText += QLocale().toString(QDateTime::fromSecsSinceEpoch(folder.lastSyncTime), QLocale::ShortFormat);
        auto* stateItem = new QTableWidgetItem(stateText);
        stateItem->setForeground(state.colour == Settings::FolderStateColour::tertiary ? onboardingColour(Theme::Colour::tertiaryText)
                                 : state.colour == Settings::FolderStateColour::green  ? QColor(Qt::green)
                                                                                       : onboardingColour(Theme::Colour::text));
        p.folders->setItem(row, 1, stateItem);
        const auto sync = Settings::folderSyncButton(folder);
        auto* syncButton = qobject_cast<QPushButton*>(p.folders->cellWidget(row, 2));
        if (!syncButton) {
            syncButton = button(p.folders, "onboardingSyncFolderButton", QString(), 10);
            // The handler keeps the row number, not the folder. A reused button therefore acts on
            // whichever folder its row shows at the time of the click, looked up in p.rows.
            connect(syncButton, &QPushButton::clicked, this, [this, row] { m_syncFolder(row); });
            // The cells that hold buttons read as their buttons, not as nameless cells.
            setAccessibleCellWidget(*p.folders, row, 2, syncButton);
        }
        syncButton->setText(plain(sync.key.c_str()));
        auto* remove = qobject_cast<QPushButton*>(p.folders->cellWidget(row, 3));
        if (!remove) {
            remove = button(p.folders, "onboardingRemoveFolderButton", QStringLiteral("\u2212"), 10);
            remove->setAccessibleName(QStringLiteral("Remove Folder"));
            connect(remove, &QPushButton::clicked, this, [this, row, remove] { m_removeFolder(row, remove); });
            setAccessibleCellWidget(*p.folders, row, 3, remove);
        }
        // By now the keyboard has left any button that is about to be turned off; otherwise Qt
        // would pass it on to the next control.
        syncButton->setEnabled(sync.enabled);
        remove->setEnabled(!folder.deleting);
    }
    // Placed last, since the target button may have been made or enabled just now in the loop.
    if (held && !empty && !staysPut) {
        if (toColumn >= 0) {
            focusByTab(*p.folders->cellWidget(toRow, toColumn), true);
        } else {
            // On the table, its mark on a cell that shows it rather than one a button covers.
            p.folders->setCurrentCell(toRow, 0);
            focusByTab(*p.folders, true);
        }
    }
    m_logPlaces();
}

// An empty message means that nothing is missing for that service. One usable service is enough,
// and Last.fm is asked separately because it is not covered by the list of streaming services.
bool OnboardingOverlay::m_anyStreamingUsable()
{
    using Streaming::StreamingServiceRegistry;
    for (const auto service : Streaming::allServices)
        if (StreamingServiceRegistry::notSetUpMessage(service).empty()) return true;
    return StreamingServiceRegistry::lastfmNotSetUpMessage().empty();
}

// Throws the rows away and makes them again, unlike the folder table. Without a presenter the old
// rows stay; with a presenter but no snapshot the list ends up empty.
void OnboardingOverlay::m_fillStreaming()
{
    auto& p = *m_parts;
    auto* app = m_links.app();
    const auto streaming =
        app ? std::dynamic_pointer_cast<Settings::StreamingSettingsPresenter>(app->streamingSettings) : nullptr;
    if (!streaming) return;
    const auto snapshot = streaming->snapshot();
    while (auto* item = p.streamingRows->takeAt(0)) {
        // takeAt hands over the layout item but not the widget in it, so each is disposed of on
        // its own. The widget goes later, which keeps a button alive until a click being delivered
        // on it is over.
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    p.connectButtons.clear();
    if (!snapshot) return;
    for (const auto& service : snapshot->services) {
        auto* row = new QWidget(p.streaming);
        row->setObjectName(QStringLiteral("onboardingServiceTile"));
        auto* line = new QHBoxLayout(row);
        auto* logo = new ServiceLogoView(int(service.service), row);
        logo->setFixedSize(36, 36);
        line->addWidget(logo);
        auto* name = onboardingLabel(row, "onboardingServiceName", 11, Theme::Colour::text);
        name->setFont(spaced(11));
        name->setWordWrap(false);
        name->setText(QLocale().toUpper(QString::fromStdString(service.name)));
        // A service this computer holds no addresses for cannot be signed in to: its row says
        // what it lacks in place of a state, and its button takes no press.
        const bool usable = service.isLoggedIn || service.notSetUp.empty();
        // The stretch goes to whichever label needs the room: the name when the state is a short
        // word, the state when it is a message that has to wrap.
        line->addWidget(name, usable ? 1 : 0);
        auto* state = onboardingLabel(row, "onboardingServiceState", 11,
                            service.isLoggedIn ? Theme::Colour::highlightedText : Theme::Colour::tertiaryText);
        if (usable) {
            state->setFont(spaced(11));
            state->setWordWrap(false);
            state->setText(QLocale().toUpper(plain(service.isLoggedIn ? "SettingsStreamingConnected"
                                                                      : "SettingsStreamingDisconnected")));
        } else {
            state->setText(QString::fromStdString(service.notSetUp));
        }
        line->addWidget(state, usable ? 0 : 1);
        auto* connectButton = button(row, "onboardingConnectButton", plain("SettingsStrmConnect"), 11);
        // Replaces the shared name with one per service, made by appending the service's number: 2
        // gives onboardingConnectButton2.
        connectButton->setObjectName(QStringLiteral("onboardingConnectButton") + QString::number(int(service.service)));
        // On in one case of three: the service is set up and not signed in. Signed in or not set
        // up, it is off.
        connectButton->setEnabled(!service.isLoggedIn && usable);
        // Every service's button reads the same: a reader hears which service it signs in to.
        connectButton->setAccessibleName(itemAccessibleName(connectButton->text(), QString::fromStdString(service.name)));
        colourText(connectButton, Theme::Colour::text);
        // Copied, because service refers into the snapshot, which the click handler may outlive.
        const auto which = service.service;
        connect(connectButton, &QPushButton::clicked, this, [this, which] {
            auto* controller = m_links.app();
            // Looked up at the click and not captured, so the handler does not keep the presenter
            // alive and copes with its absence.
            const auto presenter = controller ? std::dynamic_pointer_cast<Settings::StreamingSettingsPresenter>(
                                                    controller->streamingSettings)
                                              : nullptr;
            if (presenter) presenter->connect(which);
        });
        line->addWidget(connectButton);
        p.connectButtons.push_back(connectButton);
        p.streamingRows->addWidget(row);
    }
    m_logPlaces();
}

// A link given by the owner takes precedence; without one the question comes up as a message box
// on the sheet's window.
std::unique_ptr<Alert> OnboardingOverlay::m_alert() const
{
    return m_links.alert ? m_links.alert() : makeMessageBoxAlert(window());
}

void OnboardingOverlay::m_addFolders()
{
    FolderQuestions questions;
    // Handed over as functions, so the presenter, the alert and the folder dialog are fetched when
    // the shared code calls for them.
    questions.local = [this]() -> std::shared_ptr<Settings::LocalLibrarySettingsPresenter> {
        auto* app = m_links.app();
        return app ? std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings)
                   : nullptr;
    };
    questions.alert = [this] { return m_alert(); };
    questions.openPanel = [this] {
        return m_links.openPanel ? m_links.openPanel() : makeFolderDialogOpenPanel(window());
    };
    addWatchedFolders(questions, "the onboarding");
}

// Asks before removing the folder in a row. The row is checked against the present list, and a
// folder already being deleted is left alone. The folder is copied, since a refill can replace
// p.rows while the question is open.
void OnboardingOverlay::m_removeFolder(int row, QAbstractButton* sender)
{
    auto& p = *m_parts;
    auto* app = m_links.app();
    if (!app || row < 0 || row >= int(p.rows.size())) return;
    const auto local = std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings);
    const auto folder = p.rows[std::size_t(row)];
    if (!local || folder.deleting) return;
    // The folder goes with its tracks: asked first, as the settings page asks. The button is
    // off while it is asked: the keyboard on it, or on the table a click gave it to, is on the
    // folder's row, not on to the next control as if Tab had been pressed.
    m_keyboardToRow(row, sender);
    // Follows the move of the keyboard, as turning off a focused button would send it elsewhere. A
    // later m_fillFolders sets the button from the folder's deleting flag again.
    sender->setEnabled(false);
    // The answer holds the presenter weakly, so an open question does not keep it alive.
    askWatchedFolderRemoval(*app, folder,
                            Controller::GeneralSettingsListModel::removeFolderAnswer(
                                std::weak_ptr<Settings::LocalLibrarySettingsPresenter>(local),
                                Settings::folderFullPath(folder), folder.volumeUuid, folder.mountPoint));
}

// Moves the keyboard to the folder's row if it is on the table or on the control given as from;
// anywhere else it stays. With a null from, just the table counts, so a sync button that was
// reached by Tab and pressed by key keeps the keyboard.
void OnboardingOverlay::m_keyboardToRow(int row, const QWidget* from)
{
    auto& p = *m_parts;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != p.folders && focused != from)) return;
    p.folders->setCurrentCell(row, 0);
    focusByTab(*p.folders, true);
}

void OnboardingOverlay::m_syncFolder(int row)
{
    auto& p = *m_parts;
    auto* app = m_links.app();
    if (!app || row < 0 || row >= int(p.rows.size())) return;
    const auto local = std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings);
    const auto& folder = p.rows[std::size_t(row)];
    // A click on the row's button gave the table the keyboard: its mark is on the row clicked.
    m_keyboardToRow(row, nullptr);
    if (local) local->resyncFolder(folder.path, folder.volumeUuid, folder.mountPoint);
}

// Reacts to the parent's resize and then lets the event go on, so that the window handles it as
// usual.
bool OnboardingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_layOut();
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingOverlay::m_layOut()
{
    // Centres the fixed-size panel: in a window of 1000 by 700 it lands at (1000 - 640) / 2 = 180
    // and (700 - 480) / 2 = 110. In a window narrower or lower than the panel the position turns
    // negative and both sides are cut alike.
    m_panel->move((width() - kPanelWidth) / 2, (height() - kPanelHeight) / 2);
    m_tour->setGeometry(rect());
}

void OnboardingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tint of 0, as during the tour, leaves the window behind untouched.
    if (m_tint > 0) painter.fillRect(rect(), onboardingColour(Theme::Colour::onboardingBackground, m_tint));
    if (m_panel->isVisible()) {
        QPainterPath rounded;
        // The panel is a direct child, so its geometry is already in the overlay's coordinates.
        // Its background is drawn here, beneath it, to get the rounded corners.
        rounded.addRoundedRect(QRectF(m_panel->geometry()), 8, 8);
        painter.fillPath(rounded, onboardingColour(Theme::Colour::onboardingPanelBackground));
    }
}

// Writes the visible controls and colours to the debug log when that is switched on. The state is
// read when the timer fires, not when this is called. The overlay is the timer's context, so
// nothing runs once it has been deleted.
void OnboardingOverlay::m_logPlaces()
{
    if (!placesLogged()) return;
    // Once the page's layout is done.
    QTimer::singleShot(0, this, [this] {
        auto& p = *m_parts;
        std::vector<QWidget*> controls = {p.previous, p.next, p.skip, p.action, p.addFirst, p.add, p.itunes};
        for (int row = 0; row < p.folders->rowCount(); ++row)
            if (auto* remove = p.folders->cellWidget(row, 3)) controls.push_back(remove);
        for (auto* b : p.connectButtons) controls.push_back(b);
        std::vector<QWidget*> shown;
        for (auto* c : controls)
            if (c->isVisibleTo(window())) shown.push_back(c);
        logMessage(placesLine(("Onboarding page " + std::to_string(m_state.page) + " places:").c_str(), shown,
                              window()),
                   Util::LogDebug);
        // Added after the line of places is written, so the picture appears just in the line of
        // controls.
        shown.push_back(p.picture);
        logMessage(classesLine("Onboarding page " + std::to_string(m_state.page) + " controls:", shown), Util::LogDebug);
        logMessage("Onboarding page " + std::to_string(m_state.page) + " look: panel " +
                       onboardingColour(Theme::Colour::onboardingPanelBackground).name().toStdString() + "; text " +
                       onboardingColour(Theme::Colour::text).name().toStdString() + ";",
                   Util::LogDebug);
    });
}

// Makes the sheet and the view that stands for it. The window owns the overlay; the caller's
// pointer owns the view, and letting go of that closes the sheet. A non-null made receives a
// guarded pointer to the overlay for direct use.
std::shared_ptr<Controller::OnboardingView> makeOnboardingView(QWidget* window, OnboardingStart start,
                                                               OnboardingLinks links, QPointer<OnboardingOverlay>* made)
{
    auto* overlay = new OnboardingOverlay(window, start, std::move(links));
    if (made) *made = overlay;
    return std::make_shared<OnboardingWindow>(overlay);
}

}  // namespace Corvelane::Ui
