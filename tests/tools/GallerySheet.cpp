// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GallerySheet.h"

#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/AudioCategoryLabel.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/EnclosedTextField.h"
#include "ui/controls/HeaderSlider.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/controls/Labels.h"
#include "ui/controls/OverlayViews.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/ProgressIndicator.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/SettingsBox.h"
#include "ui/controls/SettingsSlider.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TextButtons.h"
#include "ui/controls/TextViews.h"
#include "ui/controls/TitledBox.h"
#include "ui/controls/ViewWithBackground.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace Corvelane::Gallery {

using namespace Corvelane::Ui;

namespace {

// What one column of the left grid does to each button in it. A nonzero "on" is the state passed
// to the button; 0 means the state is not touched at all.
struct StateColumn {
    const char* name;
    bool enabled, down;
    int on;
};
// The order is fixed by position: loops below run c from 0 to 3 and test c == 1 or c == 2
// directly, and the caption of the artwork grid lists the same four names. Moving an entry means
// changing those places too.
constexpr StateColumn kColumns[] = {
    {"rest", true, false, 0}, {"pressed", true, true, 0}, {"on", true, false, 1}, {"disabled", false, false, 0}};

// Puts a freshly made button into a column's state. With c.on at 0 setState is not called, so this
// function does not reset a state the maker chose, and such a button keeps it in the rest, pressed
// and disabled columns.
void setState(Button* b, const StateColumn& c)
{
    b->setEnabled(c.enabled);
    b->setDown(c.down);
    if (c.on) {
        b->setCheckable(true);
        b->setState(c.on);
    }
}

}  // namespace

