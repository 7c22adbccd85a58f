// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata panels' picture wells and save ring under Qt's offscreen platform, over the real
// album and artist editors and FLAC files made by sox and flac and tagged by mutagen: a picture
// file chosen with the load button, or a picture removed from the well, is saved into every
// file of the album (as metaflac reads them) and into the library (as the sqlite3 shell reads
// it once the library is closed); an artist's new picture and name go into the library and
// the name into the credited files. A cancelled chooser or a file that is no picture changes
// nothing; a streaming artist cannot be edited. While a save runs its ring covers the whole
// panel.

#include "controller/app/UndoStack.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/ArtistDetailsModel.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/ProgressView.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Look.h"
#include "presenters/theme/Palette.h"
#include "ui/metadata/AlbumPanel.h"
#include "ui/metadata/ArtistPanel.h"
#include "ui/metadata/SuggestionField.h"
#include "ui/metadata/TrackPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>

namespace TestFile_ui_MetadataPicturePanelsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Controller::Editor::AlbumDetailsModel;
using Controller::Editor::ArtistDetailsModel;

template <class W>
W* child(QWidget& parent, const char* name)
{
    return parent.findChild<W*>(QString::fromUtf8(name));
}

bool runUntil(const std::function<bool()>& done)
{
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(2));
}

// The chooser answers with `file` (empty: cancelled) and records what it was asked.
struct Chooser {
    std::vector<std::string> asked;
    std::string file;
    std::function<std::unique_ptr<Ui::OpenPanel>()> factory()
    {
        struct Answering final : Ui::OpenPanel {
            explicit Answering(Chooser& c) : chooser(c) {}
            std::vector<std::string> chooseFolders(const std::string&) override { return {}; }
            std::string chooseNewFile(const std::string&, const std::string&) override { return {}; }
            std::string chooseFile(const std::string&, const std::string&) override { return {}; }
            std::string chooseImage(const std::string& title) override
            {
                chooser.asked.push_back(title);
                return chooser.file;
            }
            Chooser& chooser;
        };
        return [this] { return std::unique_ptr<Ui::OpenPanel>(std::make_unique<Answering>(*this)); };
    }
};

// Clicks `button`; when the chosen file is `read`, waits for the well's answer, which comes
// through the queue once the file was decoded off the main thread. True when its picture
// replaced the well's.
bool loadWith(QPushButton* button, Ui::ImageWell* well, bool read)
{
    std::optional<bool> replaced;
    well->dropFinished = [&](bool r) { replaced = r; };
    QTest::mouseClick(button, Qt::LeftButton);
    if (read) {
        EXPECT_TRUE(runUntil([&] { return replaced.has_value(); }));
    }
    EXPECT_EQ(replaced.has_value(), read);
    well->dropFinished = nullptr;
    return replaced.value_or(false);
}

// Runs `save` and waits for its end; false when it reported an error.
template <class Editor>
::testing::AssertionResult savedWithoutErrors(Editor& editor, const std::function<void()>& save)
{
    std::vector<std::string> errors;
    editor.onSaveError = [&](const std::string& text) { errors.push_back(text); };
    save();
    if (!runUntil([&] { return !editor.busy(); })) return ::testing::AssertionFailure() << "the save never ended";
    editor.onSaveError = nullptr;
    if (!errors.empty()) return ::testing::AssertionFailure() << errors.front();
    return ::testing::AssertionSuccess();
}

// The sqlite3 shell's answer to `sql` once the library is closed (it holds its file locked):
// the panel lets go of its editor and the editor of the library first.
template <class Panel, class Editor>
std::string askClosedLibrary(LibraryFile& file, Panel& panel, std::shared_ptr<Editor>& editor, const std::string& sql)
{
    panel.detach();
    editor.reset();
    file.db.reset();
    return sqliteShell(file.path, sql);
}

// An album of three seeded FLAC files in a library of its own.
struct AlbumFiles {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    Controller::UndoStack undo;
    std::int64_t albumId = insertAlbum(db, "Old Album");
    std::vector<std::string> paths;

    AlbumFiles()
    {
        ensureOffscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (const char* name : {"one", "two", "three"}) {
            paths.push_back(makeSeededFile(file.dir, "flac", name));
            insertTrackOfFile(db, name, albumId, paths.back());
        }
    }
};

