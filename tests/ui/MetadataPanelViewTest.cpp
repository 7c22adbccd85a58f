// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata panel's views under Qt's offscreen platform over the real track editor and a
// small library file: the track panel's fill for one track, several and a radio item, an
// edit still in the focused field saved by Save, Revert, refused numbers, the rating stars,
// the artists list's rows, the suggestion fields on a 30-track library (completion, Return,
// Backspace, a character outside the BMP), the frame's editor views and the aspect-fill image.
// Pictures of the panels go to the build folder for people to look at.

#include "controller/app/UndoStack.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/MetadataEditorHost.h"
#include "presenters/metadata/MetadataSuggestions.h"
#include "presenters/metadata/ReplayGainRecompute.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "presenters/theme/Palette.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/metadata/AlbumPanel.h"
#include "ui/metadata/ArtistsListView.h"
#include "ui/metadata/AspectFillImageView.h"
#include "ui/metadata/MetadataPanelView.h"
#include "ui/metadata/NoSelectionView.h"
#include "ui/metadata/RatingLevelControl.h"
#include "ui/metadata/SuggestionField.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/metadata/TrackPanel.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>

namespace TestFile_ui_MetadataPanelViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A library of `count` tracks on one album; the first tracks carry a year and a rating.
struct PanelLibrary {
    // Members are initialised in the order they stand here: the file opens the database, db refers
    // into it, and album is inserted through db. Moving one of them up would use a database that
    // is not open yet.
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    std::int64_t album = insertAlbum(db, "Symphonies");
    // Rowids in the order of insertion: ids[0] is "Movement 1" with the path "Music/1.flac",
    // ids[1] is "Movement 2", and so on. The tests name a track by its index here, not by its
    // rowid.
    std::vector<std::int64_t> ids;
    // What each save was handed.
    std::vector<TrackMetadataPresenter::EditCopies> saves;

    explicit PanelLibrary(int count = 3)
    {
        // The panels built later are widgets, and Qt allows no widget before the application
        // exists. A test that starts with a PanelLibrary therefore needs no application call of
        // its own.
        ensureOffscreenApplication();
        // The saves and reloads the tests wait for are delivered through the main queue, which
        // waitForSave runs on this thread, so the queue has to belong to it.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (int i = 0; i < count; ++i)
            ids.push_back(insertTrack(db, "Movement " + std::to_string(i + 1), album, 0,
                                      "Music/" + std::to_string(i + 1) + ".flac"));
        // There is no WHERE, so each track inserted above gets the same values: whichever index a
        // test picks, it starts with the year 1808 and the rating 60.
        execSql(db, "UPDATE tracks SET year = 1808, rating = 60, file_type = 'FLAC', sample_rate = 44100, "
                    "bitdepth = 16, audio_channels = 2, total_time_seconds = 300, bitrate = 900");
    }
    // Takes indexes into ids: {0} makes an editor for one track, {0, 1} one for several. The
    // tracks are read from the database during the call, so SQL that should shape the first fill
    // has to run before it.
    std::shared_ptr<TrackMetadataPresenter> editor(std::initializer_list<std::size_t> which)
    {
        std::vector<Data::Track> tracks;
        for (std::size_t i : which) tracks.push_back(Data::Track::loadById(&db, ids[i], true));
        auto made = TrackMetadataPresenter::create(db, tracks);
        // Stands in for the real save: it keeps what the editor hands over and returns a default
        // outcome, and writes nothing to the tracks. The lambda holds this library by pointer, so
        // the library must outlive the editor; the tests get that by declaring the library first.
        made->saveWork = [this](const TrackMetadataPresenter::EditCopies& copies, const std::function<void(float)>&) {
            saves.push_back(copies);
            return TrackMetadataPresenter::SaveOutcome{};
        };
        return made;
    }
    Ui::TrackPanel::Links links()
    {
        Ui::TrackPanel::Links l;
        // Each call asks the database afresh through a presenter made for that call, so artists
        // inserted after the panel was built are offered too. Like saveWork, it needs the library
        // to be alive as long as the panel.
        l.suggestions = [this](std::uint32_t kind, const std::string& typed) {
            std::vector<Editor::SuggestionItem> items;
            Editor::MetadataEditorPresenter(db).suggestionsFor(kind, typed, items);
            return items;
        };
        return l;
    }
    // Runs the main queue until the editor is no longer busy, for at most 30 seconds. The tests
    // assert the result, so a save that never ends fails the test instead of hanging it. What the
    // save left behind is to be read after this.
    bool waitForSave(const std::shared_ptr<TrackMetadataPresenter>& editor)
    {
        return Dispatch::MainQueue::instance().runUntil([&] { return !editor->busy(); }, std::chrono::seconds(30));
    }
};

template <class W>
W* child(QWidget& parent, const char* name)
{
    // The search goes through all levels below parent and gives null when no child has both this
    // name and this class, so a renamed widget or a changed class shows up as a null pointer in
    // the test.
    return parent.findChild<W*>(QString::fromUtf8(name));
}

// Typed as the keyboard would, one character (one code point) a key press.
void typeKeys(QWidget* field, const QString& text)
{
    // Going by code points keeps a surrogate pair in one key press. Going by QChar would send the
    // two halves of "𝄞" as two presses, each with an invalid text.
    for (const uint codePoint : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        // The key code is 0, so the field can act on the event's text alone. Keys that mean
        // something by their code, such as Return or Backspace, are sent with QTest::keyClick
        // instead.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(field, &release);
    }
}