// Builds one complete sheet and returns plain pointers into it. The sheet has no parent, so the
// caller owns it, and deleting g.sheet frees every widget placed in its layouts; copies of the
// Sheet then dangle. Colours and many sizes are read and fixed while building, so applyLook has to
// come first, and another theme or font size needs a new sheet, as writeSheets does in its loops.
Sheet buildSheet()
{
    Sheet g;
    auto* sheet = new BackgroundView(Theme::Colour::mainViewBackground);
    g.sheet = sheet;
    // Giving the layout its widget here makes everything later added to it, or to layouts nested
    // in it, a child of the sheet. That is why most widgets below are created without a parent.
    auto* columns = new QHBoxLayout(sheet);
    auto* left = new QGridLayout;
    auto* right = new QGridLayout;
    columns->addLayout(left);
    columns->addSpacing(24);
    // The stretch of 1 gives spare width to the right column; the left one has none and stays
    // compact.
    columns->addLayout(right, 1);
    for (QGridLayout* grid : {left, right}) {
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(8);
    }
    // grid and row are the cursor for filling the sheet. addRow and popups capture both by
    // reference, so they write wherever the two point at the time of the call.
    auto* grid = left;
    // Column 0 is kept for the row names, so state c sits in grid column c + 1; row 0 holds these
    // headings and the controls start at row 1.
    for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromLatin1(kColumns[c].name)), 0, c + 1);
    int row = 1;
    // Adds a named row with one button per state. make runs four times and must return a new
    // button each time, since a widget can occupy only one cell. The size is fixed from the hint
    // before the state is applied, so the grid cannot stretch the button.
    const auto addRow = [&](const char* name, const std::function<Button*()>& make) {
        grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
        for (int c = 0; c < 4; ++c) {
            Button* b = make();
            b->setFixedSize(b->sizeHint());
            setState(b, kColumns[c]);
            grid->addWidget(b, row, c + 1);
            ++g.controls;
        }
        ++row;
    };
    // Returns a maker for addRow instead of a button. The inner lambda copies style and integer
    // because they are parameters of this call, which has ended by the time addRow runs the maker;
    // captured by reference they would dangle.
    const auto transport = [](std::uint64_t style, std::int64_t integer) {
        return [=]() -> Button* {
            auto* b = new TransportButton;
            b->setTransportButtonStyle(style);
            b->setIntegerState(integer);
            return b;
        };
    };
    addRow("play", transport(1, 0));
    addRow("pause", transport(2, 0));
    addRow("previous", transport(4, 0));
    addRow("next", transport(5, 0));
    addRow("shuffle", transport(6, 0));
    // Both repeat rows use style 7 and differ only in the integer state, 1 here and 2 in the next
    // row.
    addRow("repeat all", transport(7, 1));
    addRow("repeat one", transport(7, 2));
    addRow("favourite", [] { return new TransportFavoriteButton; });
    addRow("lock", [] { return new TransportLockButton; });
    addRow("muted", [] {
        auto* b = new TransportSpeakerButton;
        b->setActive(false);
        return b;
    });
    addRow("play queue 1234", [] {
        auto* b = new TransportPlayQueueButton;
        b->setRemainingTracks(1234);
        return b;
    });
    addRow("back", [] { return new NavBackFwButton(true); });
    addRow("settings", [] { return new HeaderSettingsButton; });
    addRow("section gear", [] {
        auto* b = new SettingsOpenButton;
        b->setUnlocked(true);
        return b;
    });
    addRow("index letter", [] { return new IndexLetterButton(QStringLiteral("M")); });
    addRow("push", [] { return new PushButton(QStringLiteral("Close"), ButtonType::pushOnPushOff); });
    addRow("push filled", [] {
        auto* b = new PushButton(QStringLiteral("Close"));
        b->isFilled = true;
        return b;
    });
    addRow("filled", [] { return new FilledButton(QStringLiteral("Continue")); });
    addRow("filled grey", [] {
        auto* b = new FilledButton(QStringLiteral("Cancel"));
        b->setGrey(true);
        return b;
    });
    addRow("filled emphasised", [] {
        auto* b = new FilledButton(QStringLiteral("Sign in"));
        b->setEmphasized(true);
        return b;
    });
    addRow("text size", [] { return new LargeFontSelectButton; });
    addRow("theme swatch", [] { return new ThemeSelectImage; });
    addRow("framed", [] { return new ButtonInEllipse(QStringLiteral("?")); });
    addRow("check", [] { return new CheckButton(QStringLiteral("Gapless")); });
    addRow("inline", [] { return new InlineButton(QStringLiteral("Show all")); });
    // Two emphasised buttons for the hover colour: writeSheets sends this one a made-up enter
    // event, while Probe watches pointerFilled for the real pointer. Both are sampled at x = 3,
    // halfway down, and compared with kLightHoverGrey, so a change of look or size here can affect
    // those checks.
    g.hoveredFilled = new FilledButton(QStringLiteral("Hovered"));
    g.hoveredFilled->setEmphasized(true);
    g.hoveredFilled->setObjectName(QStringLiteral("hoveredFilled"));
    g.hoveredFilled->setFixedSize(g.hoveredFilled->sizeHint());
    g.pointerFilled = new FilledButton(QStringLiteral("Point here"));
    g.pointerFilled->setEmphasized(true);
    g.pointerFilled->setObjectName(QStringLiteral("pointerFilled"));
    g.pointerFilled->setFixedSize(g.pointerFilled->sizeHint());
    grid->addWidget(new QLabel(QStringLiteral("filled, pointer over")), row, 0);
    grid->addWidget(g.hoveredFilled, row, 1);
    // row advances only in this last call, so the label and both buttons share a row; this button
    // spans two columns.
    grid->addWidget(g.pointerFilled, row++, 2, 1, 2);
    g.controls += 2;

    auto* segments = new SegmentedControl(SegmentedControl::Kind::proportional,
                                          {QStringLiteral("Albums"), QStringLiteral("Artists"), QStringLiteral("Tracks")});
    segments->setSelectedSegment(1);
    segments->setFixedSize(240, 24);
    segments->setObjectName(QStringLiteral("segments"));
    // Probe hangs its onSelect handler on this control, and the probe run prints its drawnWidths
    // so that a test can aim at a single segment.
    g.segments = segments;
    auto* settingsSegments = new SegmentedControl(SegmentedControl::Kind::settings,
                                                  {QStringLiteral("Off"), QStringLiteral("Automatic"), QStringLiteral("On")});
    // The widths add up to the fixed width set below: 60 + 120 + 60 = 240.
    settingsSegments->setSegmentWidths({60, 120, 60});
    settingsSegments->setSelectedSegment(0);
    settingsSegments->setFixedSize(240, 24);
    grid->addWidget(new QLabel(QStringLiteral("segmented")), row, 0);
    grid->addWidget(segments, row, 1, 1, 2);
    grid->addWidget(settingsSegments, row++, 3, 1, 2);
    g.controls += 2;
    // Popup buttons at rest, dimmed, disabled and with a title cut before the chevron.
    const auto popups = [&](const char* name, const std::function<PopupButtonBase*()>& make) {
        grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
        for (int c = 0; c < 4; ++c) {
            // The columns here do not follow kColumns: 0 is at rest, 1 is left to the maker, 2 is
            // disabled and 3 has the cut title.
            PopupButtonBase* b = make();
            b->addItems({QStringLiteral("Album artist"), QStringLiteral("Title")});
            if (c == 3) b->setItemText(0, QStringLiteral("A title much longer than the button"));
            // Column 3 is forced to 110 pixels wide at its natural height, so its long first item
            // cannot fit; the others take their full hint.
            b->setFixedSize(c == 3 ? QSize(110, b->sizeHint().height()) : b->sizeHint());
            b->setEnabled(c != 2);
            grid->addWidget(b, row, c + 1);
            ++g.controls;
            // The null test keeps the first cut popup, the PopUpButton one; the settings row made
            // afterwards leaves it alone. Probe watches this popup's list and reports its items
            // and shown title.
            if (c == 3 && !g.longPopup) {
                g.longPopup = b;
                b->setObjectName(QStringLiteral("longPopup"));
            }
        }
        ++row;
    };
    // The maker is not told its column, so it counts its own calls. popups calls it for c = 0 to 3
    // in order, so the count is 1 on the second call and only that button gets a dimmed border.
    int popupColumn = 0;
    popups("popup (rest, dimmed, disabled, cut)", [&]() -> PopupButtonBase* {
        auto* b = new PopUpButton;
        b->setDimmedBorder(popupColumn++ % 4 == 1);
        return b;
    });
    popups("settings popup", [] { return new SettingsPopupButton; });

    // The right column: the families drawn from the artwork, then labels, views and containers.
    grid = right;
    // The right grid has no heading row, so it starts at 0. From here on addRow or popups would
    // fill this column instead of the left one.
    row = 0;
    auto* kinds = new QGridLayout;
    kinds->setSpacing(4);
    constexpr int kKindsPerRow = 17;
    // Each kind takes four cells, one below the other, in a single column. The cast needs the
    // enumerators to run from 0 to kArtworkKindCount - 1 without gaps.
    for (int k = 0; k < kArtworkKindCount; ++k) {
        const auto kind = ArtworkKind(k);
        // Seventeen kinds make a block of five grid rows, the fifth left empty. For k = 20 the
        // block is 1 and the column 3, so its four states land in rows 5 to 8.
        const int block = k / kKindsPerRow, column = k % kKindsPerRow;
        for (int c = 0; c < 4; ++c) {
            QWidget* w = nullptr;
            // These four kinds are shown as views, not buttons, so setState does not apply.
            // Rotation and the active flag stand for "on", and nothing is set for "pressed", so
            // that cell gets the same values as the one at rest.
            if (kind == ArtworkKind::settingsTriangle || kind == ArtworkKind::signalAuditLogo ||
                kind == ArtworkKind::corvelaneLogo || kind == ArtworkKind::headerSearch) {
                auto* v = kind == ArtworkKind::headerSearch ? new HeaderSearchView : new ArtworkView(kind);
                v->values.isRotated = c == 2;
                v->values.active = c == 2;
                v->setEnabled(kColumns[c].enabled);
                w = v;
            } else {
                auto* b = new ArtworkButton(kind);
                setState(b, kColumns[c]);
                // The header filter also carries a count of active filters: 0 in the pressed
                // column and 3 in the other three.
                if (kind == ArtworkKind::headerFilter) b->setActiveFilters(c == 1 ? 0 : 3);
                w = b;
            }
            w->setFixedSize(kind == ArtworkKind::headerSearch || kind == ArtworkKind::filter ? QSize(40, 22) : QSize(22, 22));
            // The cells have no captions, so the tool tip is how a person finds out which kind a
            // drawing is.
            w->setToolTip(QString::fromLatin1(artworkKindName(kind)));
            kinds->addWidget(w, block * 5 + c, column);
            ++g.controls;
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("artwork families (rest, pressed, on, disabled)")), row++, 0, 1, 4);
    grid->addLayout(kinds, row++, 0, 1, 4);

    auto* link = new SettingsLinkLabel(QStringLiteral("Open the library folder"));
    link->setFixedSize(link->sizeHint());
    auto* lined = new SettingsLinedLabel(QStringLiteral("Output"));
    lined->setFixedSize(200, 24);
    auto* field = new BorderedTextField;
    field->setText(QStringLiteral("Bordered"));
    field->setBorderColor(qColor(Theme::Colour::controlHighlighted));
    field->setFixedSize(110, 22);
    grid->addWidget(link, row, 0);
    grid->addWidget(lined, row, 1, 1, 2);
    grid->addWidget(field, row++, 3);
    g.controls += 3;
    auto* badges = new QHBoxLayout;
    // One, two and four digits, to show the badge at different lengths. writeSheets finds
    // "badge1234" by its object name and uses the result without a null check, so that entry and
    // the naming pattern must stay.
    for (const char* count : {"7", "99", "1234"}) {
        auto* badge = new BadgeView;
        // writeSheets compares pixels with these two colours: the background at the top middle of
        // the badge, and white somewhere along its middle row.
        badge->backgroundColor = qColor(Theme::Colour::controlHighlighted);
        badge->textColor = qColor(kWhite);
        badge->setStringValue(QString::fromLatin1(count));
        badge->setFixedSize(badge->sizeHint());
        badge->setObjectName(QStringLiteral("badge%1").arg(QString::fromLatin1(count)));
        badges->addWidget(badge);
        ++g.controls;
    }
    auto* stars = new DotsLevelIndicator(0, 5);
    stars->setValue(3);
    stars->setFixedSize(100, 20);
    badges->addWidget(stars);
    auto* bullet = new TourMenuBullet;
    bullet->setHighlighted(true);
    bullet->setFixedSize(8, 8);
    badges->addWidget(bullet);
    auto* ellipse = new TextInEllipse;
    ellipse->setStringValue(QStringLiteral("3"));
    ellipse->setFixedSize(30, 20);
    badges->addWidget(ellipse);
    auto* handle = new TextInEllipse;
    handle->setIsMovingIndicator(true);
    handle->setFixedSize(20, 20);
    badges->addWidget(handle);
    badges->addStretch();
    // The dots, the bullet and the two ellipses; the badges were counted in their loop.
    g.controls += 4;
    grid->addLayout(badges, row++, 0, 1, 4);

    auto* slider = new HeaderSlider;
    slider->setRange(0, 1000);
    slider->setValue(500);
    slider->setFixedSize(120, 25);
    // The cast is not checked at run time, so it is valid only as long as the factory returns a
    // ProgressIndicator.
    auto* bar = static_cast<ProgressIndicator*>(makeSettingsProgressBar(0, 100));
    bar->setValue(40);
    bar->setFixedSize(120, 11);
    auto* thin = new SettingsSlider;
    thin->setRange(0, 100);
    thin->setValue(70);
    thin->setFixedSize(120, 15);
    grid->addWidget(slider, row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(thin, row++, 2);
    g.controls += 3;

    auto* rings = new QHBoxLayout;
    // Empty, a quarter and full, so both ends of the range are on the sheet.
    for (const float progress : {0.0f, 0.25f, 1.0f}) {
        auto* ring = new ProgressView;
        ring->setBackgroundColor(qColor(Theme::Colour::mainViewBackground));
        ring->setProgress(progress);
        ring->setFixedSize(140, 140);
        rings->addWidget(ring);
        ++g.controls;
    }
    auto* category = new AudioCategoryLabel;
    category->setStringValue(QStringLiteral("Output"));
    category->setFixedSize(24, 120);
    rings->addWidget(category);
    auto* border = new BorderView;
    border->setBackgroundColor(qColor(Theme::Colour::entryControlBg));
    border->setFixedSize(150, 30);
    auto* enclosed = new EnclosedTextField(border);
    enclosed->borderColor = qColor(Theme::Colour::boxBorder);
    enclosed->borderHighlightedColor = qColor(Theme::Colour::controlHighlighted);
    enclosed->setText(QStringLiteral("Enclosed"));
    enclosed->setFrame(false);
    // Placed by hand inside the 150 by 30 border, leaving 4 pixels on each side: 4 + 142 + 4 = 150
    // and 4 + 22 + 4 = 30. Only the border goes into the layout.
    enclosed->setGeometry(4, 4, 142, 22);
    enclosed->setNormalBorder();
    rings->addWidget(border);
    auto* info = new TransportInfoLineContainer;
    info->setFixedSize(100, 24);
    rings->addWidget(info);
    rings->addStretch();
    // The category label, the border, the field inside it and the info line; the rings are already
    // counted.
    g.controls += 4;
    grid->addLayout(rings, row++, 0, 1, 4);

    // A settings section: its help button shows while the pointer is over the header band.
    auto* box = new SettingsBox;
    box->setFixedSize(300, 90);
    box->setObjectName(QStringLiteral("settingsBox"));
    auto* boxTitle = new QLabel(QStringLiteral("Playback"), box);
    boxTitle->setGeometry(10, 6, 200, 20);
    auto* help = new ButtonInEllipse(QStringLiteral("?"), box);
    help->setObjectName(QStringLiteral("settingsHelp"));
    // Ends at 272 + 18 = 290, which leaves 10 pixels to the right edge of the 300 wide box, the
    // same margin as the title has on the left.
    help->setGeometry(272, 6, 18, 18);
    box->setHelpButton(help);
    g.settingsBox = box;
    // Probe filters this button's show and hide events, which tell a test that the pointer has
    // entered or left the header band.
    g.settingsHelp = help;
    auto* popupView = new SettingsPopupView;
    popupView->setFixedSize(200, 90);
    auto* titled = new TitledBox;
    titled->setFixedSize(200, 90);
    titled->setBorderColor(qColor(Theme::Colour::boxBorder));
    titled->setTitle(QStringLiteral("Replay gain"), themeFont(3), qColor(Theme::Colour::text));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(box);
    boxes->addWidget(popupView);
    boxes->addWidget(titled);
    boxes->addStretch();
    // The three boxes only; the title label and the help button inside the first are not counted.
    g.controls += 3;
    grid->addLayout(boxes, row++, 0, 1, 4);

    auto* views = new QHBoxLayout;
    auto* tour = new TourMenuView;
    tour->setFixedSize(120, 80);
    auto* highlighting = new HighlightingView;
    highlighting->setFixedSize(120, 40);
    (new QLabel(QStringLiteral("Highlighted"), highlighting))->setGeometry(6, 10, 100, 20);
    highlighting->setIsHighlighted(true);
    auto* bordered = new BorderedView;
    bordered->setFixedSize(60, 40);
    auto* rounded = new ViewWithBackground(Theme::Colour::panelBackground);
    rounded->setRoundCorners(true);
    rounded->setFixedSize(60, 40);
    auto* message = new TransientText;
    message->setStringValue(QStringLiteral("Added"));
    message->setFixedSize(message->sizeHint());
    auto* notes = new TextView;
    notes->setPlaceHolderString(QStringLiteral("Notes"));
    notes->setFixedSize(120, 60);
    auto* scroll = new BorderedScrollView;
    scroll->backgroundColor = qColor(Theme::Colour::panelBackground);
    scroll->borderColor = qColor(Theme::Colour::boxBorder);
    scroll->borderWidth = 2;
    scroll->cornerRadius = 6;
    scroll->setFixedSize(80, 60);
    auto* tileBack = new ViewWithBackground(Theme::Colour::controlHighlighted);
    tileBack->setFixedSize(60, 60);
    auto* veil = new ItemOverlayView(tileBack);
    veil->setGeometry(0, 0, 60, 60);
    // Set by hand so that the overlay appears in its pointer-over state without a pointer; it
    // covers the whole 60 by 60 tile.
    veil->setMouseOver(true);
    // The list type is spelled out because the pointers have different classes, from which a bare
    // braced list could not deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{tour, highlighting, bordered, rounded, message, notes, scroll, tileBack})
        views->addWidget(w);
    views->addStretch();
    // Eight widgets from the list above plus the overlay, which sits inside tileBack and not in
    // the layout.
    g.controls += 9;
    grid->addLayout(views, row++, 0, 1, 4);
    // row now points past the last filled row. Giving this empty row the stretch lets it take the
    // spare height, so the rows above stay together at the top.
    grid->setRowStretch(row, 1);
    return g;
}

}  // namespace Corvelane::Gallery