// The first bytes of the front cover metaflac exports from `flac`, as hex; "none" without one.
std::string exportedCoverStart(const TempDir& dir, const std::string& flac)
{
    const std::string out = dir.file("exported.bin");
    std::filesystem::remove(out);
    std::string output;
    if (runCommand("metaflac --export-picture-to=" + shellQuote(out) + " " + shellQuote(flac) + " 2>&1", &output) != 0)
        return "none";
    std::ifstream in(out, std::ios::binary);
    std::string hex;
    for (int i = 0; i < 3 && in; ++i) {
        const int c = in.get();
        if (c < 0) break;
        char two[8];
        std::snprintf(two, sizeof two, "%02X", unsigned(c) & 0xFFu);
        hex += two;
    }
    return hex;
}

int pictureBlocks(const std::string& flac)
{
    std::string output;
    runCommand("metaflac --list --block-type=PICTURE " + shellQuote(flac) + " | grep -c '^METADATA block'", &output);
    return std::atoi(output.c_str());
}

// A file that is no picture, and the chooser's cancel, leave the album as it was; a picture
// file becomes the cover of every file and of the library's album; then Delete in the well
// removes it from both.
TEST(AlbumArtworkWell, AChosenPictureReachesEveryFileAndTheLibraryAndARemovedOneLeavesNone)
{
    AlbumFiles f;
    const std::vector<std::uint8_t> png = ffmpegPicture(f.file.dir, "320x200");
    const std::string pictureFile = f.file.dir.file("picture-320x200.png");
    const std::string notAPicture = f.file.dir.file("notes.png");
    std::ofstream(notAPicture) << "these are words, not pixels";
    Chooser chooser;
    Ui::AlbumPanel::Links links;
    links.openPanel = chooser.factory();
    auto editor = AlbumDetailsModel::create(f.db, f.undo, Data::Album(&f.db, f.albumId));
    Ui::AlbumPanel panel(editor, links);
    panel.resize(360, 640);
    panel.show();
    panel.showPage(1);
    auto* load = child<QPushButton>(panel, "artworkChangeButton");
    auto* well = child<Ui::ImageWell>(panel, "albumArtwork");
    ASSERT_TRUE(load && well);

    for (const std::string& answer : {std::string(), notAPicture}) {
        chooser.file = answer;
        EXPECT_FALSE(loadWith(load, well, !answer.empty()));
        EXPECT_FALSE(editor->modified) << "answer '" << answer << "'";
        EXPECT_FALSE(child<QPushButton>(panel, "metadataSaveButton")->isVisibleTo(&panel));
    }
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_EQ(chooser.asked.front(), "Select new album art image");

    chooser.file = pictureFile;
    ASSERT_TRUE(loadWith(load, well, true));
    EXPECT_TRUE(editor->modified);
    EXPECT_FALSE(well->image().isNull());
    EXPECT_TRUE(child<QPushButton>(panel, "metadataSaveButton")->isVisibleTo(&panel));
    ASSERT_TRUE(savedWithoutErrors(*editor, [&] {
        QTest::mouseClick(child<QPushButton>(panel, "metadataSaveButton"), Qt::LeftButton);
    }));
    for (const std::string& path : f.paths) EXPECT_EQ(exportedCoverStart(f.file.dir, path), "FFD8FF") << path;
    EXPECT_EQ(queryText(f.db, "SELECT hex(substr(i.data, 1, 3)) FROM albums a JOIN images i ON "
                              "i.image_id = a.frontcover_image_id WHERE a.album_id = " + std::to_string(f.albumId)),
              "FFD8FF");

    // The well takes the keyboard from a click; Delete empties it and the save removes the cover.
    well->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(well, Qt::Key_Delete);
    EXPECT_TRUE(well->image().isNull());
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(savedWithoutErrors(*editor, [&] {
        QTest::mouseClick(child<QPushButton>(panel, "metadataSaveButton"), Qt::LeftButton);
    }));
    for (const std::string& path : f.paths) EXPECT_EQ(pictureBlocks(path), 0) << path;
    EXPECT_EQ(askClosedLibrary(f.file, panel, editor,
                               "SELECT ifnull(frontcover_image_id, 'none') FROM albums WHERE album_id = " +
                                   std::to_string(f.albumId)),
              "none\n");
}