// Replaces the field's text as a person would, and leaves the field focused without pressing
// Return. With an empty text no key is sent: the old text stays, selected, and the caller has to
// press Backspace to clear it.
void typeInto(QWidget& panel, Ui::SuggestionField* field, const QString& text)
{
    // Showing and activating the window comes before the focus: a field in a hidden or inactive
    // window would not get the keyboard focus that the tests check.
    panel.show();
    QApplication::setActiveWindow(&panel);
    field->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first key replaces the old value. Without this "Allegro" would
    // be added to "Movement 1".
    field->selectAll();
    typeKeys(field, text);
}

}  // namespace

TEST(TrackPanelView, TypingATitleShowsSaveAndSaveWritesIt)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* title = child<Ui::SuggestionField>(panel, "generalTitle");
    auto* save = child<QPushButton>(panel, "metadataSaveButton");
    ASSERT_TRUE(title && save);
    EXPECT_EQ(title->text(), QStringLiteral("Movement 1"));
    EXPECT_FALSE(save->isVisibleTo(&panel));
    typeInto(panel, title, QStringLiteral("Allegro"));
    // Return has not been pressed: typing alone makes the title count as an edit.
    EXPECT_TRUE(save->isVisibleTo(&panel));
    // click() runs the button without a mouse press and does not move the focus itself, so the
    // focus found gone at the end was given up because of the save.
    save->click();
    ASSERT_TRUE(library.waitForSave(editor));
    ASSERT_EQ(library.saves.size(), 1u);
    EXPECT_EQ(library.saves[0].editedTrack.title, "Allegro");
    // Editing has ended: the window's Undo is the save's, not the field's.
    EXPECT_FALSE(title->hasFocus());
}

// What a save that went as announced did is shown in the panel, as a reader reads it, and
// beside no failure card; the next edit takes it away.
TEST(TrackPanelView, ASaveReportIsShownInThePanelUntilTheNextEdit)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    const std::string words = "2 files saved. Left as it is, as said before the save: \u201cpart 1\u201d, part of a "
                              "file holding several tracks.";
    // Takes the place of the recording saveWork that library.editor() set, so library.saves stays
    // empty in this test. The outcome differs from a default one by its report alone.
    editor->saveWork = [&](const TrackMetadataPresenter::EditCopies&, const std::function<void(float)>&) {
        TrackMetadataPresenter::SaveOutcome outcome;
        outcome.report = words;
        return outcome;
    };
    std::vector<std::string> cards;
    Ui::TrackPanel::Links links = library.links();
    // Collects what would be put up as a message card; the check after the save wants none, as the
    // report belongs in the panel.
    links.showMessage = [&](const std::string& text) { cards.push_back(text); };
    Ui::TrackPanel panel(editor, links);
    panel.show();
    auto* title = child<Ui::SuggestionField>(panel, "generalTitle");
    auto* save = child<QPushButton>(panel, "metadataSaveButton");
    auto* report = child<QLabel>(panel, "metadataSaveReport");
    ASSERT_TRUE(title && save && report);
    typeInto(panel, title, QStringLiteral("Allegro"));
    save->click();
    ASSERT_TRUE(library.waitForSave(editor));
    EXPECT_TRUE(cards.empty());
    ASSERT_TRUE(report->isVisible());
    // Asks for the label's accessible interface, the way a screen reader gets at it. Its name has
    // to be the whole report, curly quotes included.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(report);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), words);
    // Typing is enough to take the report away; neither Return nor another save is needed.
    typeInto(panel, title, QStringLiteral("Adagio"));
    EXPECT_FALSE(report->isVisible());
}

TEST(TrackPanelView, ALibraryChangeOfTheShownTrackWhileATitleIsTypedKeepsWhatIsTyped)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* title = child<Ui::SuggestionField>(panel, "generalTitle");
    ASSERT_TRUE(title);
    typeInto(panel, title, QStringLiteral("Alle"));
    // The count is taken before the row is written, so the wait below can tell the reload this
    // write causes from earlier ones.
    const int reloads = editor->reloadCount();
    // The library writes the shown track's row meanwhile (an analysis, a folder scan).
    execSql(library.db, "UPDATE tracks SET bpm = 90 WHERE rowid = " + std::to_string(library.ids[0]));
    // Without this wait the remaining letters could be typed before the change arrives, and the
    // test would pass without a reload in the middle of the typing.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return editor->reloadCount() > reloads; },
                                                          std::chrono::minutes(1)));
    // typeKeys and not typeInto, which would select "Alle" and replace it with "gro". The result
    // "Allegro" shows that the reload left the text and the caret where they were.
    typeKeys(title, QStringLiteral("gro"));
    EXPECT_EQ(title->text(), QStringLiteral("Allegro"));
    EXPECT_EQ(editor->editedTrack().title, "Allegro");
    EXPECT_TRUE(title->hasFocus());
}

TEST(TrackPanelView, APersonStillInTheFocusedFieldIsSavedBySave)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    // Typing in the next field moves the focus away from the genre, while the composer below keeps
    // it up to the save.
    typeInto(panel, child<Ui::SuggestionField>(panel, "generalGenre"), QStringLiteral("Classical"));
    auto* composer = child<Ui::SuggestionField>(panel, "generalComposer");
    typeInto(panel, composer, QStringLiteral("Somebody"));
    // The field still has the keyboard: the name has not reached the editor yet.
    EXPECT_EQ(editor->editedComposer().name, "");
    // Save has to take over the focused field's text before it copies the edits. In the other
    // order the copies would carry the empty composer name seen just above.
    child<QPushButton>(panel, "metadataSaveButton")->click();
    ASSERT_TRUE(library.waitForSave(editor));
    ASSERT_EQ(library.saves.size(), 1u);
    EXPECT_EQ(library.saves[0].editedComposer.name, "Somebody");
    // The name was typed and not picked from the suggestions, so it is saved without the id of an
    // artist.
    EXPECT_FALSE(library.saves[0].editedComposer.id);
}

TEST(TrackPanelView, RevertBringsTheTracksValuesBackWithoutSaving)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* year = child<Ui::SuggestionField>(panel, "generalYear");
    auto* save = child<QPushButton>(panel, "metadataSaveButton");
    typeInto(panel, year, QStringLiteral("1807"));
    // Return hands the typed year to the editor as a number; the check on editedTrack() depends on
    // it.
    QTest::keyClick(year, Qt::Key_Return);
    EXPECT_EQ(editor->editedTrack().year, 1807);
    EXPECT_TRUE(save->isVisibleTo(&panel));
    panel.revert();
    // 1808 is the year the library's constructor gave the track. The field is refilled from the
    // track's values, and no save was handed over on the way.
    EXPECT_EQ(year->text(), QStringLiteral("1808"));
    EXPECT_FALSE(save->isVisibleTo(&panel));
    EXPECT_TRUE(library.saves.empty());
}

TEST(TrackPanelView, FieldCommitsByKind)
{
    struct Case {
        const char* field;
        const char* typed;
        // What the field shows after Return, and whether Save shows.
        const char* shown;
        bool changed;
    };
    // A change is judged by the value and not by the typing: 1808 typed over 1808 leaves the track
    // unmodified. A number is read from the start of the text, so "12a" gives 12, while "abc" has
    // no digit to start with and is refused.
    const Case cases[] = {
        {"generalYear", "1808", "1808", false},  // the value it had
        {"generalYear", "1809", "1809", true},
        {"generalYear", "abc", "1808", false},  // refused: the stored value comes back
        {"generalYear", "", "", true},          // cleared
        {"generalBpm", "12a", "12", true},      // the number typed before the junk
        {"generalGenre", "Classical", "Classical", true},
        {"generalSortTitle", "Movement 1", "Movement 1", false},
    };
    for (const Case& c : cases) {
        // Each row gets a library, editor and panel of its own, so an edit from one row cannot
        // make the next one count as modified.
        PanelLibrary library;
        auto editor = library.editor({0});
        Ui::TrackPanel panel(editor, library.links());
        auto* field = child<Ui::SuggestionField>(panel, c.field);
        ASSERT_TRUE(field) << c.field;
        typeInto(panel, field, QString::fromUtf8(c.typed));
        // typeInto sends no key for an empty text but leaves the old value selected, so one
        // Backspace removes all of it.
        if (std::string_view(c.typed).empty()) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        field->cancelSuggestions();
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown)) << c.field << " " << c.typed;
        EXPECT_EQ(editor->modified, c.changed) << c.field << " " << c.typed;
        EXPECT_EQ(child<QPushButton>(panel, "metadataSaveButton")->isVisibleTo(&panel), c.changed) << c.field;
    }
}

TEST(TrackPanelView, SeveralTracksDisableTheTitlesAndStartInTheGrouping)
{
    PanelLibrary library;
    auto several = library.editor({0, 1});
    Ui::TrackPanel panel(several, library.links());
    auto* title = child<Ui::SuggestionField>(panel, "generalTitle");
    EXPECT_FALSE(title->isEnabled());
    EXPECT_TRUE(title->text().isEmpty());
    // It says why it takes nothing, and is drawn as a field that takes nothing: without the
    // fill an enabled field has, in both appearances.
    EXPECT_EQ(title->placeholderText(), QStringLiteral("One title per track"));
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The mode is set before the theme is reloaded, and the expected colours are fetched
        // afterwards, so the picture and the expectation belong to the same appearance.
        Theme::setDarkModeEnabled(dark);
        Ui::reloadTheme();
        // Takes the most frequent pixel as the field's ground: letters and border cover fewer
        // pixels than the fill. It counts each colour of the picture and returns the one with the
        // highest count.
        const auto ground = [](QWidget* field) {
            const QImage image = field->grab().toImage();
            std::map<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
            return std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        };
        auto* genre = child<Ui::SuggestionField>(panel, "generalGenre");
        ASSERT_TRUE(genre->isEnabled());
        EXPECT_EQ(QColor(ground(genre)), Ui::qColor(Theme::Colour::popupControlBackground));
        // A disabled field shows the panel's own colour, as if it had no fill, where the enabled
        // genre field has the colour of a control.
        EXPECT_EQ(QColor(ground(title)), Ui::qColor(Theme::Colour::panelBackground));
    }
    // The mode is shared by the whole process, so it is set back to dark before the rest of this
    // test and the tests after it.
    Theme::setDarkModeEnabled(true);
    Ui::reloadTheme();
    EXPECT_FALSE(child<Ui::SuggestionField>(panel, "generalTrackNumber")->isEnabled());
    // The title is disabled for several tracks and could not take the keyboard, so the first focus
    // goes to the grouping. With one track it goes to the title, as checked at the end.
    EXPECT_EQ(panel.initialFocus(), child<QWidget>(panel, "generalGrouping"));
    // The header shows the first track's title.
    EXPECT_EQ(child<QLabel>(panel, "metadataHeaderTrackTitle")->text(), QStringLiteral("Movement 1"));
    auto one = library.editor({0});
    Ui::TrackPanel single(one, library.links());
    EXPECT_EQ(single.initialFocus(), child<QWidget>(single, "generalTitle"));
}