// While an album save writes its files the ring covers the whole panel and counts the files;
// it is gone once the save ended, and so are Save and Revert.
TEST(SaveProgressOverlay, CoversTheWholePanelAndCountsTheAlbumsFiles)
{
    AlbumFiles f;
    auto editor = AlbumDetailsModel::create(f.db, f.undo, Data::Album(&f.db, f.albumId));
    Ui::AlbumPanel panel(editor, {});
    panel.resize(360, 640);
    panel.show();
    auto* ring = child<Ui::ProgressView>(panel, "metadataSaveProgress");
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible());
    // Each report as the panel showed it: the ring's share and whether it covered the panel.
    std::vector<std::string> reports;
    const auto shown = editor->onSaveProgress;
    editor->onSaveProgress = [&, shown](std::optional<float> progress) {
        shown(progress);
        char line[64];
        std::snprintf(line, sizeof line, "%s %.2f %s", ring->isVisible() ? "shown" : "hidden",
                      progress.value_or(-1.0f), ring->geometry() == panel.rect() ? "covering" : "elsewhere");
        reports.push_back(line);
        // The ring follows the panel's size.
        if (progress && *progress > 0.5f) panel.resize(400, 700);
    };
    editor->setLabel("New Label");
    panel.save();
    ASSERT_TRUE(runUntil([&] { return !editor->busy(); }));
    EXPECT_EQ(reports, (std::vector<std::string>{"shown 0.00 covering", "shown 0.33 covering", "shown 0.67 covering",
                                                 "shown 1.00 covering", "hidden -1.00 covering"}));
    EXPECT_EQ(ring->geometry(), panel.rect());
    EXPECT_TRUE(ring->transparent());
    EXPECT_EQ(ring->backgroundColor(), QColor(0, 0, 0, 178));
    EXPECT_FALSE(child<QPushButton>(panel, "metadataSaveButton")->isVisibleTo(&panel));
}

// The track panel's ring too covers the panel, whatever its size, at the share the save
// reports.
TEST(SaveProgressOverlay, TheTrackPanelsRingCoversThePanelAtTheReportedShare)
{
    AlbumFiles f;
    std::vector<Data::Track> tracks;
    for (const std::int64_t id : {1, 2, 3}) tracks.push_back(Data::Track::loadById(&f.db, id, true));
    auto editor = Controller::TrackMetadataPresenter::create(f.db, tracks);
    // The save reports half its work, then waits until the test has looked.
    auto looked = std::make_shared<std::promise<void>>();
    std::shared_future<void> lookedAt = looked->get_future().share();
    editor->saveWork = [lookedAt](const Controller::TrackMetadataPresenter::EditCopies&,
                                  const std::function<void(float)>& progress) {
        progress(0.5f);
        lookedAt.wait();
        return Controller::TrackMetadataPresenter::SaveOutcome{};
    };
    Ui::TrackPanel panel(editor, {});
    panel.resize(380, 700);
    panel.show();
    auto* ring = child<Ui::ProgressView>(panel, "metadataSaveProgress");
    ASSERT_TRUE(ring);
    editor->save();
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->progress(), 0.0f);
    EXPECT_EQ(ring->geometry(), panel.rect());
    const bool halfway = runUntil([&] { return ring->progress() == 0.5f; });
    panel.resize(300, 500);
    EXPECT_EQ(ring->geometry(), panel.rect());
    looked->set_value();
    ASSERT_TRUE(halfway);
    ASSERT_TRUE(runUntil([&] { return !editor->busy(); }));
    EXPECT_FALSE(ring->isVisible());
}

// A cover that arrives, or a library change, refills the panel while the user types a title:
// what was typed stays, and Save still stores it.
TEST(AlbumPanelTyping, ARefillWhileTypingKeepsTheTypedTitle)
{
    AlbumFiles f;
    auto editor = AlbumDetailsModel::create(f.db, f.undo, Data::Album(&f.db, f.albumId));
    Ui::AlbumPanel panel(editor, {});
    panel.show();
    QApplication::setActiveWindow(&panel);
    auto* title = child<Ui::SuggestionField>(panel, "albumTitle");
    ASSERT_TRUE(title);
    title->setFocus(Qt::OtherFocusReason);
    title->selectAll();
    QTest::keyClicks(title, "New Tit");
    editor->onRefresh();
    EXPECT_EQ(title->text(), "New Tit");
    QTest::keyClicks(title, "le");
    EXPECT_TRUE(savedWithoutErrors(*editor, [&] { panel.save(); }));
    EXPECT_EQ(queryText(f.db, "SELECT title FROM albums WHERE album_id = " + std::to_string(f.albumId)), "New Title");
}