// A track rated 90 (four stars) in its panel.
struct RatedTrackPanel {
    // The order of the members matters: the editor is loaded from the library, the panel is built
    // on the editor, and the stars are looked up in the panel. They are destroyed in the reverse
    // order, so the library goes last.
    PanelLibrary library;
    // The comma runs the update first and then loads the editor. The other way round the editor
    // would hold the rating 60 from the library's constructor.
    std::shared_ptr<TrackMetadataPresenter> editor =
        (execSql(library.db, "UPDATE tracks SET rating = 90"), library.editor({0}));
    Ui::TrackPanel panel{editor, library.links()};
    Ui::RatingLevelControl* stars = child<Ui::RatingLevelControl>(panel, "generalRating");
};

TEST(TrackPanelView, TheThirdStarStoresSixtyAndTheShownLevelFollowsTheRating)
{
    RatedTrackPanel rated;
    auto* stars = rated.stars;
    ASSERT_TRUE(stars);
    // A star stands for 20 points, and a started star is not shown: 90 is four stars (80) and 10
    // points over, so the level is 4.
    EXPECT_EQ(stars->level(), 4);
    // The middle of the control lies in the third of its five stars. The click stores 3 * 20 = 60
    // in place of 90.
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(stars->width() / 2, stars->height() / 2));
    EXPECT_EQ(stars->level(), 3);
    EXPECT_EQ(rated.editor->editedTrack().rating, 60);
    EXPECT_TRUE(rated.editor->modified);
}

// The stars without a mouse: Tab reaches them, each key steps the level and stores it, and a
// screen reader reads a slider named by its label whose value says the stars, and sets it.
TEST(TrackPanelView, TheStarsStepWithTheKeysAndAReaderReadsAndSetsThemAsASlider)
{
    RatedTrackPanel rated;
    auto* stars = rated.stars;
    const auto& editor = rated.editor;
    ASSERT_TRUE(stars);
    // Masked with TabFocus, so a policy that also takes clicks, such as StrongFocus, passes too.
    EXPECT_EQ(stars->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // The rows run in turn on one control, each starting from the level the row before left: 4 at
    // first, then 5, 5, 4, 0, 0, 5. Moving or removing a row changes what the later ones must
    // expect.
    const struct {
        Qt::Key key;
        int level;
        const char* heard;
    } keys[] = {
        {Qt::Key_Right, 5, "5 of 5 stars"},    // one star up
        {Qt::Key_Up, 5, "5 of 5 stars"},       // no sixth star
        {Qt::Key_Left, 4, "4 of 5 stars"},     // one star down
        {Qt::Key_Home, 0, "No rating"},        // none
        {Qt::Key_Down, 0, "No rating"},        // none is the least
        {Qt::Key_End, 5, "5 of 5 stars"},      // all five
    };
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(stars);
    // The value interface is what lets a reader get and set the level; a control that offers none
    // would give null here.
    ASSERT_TRUE(read && read->valueInterface());
    EXPECT_EQ(read->role(), QAccessible::Slider);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Rating"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("4 of 5 stars"));
    EXPECT_EQ(read->valueInterface()->maximumValue().toInt(), 5);
    for (const auto& k : keys) {
        QTest::keyClick(stars, k.key);
        EXPECT_EQ(stars->level(), k.level) << k.heard;
        // A stepped level is stored as whole stars: back at four the rating is 80, not the 90 the
        // track began with.
        EXPECT_EQ(editor->editedTrack().rating, k.level * 20) << k.heard;
        EXPECT_EQ(read->text(QAccessible::Value), QString::fromUtf8(k.heard));
    }
    // The reader's way of setting the level has to reach the editor as a key or a click does:
    // level 2 is stored as 40.
    read->valueInterface()->setCurrentValue(2);
    EXPECT_EQ(stars->level(), 2);
    EXPECT_EQ(editor->editedTrack().rating, 40);
    EXPECT_EQ(read->valueInterface()->currentValue().toInt(), 2);
}

TEST(TrackPanelView, ARadioItemHidesTheMeasurements)
{
    PanelLibrary library;
    // Runs before the editor is made, which reads the source while loading the track and takes it
    // for a radio item from then on.
    execSql(library.db, "UPDATE tracks SET source = 3");
    auto editor = library.editor({0});
    ASSERT_TRUE(editor->radioOrPodcast());
    Ui::TrackPanel panel(editor, library.links());
    panel.show();
    for (const char* hidden : {"fileDuration", "fileBitrate", "fileReplayGain", "filePeak", "fileDynamicRange", "fileDR",
                               "fileRecomputeRG"})
        EXPECT_FALSE(child<QWidget>(panel, hidden)->isVisibleTo(&panel)) << hidden;
    EXPECT_FALSE(child<QWidget>(panel, "generalComposer")->isEnabled());
}

// The File page's folder button is the editor's drawn folder: clicked, it asks the file manager
// for the track's file; its title stays what a screen reader reads.
TEST(TrackPanelView, TheFolderButtonIsTheDrawnOneAndRevealsTheTracksFile)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    auto links = library.links();
    std::vector<std::string> revealed;
    // Records the path instead of opening a file manager. It is set before the panel is built from
    // these links.
    links.revealFile = [&](const std::string& path) { revealed.push_back(path); };
    Ui::TrackPanel panel(editor, links);
    panel.show();
    // Looked up as a plain button and then cast, so a button of another class under the same name
    // gives null and fails the next check.
    auto* folder = dynamic_cast<Ui::ArtworkButton*>(child<QAbstractButton>(panel, "fileShowInFilesButton"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->face().drawing, "drawFolderOpen");
    EXPECT_FALSE(folder->text().isEmpty());
    QTest::mouseClick(folder, Qt::LeftButton);
    ASSERT_EQ(revealed.size(), 1u);
    // The path may have the library's folder in front, so the check looks for the file's name
    // alone.
    EXPECT_NE(revealed[0].find("1.flac"), std::string::npos) << revealed[0];
}

TEST(TrackPanelView, ReplayGainButtonTitles)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* button = child<QPushButton>(panel, "fileRecomputeRG");
    struct Case {
        bool idle;
        float progress;
        const char* title;
    };
    // The percentage is cut, not rounded: 0.999 gives 99%, so 100% does not show while the work
    // still runs. At exactly 0 the track's button shows no number at all, unlike the album's,
    // which shows 0%.
    const Case cases[] = {
        {true, 0.0f, "Recompute ReplayGain"}, {false, 0.0f, "Computing..."}, {false, 0.37f, "Computing... 37%"},
        {false, 0.999f, "Computing... 99%"}};
    for (const Case& c : cases) {
        // The state is given to the editor, and the panel's button has to follow; the test never
        // sets the button itself.
        editor->showReplayGainButton(replayGainButtonState(c.idle, c.progress));
        EXPECT_EQ(button->text().toStdString(), c.title) << c.progress;
        EXPECT_EQ(button->isEnabled(), c.idle) << c.progress;
    }
}

TEST(ArtistsListView, RowsAfterAddEditEmptyAndDelete)
{
    PanelLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* list = dynamic_cast<Ui::ArtistsListView*>(child<QWidget>(panel, "metadataArtistsList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowCount(), 1u) << "only the new-artist row";
    // Reads the names from the editor, not from the list, so each step is checked on both sides:
    // what would be saved and what is shown.
    const auto names = [&] {
        std::vector<std::string> shown;
        for (const auto& card : editor->editedArtists()) shown.push_back(card.name);
        return shown;
    };
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> artists;
    };
    // Fills one row and commits it with Return. The row is looked up anew on each call because a
    // commit may have changed the rows, and posted events are run before the result is read.
    const auto commitRow = [&](std::size_t row, const QString& text) {
        auto* field = list->row(row);
        typeInto(panel, field, text);
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    };
    // Each step goes on from the artists the one before left. The row after the last artist is the
    // one for a new artist, so row 0 adds to an empty list and row 1 adds to a list of one. A name
    // already listed is never doubled: adding "Karajan" again changes nothing, and renaming
    // "Abbado" to "Berliner" leaves one "Berliner".
    const Step steps[] = {
        {"add", [&] { commitRow(0, QStringLiteral("Karajan")); }, {"Karajan"}},
        {"add a second", [&] { commitRow(1, QStringLiteral("Berliner")); }, {"Karajan", "Berliner"}},
        {"add a duplicate", [&] { commitRow(2, QStringLiteral("Karajan")); }, {"Karajan", "Berliner"}},
        {"edit", [&] { commitRow(0, QStringLiteral("Abbado")); }, {"Abbado", "Berliner"}},
        {"rename into a listed name", [&] { commitRow(0, QStringLiteral("Berliner")); }, {"Berliner"}},
        {"add again", [&] { commitRow(1, QStringLiteral("Solti")); }, {"Berliner", "Solti"}},
        {"empty", [&] { commitRow(0, QString()); }, {"Solti"}},
        {"delete", [&] { list->deleteRow(0); }, {}},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(names(), step.artists) << step.what;
        // The row for a new artist is always there as well: two artists make three rows, and after
        // the delete one row is left.
        EXPECT_EQ(list->rowCount(), step.artists.size() + 1) << step.what;
        for (std::size_t i = 0; i < step.artists.size(); ++i)
            EXPECT_EQ(list->row(i)->text().toStdString(), step.artists[i]) << step.what;
        // The last row has to be empty again after each step, also when the name typed into it was
        // refused as a duplicate.
        EXPECT_TRUE(list->row(step.artists.size())->text().isEmpty()) << step.what;
    }
}

// --- suggestion fields on a library of 30 tracks ---

struct SuggestionLibrary : PanelLibrary {
    std::int64_t beethoven = 0;
    // The base constructor has opened the database and inserted 30 tracks before this body runs,
    // so db can be used at once.
    SuggestionLibrary() : PanelLibrary(30)
    {
        beethoven = insertArtist(db, "Beethoven");
        insertArtist(db, "Berlioz");
        insertArtist(db, "\xF0\x9D\x84\x9E Clef");
        // Has no WHERE and so marks the three artists inserted above as composers. An artist
        // inserted after this line would not be marked.
        execSql(db, "UPDATE artists SET is_composer = 1");
    }
};

TEST(SuggestionFieldOnALibrary, TypingOffersTheArtistWithTheTailSelectedAndReturnStoresItsId)
{
    SuggestionLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* composer = child<Ui::SuggestionField>(panel, "generalComposer");
    // The completion puts the library's spelling in place of the typed one: "bee" becomes
    // "Beethoven". The selection starts after the 3 typed letters, so "thoven" is selected and the
    // next key would replace it.
    typeInto(panel, composer, QStringLiteral("bee"));
    EXPECT_TRUE(composer->suggestionsShown());
    ASSERT_TRUE(composer->suggestionList());
    ASSERT_GE(composer->suggestionList()->count(), 1);
    EXPECT_EQ(composer->suggestionList()->item(0)->text(), QStringLiteral("Beethoven"));
    EXPECT_EQ(composer->text(), QStringLiteral("Beethoven"));
    EXPECT_EQ(composer->selectedText(), QStringLiteral("thoven"));
    // Return accepts the completed suggestion, so the editor gets the artist's id along with the
    // name.
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_FALSE(composer->suggestionsShown());
    ASSERT_TRUE(editor->editedComposer().id);
    EXPECT_EQ(*editor->editedComposer().id, library.beethoven);
    EXPECT_EQ(editor->editedComposer().name, "Beethoven");
}

TEST(SuggestionFieldOnALibrary, BackspaceAfterACompletionOffersNothingUntilTheNextKey)
{
    SuggestionLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* composer = child<Ui::SuggestionField>(panel, "generalComposer");
    // "be" fits Beethoven and Berlioz alike; the next letter decides between them.
    typeInto(panel, composer, QStringLiteral("be"));
    ASSERT_TRUE(composer->suggestionsShown());
    // Removes just the selected tail that the completion had added. Offering suggestions again at
    // this point would put the tail back at once, and the person could never delete it.
    QTest::keyClick(composer, Qt::Key_Backspace);
    // The capital B comes from the completed name: the field keeps the library's spelling after
    // the tail is gone.
    EXPECT_EQ(composer->text(), QStringLiteral("Be"));
    EXPECT_FALSE(composer->hasSelectedText());
    EXPECT_FALSE(composer->suggestionsShown());
    EXPECT_FALSE(composer->selectedSuggestion());
    // Typed behind "Be", this makes "Ber", which fits Berlioz alone. The completion works again
    // and selects "lioz".
    typeKeys(composer, QStringLiteral("r"));
    EXPECT_TRUE(composer->suggestionsShown());
    EXPECT_EQ(composer->text(), QStringLiteral("Berlioz"));
    // The arrows move the highlight, not the caret.
    QTest::keyClick(composer, Qt::Key_Down);
    EXPECT_EQ(composer->text(), QStringLiteral("Berlioz"));
    EXPECT_EQ(composer->suggestionList()->currentRow(), 0) << "one suggestion: nowhere to go";
    // Return without a picked suggestion stores the typed name without an id.
    QTest::keyClick(composer, Qt::Key_Backspace);
    // The Backspace before has cut "Berlioz" to "Ber" and dropped the suggestion, so Return stores
    // the three letters as a plain name.
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_FALSE(editor->editedComposer().id);
    EXPECT_EQ(editor->editedComposer().name, "Ber");
}

TEST(SuggestionFieldOnALibrary, ATextOutsideTheBasicPlaneKeepsAValidSelection)
{
    SuggestionLibrary library;
    auto editor = library.editor({0});
    Ui::TrackPanel panel(editor, library.links());
    auto* composer = child<Ui::SuggestionField>(panel, "generalComposer");
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // typeKeys sends the clef as one key press that adds two UTF-16 units, so the completed part
    // starts at 2 although one character was typed.
    typeInto(panel, composer, clef);
    ASSERT_TRUE(composer->suggestionsShown());
    EXPECT_EQ(composer->text(), clef + QStringLiteral(" Clef"));
    EXPECT_EQ(composer->selectionStart(), 2) << "after the pair, in UTF-16 units";
    EXPECT_EQ(composer->selectedText(), QStringLiteral(" Clef"));
}

TEST(SuggestionField, CompletionSelectionIsClampedAndNeverSplitsAPair)
{
    // The literal is split before "b" because b is a hexadecimal digit: written together, the
    // escape would read on and become \x9Eb.
    const QString clef = QString::fromUtf8("a\xF0\x9D\x84\x9E" "b");  // a, pair, b: 4 units
    struct Case {
        QString text;
        int remembered, start, length;
    };
    // The remembered position is first brought into the range from 0 to the text's length, and the
    // selection is the rest from there: 9 units and position 3 give 3 and 6. A position between
    // the halves of a pair moves back to the pair's start, so 2 in the four-unit text becomes 1
    // and the length 3.
    const Case cases[] = {
        {QStringLiteral("Beethoven"), 3, 3, 6},
        {QStringLiteral("Bee"), 9, 3, 0},   // past the new text
        {QStringLiteral("Bee"), -2, 0, 3},
        {clef, 2, 1, 3},                    // between the halves
        {clef, 3, 3, 1},
        {QString(), 4, 0, 0},
    };
    for (const Case& c : cases) {
        const auto tail = Ui::completionSelection(c.text, c.remembered);
        EXPECT_EQ(tail.start, c.start) << c.text.toStdString() << " " << c.remembered;
        EXPECT_EQ(tail.length, c.length) << c.text.toStdString() << " " << c.remembered;
    }
}

TEST(MetadataPanelFrame, ShowsTheViewOfEachEditorAndItsCloseButtonClosesThePanel)
{
    PanelLibrary library;
    int closings = 0;
    Ui::MetadataPanelView::Links links;
    links.closePanel = [&] { ++closings; };
    Ui::MetadataPanelView frame(links);
    ASSERT_TRUE(frame.widget());
    // A frame that was given no editor yet already has a view, and its close button has to work.
    EXPECT_TRUE(dynamic_cast<Ui::NoSelectionView*>(frame.editorView()));
    child<QAbstractButton>(*frame.editorView(), "metadataCloseButton")->click();
    EXPECT_EQ(closings, 1);

    auto editor = library.editor({0});
    frame.showEditor(editor);
    auto* panel = dynamic_cast<Ui::TrackPanel*>(frame.editorView());
    ASSERT_TRUE(panel);
    // Leaves the first page, so the next editor's panel can show whether the page is carried over.
    panel->showPage(2);
    // Another track editor keeps the page; the old view lets go of its editor.
    auto second = library.editor({1});
    frame.showEditor(second);
    auto* next = dynamic_cast<Ui::TrackPanel*>(frame.editorView());
    // The view is made anew for the second editor. The pointers are compared before the deferred
    // deletions run, while the first panel has not been deleted by them.
    ASSERT_TRUE(next && next != panel);
    EXPECT_EQ(next->page(), 2);
    // Widgets given to deleteLater() go when control returns to an event loop, and this test runs
    // none. Sending the deletions by hand makes the old view go now, before the new one is read.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child<QLineEdit>(*next, "generalTitle")->text(), QStringLiteral("Movement 2"));
    frame.showEditor(std::make_shared<Editor::MetadataNoSelection>());
    EXPECT_TRUE(dynamic_cast<Ui::NoSelectionView*>(frame.editorView()));
    child<QAbstractButton>(*frame.editorView(), "metadataCloseButton")->click();
    EXPECT_EQ(closings, 2);
    // The editor outlives its view: it writes into none.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reload tells whoever listens to the editor. If the deleted panel were still connected,
    // this call would write into freed widgets.
    second->reload(false);
}

TEST(AlbumPanelView, TheThirdStarAndANewLabelCountAsChangesAndRevertBringsTheAlbumBack)
{
    PanelLibrary library;
    UndoStack undo;
    // 70 shows three stars; the date (1999-12-31 as a Julian day, a whole day, not a year alone) is
    // a day in UTC whatever the zone.
    execSql(library.db, "UPDATE albums SET rating = 70, label = 'Old Label', release_date = 2451543.5, is_reldate_year_only = 0");
    // Made after the update above, so the album is loaded with the rating, label and date set
    // there.
    auto editor = Editor::AlbumDetailsModel::create(library.db, undo, Data::Album(&library.db, library.album));
    Ui::AlbumPanel panel(editor, {});
    auto* stars = child<Ui::RatingLevelControl>(panel, "albumRating");
    auto* label = child<Ui::SuggestionField>(panel, "albumLabel");
    auto* save = child<QPushButton>(panel, "metadataSaveButton");
    ASSERT_TRUE(stars && label && save);
    // As with the tracks, the started star is not shown: 70 is three stars (60) and 10 points
    // over.
    EXPECT_EQ(stars->level(), 3);
    EXPECT_EQ(label->text(), QStringLiteral("Old Label"));
    // Julian days begin at noon, so the .5 is midnight UTC. 2000-01-01 begins at 2451544.5, and
    // 2451543.5 is the day before. Read in a zone west of UTC, the same moment would show as
    // 1999-12-30.
    EXPECT_EQ(child<QLineEdit>(panel, "albumReleaseDate")->text(), QStringLiteral("1999-12-31"));
    EXPECT_EQ(child<QLabel>(panel, "albumPeak")->text().toStdString(), "N/A");
    // Three is the number of tracks a PanelLibrary makes by default, all on this album.
    EXPECT_EQ(child<QLabel>(panel, "albumNumTracks")->text(), QStringLiteral("3"));
    EXPECT_FALSE(save->isVisibleTo(&panel));

    // Three stars were shown already, but for a rating of 70. The click still stores 60, so it
    // counts as a change although the stars look the same.
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(stars->width() / 2, stars->height() / 2));
    EXPECT_EQ(editor->editedAlbum().rating, 60);
    typeInto(panel, label, QStringLiteral("New Label"));
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(editor->editedAlbum().labelName, "New Label");
    EXPECT_TRUE(save->isVisibleTo(&panel));

    panel.revert();
    EXPECT_EQ(label->text(), QStringLiteral("Old Label"));
    EXPECT_EQ(stars->level(), 3);
    EXPECT_FALSE(save->isVisibleTo(&panel));
    // Asks the database itself: the 60 lived in the editor alone, and the row has kept its 70.
    EXPECT_EQ(queryInt(library.db, "SELECT rating FROM albums WHERE rowid = " + std::to_string(library.album)), 70);
}