// One library artist credited on a FLAC file.
struct ArtistFiles {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    Controller::UndoStack undo;
    std::int64_t artistId = insertArtist(db, "Old Name");
    std::string path = makeSeededFile(file.dir, "flac", "song");

    ArtistFiles()
    {
        ensureOffscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        bool ok = false;
        const std::string out = runPython("import mutagen\nf = mutagen.File(sys.argv[1])\nf['ARTIST'] = ['Old Name']\nf.save()\n",
                                          path, &ok);
        EXPECT_TRUE(ok) << out;
        linkTrackArtist(db, insertTrackOfFile(db, "song", insertAlbum(db, "Album"), path), artistId);
    }
};

// A name typed and saved while its field still has the keyboard, and a picture file loaded on
// the picture page: the row holds both, the file the new credit; then Delete in the well and
// Save leave the artist without a picture.
TEST(ArtistPanelView, ANameAndAPictureAreSavedAndARemovedPictureLeavesNone)
{
    ArtistFiles f;
    ffmpegPicture(f.file.dir, "300x300");
    Chooser chooser;
    chooser.file = f.file.dir.file("picture-300x300.png");
    Ui::ArtistPanel::Links links;
    links.openPanel = chooser.factory();
    auto editor = ArtistDetailsModel::create(f.db, f.undo, Data::Artist(&f.db, f.artistId));
    Ui::ArtistPanel panel(editor, links);
    panel.resize(360, 520);
    panel.show();
    QApplication::setActiveWindow(&panel);
    auto* name = child<Ui::SuggestionField>(panel, "artistName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Old Name");
    EXPECT_TRUE(name->isEnabled());
    name->setFocus(Qt::OtherFocusReason);
    name->selectAll();
    QTest::keyClicks(name, "New Name");

    panel.showPage(1);
    auto* well = child<Ui::ImageWell>(panel, "artistPicture");
    ASSERT_TRUE(loadWith(child<QPushButton>(panel, "pictureChangeButton"), well, true));
    EXPECT_FALSE(editor->shownPicture().empty());
    ASSERT_EQ(chooser.asked, std::vector<std::string>{"Select new artist picture image"});
    EXPECT_TRUE(editor->modified);
    panel.showPage(0);
    name->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(name, "!");
    auto* save = child<QPushButton>(panel, "metadataSaveButton");
    ASSERT_TRUE(save->isVisibleTo(&panel));
    ASSERT_TRUE(savedWithoutErrors(*editor, [&] { QTest::mouseClick(save, Qt::LeftButton); }));
    EXPECT_EQ(queryText(f.db, "SELECT a.name || '|' || hex(substr(i.data, 1, 3)) FROM artists a JOIN images i ON "
                              "i.image_id = a.image_id WHERE a.artist_id = " + std::to_string(f.artistId)),
              "New Name!|FFD8FF");
    const std::string tags = tagDump(f.path);
    EXPECT_NE(tags.find("New Name!"), std::string::npos) << tags;
    EXPECT_EQ(name->text(), "New Name!");

    ASSERT_TRUE(runUntil([&] { return !editor->shownPicture().empty(); })) << "the saved picture comes back";
    panel.showPage(1);
    well->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(well, Qt::Key_Backspace);
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(savedWithoutErrors(*editor, [&] { panel.save(); }));
    EXPECT_EQ(askClosedLibrary(f.file, panel, editor,
                               "SELECT name || '|' || ifnull(image_id, 'none') FROM artists WHERE artist_id = " +
                                   std::to_string(f.artistId)),
              "New Name!|none\n");
}