// The album panel's recompute button, as the track panel's: a click starts the editor's
// recompute, the title follows the album's progress, and a radio album hides the button.
TEST(AlbumPanelView, TheReplayGainButtonStartsTheRecomputeAndShowsItsProgress)
{
    PanelLibrary library;
    UndoStack undo;
    auto editor = Editor::AlbumDetailsModel::create(library.db, undo, Data::Album(&library.db, library.album));
    int started = 0;
    editor->recomputeReplayGain = [&started] { ++started; };
    Ui::AlbumPanel panel(editor, {});
    panel.show();
    // isVisibleTo() also looks at the parents between the button and the panel, so the page that
    // holds the button has to be the current one.
    panel.showPage(2);
    auto* button = child<QPushButton>(panel, "recomputeRGButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisibleTo(&panel));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text().toStdString(), "Recompute ReplayGain");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, 1);
    struct Case {
        bool idle;
        float progress;
        const char* title;
    };
    // The percentage is cut as on the track's button, but 0 is written out as 0%. Once idle, the
    // plain title comes back whatever the progress says.
    const Case cases[] = {{false, 0.0f, "Computing... 0%"},
                          {false, 0.5f, "Computing... 50%"},
                          {false, 0.999f, "Computing... 99%"},
                          {true, 1.0f, "Recompute ReplayGain"}};
    for (const Case& c : cases) {
        editor->showReplayGainButton(albumReplayGainButtonState(c.idle, c.progress));
        EXPECT_EQ(button->text().toStdString(), c.title) << c.progress;
        EXPECT_EQ(button->isEnabled(), c.idle) << c.progress;
    }
    // A refill while busy keeps the button busy.
    editor->showReplayGainButton(albumReplayGainButtonState(false, 0.25f));
    // fill() writes all the fields again. If it reset the button as well, a second recompute could
    // be started while the first one runs.
    panel.fill();
    EXPECT_FALSE(button->isEnabled());

    // An album built in memory without a row in the database; what matters for the button is its
    // radio source.
    Data::Album radio(&library.db);
    radio.title = "Station";
    radio.objectSource = Data::ObjectSource::radio;
    editor->refillAlbum(radio);
    panel.fill();
    EXPECT_FALSE(button->isVisibleTo(&panel));
}

TEST(AspectFillImageView, FillCropsAndFitLetterboxes)
{
    ensureOffscreenApplication();
    Ui::AspectFillImageView view;
    view.resize(100, 50);
    QImage square(40, 40, QImage::Format_RGB32);
    square.fill(Qt::red);
    view.setImage(square);
    // To fill, the larger scale is taken: 100 / 40 = 2.5 against 50 / 40 = 1.25. The square
    // becomes 100 by 100, and the 50 too many are split above and below: (50 - 100) / 2 = -25.
    EXPECT_EQ(view.imageRect(), QRectF(0, -25, 100, 100));
    // The mode takes effect with the next image.
    view.setIsAspectFill(false);
    EXPECT_EQ(view.imageRect(), QRectF(0, -25, 100, 100));
    view.setImage(square);
    // To fit, the smaller scale 1.25 is taken: 50 by 50, with the 50 left over split to both
    // sides, so x is 25.
    EXPECT_EQ(view.imageRect(), QRectF(25, 0, 50, 50));
    // A null image has no size to scale by; the view gives an empty rectangle instead of keeping
    // the last one.
    view.setImage(QImage());
    EXPECT_TRUE(view.imageRect().isEmpty());
}

TEST(MetadataPanelViews, Screenshots)
{
    PanelLibrary library;
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    // QImage::save creates no folders, so the folder has to exist first. One left from an earlier
    // run is no error.
    std::filesystem::create_directories(folder);
    for (const bool dark : {false, true})
        for (const bool large : {false, true}) {
            Ui::applyLook(dark ? Ui::Appearance::Dark : Ui::Appearance::Light, large);
            Theme::setDarkModeEnabled(dark);
            Theme::setLargeFontEnabled(large);
            const std::string look = std::string(dark ? "dark" : "light") + (large ? "-large" : "");
            // Shows one view at a fixed size and saves its picture. The posted events are run
            // before the grab so that the layout has settled at that size.
            const auto shoot = [&](QWidget& view, const std::string& name) {
                view.resize(360, 720);
                view.show();
                QApplication::processEvents();
                const QImage image = view.grab().toImage();
                // The look is part of the name, as in "metadata-track-dark-large.png", so the four
                // looks do not overwrite each other's pictures.
                const std::string file = "metadata-" + name + "-" + look + ".png";
                // Inside a lambda ASSERT_TRUE returns from the lambda alone: a picture that cannot
                // be saved is reported as a failure, and the loop goes on with the next view.
                ASSERT_TRUE(image.save(QString::fromStdString((folder / file).string()), "PNG")) << file;
            };
            {
                // Each view lives in a block of its own and is gone before the next one is shown.
                Ui::TrackPanel one(library.editor({0}), library.links());
                shoot(one, "track");
            }
            {
                Ui::TrackPanel several(library.editor({0, 1, 2}), library.links());
                shoot(several, "tracks");
            }
            {
                Ui::NoSelectionView none;
                shoot(none, "no-selection");
            }
            {
                UndoStack undo;
                Ui::AlbumPanel album(
                    Editor::AlbumDetailsModel::create(library.db, undo, Data::Album(&library.db, library.album)), {});
                shoot(album, "album");
            }
        }
    {
        // Turns all tracks into radio items, so it has to come after the loop, whose pictures show
        // ordinary files.
        execSql(library.db, "UPDATE tracks SET source = 3");
        Ui::TrackPanel radio(library.editor({0}), library.links());
        radio.showPage(2);
        radio.resize(360, 720);
        radio.show();
        ASSERT_TRUE(radio.grab().toImage().save(QString::fromStdString((folder / "metadata-radio-light.png").string())));
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
    Theme::setLargeFontEnabled(false);
}

}  // namespace TestFile_ui_MetadataPanelViewTest