// A cancelled chooser, or a file that is no picture, leaves picture and state as they were.
TEST(ArtistPanelView, ACancelledChooserOrAFileThatIsNoPictureChangesNothing)
{
    ArtistFiles f;
    const std::string words = f.file.dir.file("words.jpg");
    std::ofstream(words) << "not a picture at all";
    struct Case {
        std::string answer;
        bool read;
    };
    for (const Case& c : {Case{"", false}, Case{words, true}, Case{f.file.dir.file("missing.png"), false}}) {
        const std::string& answer = c.answer;
        Chooser chooser;
        chooser.file = answer;
        Ui::ArtistPanel::Links links;
        links.openPanel = chooser.factory();
        auto editor = ArtistDetailsModel::create(f.db, f.undo, Data::Artist(&f.db, f.artistId));
        Ui::ArtistPanel panel(editor, links);
        panel.show();
        panel.showPage(1);
        EXPECT_FALSE(loadWith(child<QPushButton>(panel, "pictureChangeButton"), child<Ui::ImageWell>(panel, "artistPicture"),
                              c.read));
        EXPECT_EQ(chooser.asked.size(), 1u) << answer;
        EXPECT_FALSE(editor->modified) << answer;
        EXPECT_TRUE(editor->shownPicture().empty()) << answer;
        EXPECT_TRUE(child<Ui::ImageWell>(panel, "artistPicture")->image().isNull()) << answer;
    }
}

// A streaming artist is shown, not edited: fields disabled, no load button, a well that
// takes no picture.
TEST(ArtistPanelView, AStreamingArtistShowsDisabledFieldsAndNoPictureButton)
{
    ArtistFiles f;
    Data::Artist streaming(&f.db);
    streaming.name = "Remote";
    streaming.type = Data::ArtistType::streaming;
    streaming.objectSource = Data::ObjectSource::streamingTemp;
    Chooser chooser;
    Ui::ArtistPanel::Links links;
    links.openPanel = chooser.factory();
    auto editor = ArtistDetailsModel::create(f.db, f.undo, streaming);
    Ui::ArtistPanel panel(editor, links);
    panel.showPage(1);
    EXPECT_EQ(child<Ui::SuggestionField>(panel, "artistName")->text(), "Remote");
    EXPECT_FALSE(child<Ui::SuggestionField>(panel, "artistName")->isEnabled());
    EXPECT_FALSE(child<Ui::SuggestionField>(panel, "artistSortName")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(panel, "pictureChangeButton")->isVisibleTo(&panel));
    EXPECT_TRUE(child<Ui::ImageWell>(panel, "artistPicture")->readOnlyImage());
    panel.loadPictureFile();
    EXPECT_TRUE(chooser.asked.empty());
}

// Pictures for people: the artist page on both tabs, the album's artwork page, and a panel
// under its save ring, dark and light, normal and large font.
TEST(MetadataPicturePanels, Screenshots)
{
    ArtistFiles f;
    const std::vector<std::uint8_t> png = ffmpegPicture(f.file.dir, "300x300");
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const std::int64_t album = queryInt(f.db, "SELECT album_id FROM albums LIMIT 1");
    for (const bool dark : {false, true})
        for (const bool large : {false, true}) {
            Ui::applyLook(dark ? Ui::Appearance::Dark : Ui::Appearance::Light, large);
            Theme::setDarkModeEnabled(dark);
            Theme::setLargeFontEnabled(large);
            const std::string look = std::string(dark ? "dark" : "light") + (large ? "-large" : "");
            const auto shoot = [&](QWidget& view, const std::string& name) {
                QApplication::processEvents();
                const QImage image = view.grab().toImage();
                const std::string file = "metadata-" + name + "-" + look + ".png";
                ASSERT_TRUE(image.save(QString::fromStdString((folder / file).string()), "PNG")) << file;
            };
            auto artist = ArtistDetailsModel::create(f.db, f.undo, Data::Artist(&f.db, f.artistId));
            artist->setPicture(png);
            Ui::ArtistPanel page(artist, {});
            page.resize(360, 520);
            page.show();
            page.fill();
            shoot(page, "artist-general");
            page.showPage(1);
            shoot(page, "artist-picture");
            page.showSaveProgress(0.4f);
            shoot(page, "artist-saving");
            page.showSaveProgress(std::nullopt);

            auto albumEditor = AlbumDetailsModel::create(f.db, f.undo, Data::Album(&f.db, album));
            albumEditor->setArtwork(png);
            Ui::AlbumPanel albumPanel(albumEditor, {});
            albumPanel.resize(360, 720);
            albumPanel.show();
            albumPanel.fill();
            albumPanel.showPage(1);
            shoot(albumPanel, "album-artwork");
            page.detach();
            albumPanel.detach();
        }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
    Theme::setLargeFontEnabled(false);
}

}  // namespace TestFile_ui_MetadataPicturePanelsTest
