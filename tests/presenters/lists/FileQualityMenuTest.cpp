// SPDX-License-Identifier: GPL-3.0-or-later
// A track list's more menu offers the file-quality window once a window can show it, enabled
// for one selected track whose file is on this computer, and hands that track to the window;
// a library row whose record has not been read yet gives the menu its record's states.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/volumes/Bookmark.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "presenters/lists/TrackRow.h"
#include "presenters/lists/TracksListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_presenters_lists_FileQualityMenuTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class NoPanelWindow final : public PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

class HeldTracks final : public TracksListModel {
public:
    explicit HeldTracks(AppController* app, Data::LibraryDatabase* database = nullptr)
        : TracksListModel(app, ListModelMode::App, database)
    {
    }
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
};

const MenuItem* qualityEntry(const std::vector<MenuItem>& menu)
{
    for (const auto& item : menu)
        if (!item.separator && item.title == Util::localizedString("MoreMenuFileQuality")) return &item;
    return nullptr;
}

// Each entry of the menu (a submenu's entries by their path) with whether it is enabled.
void collectEntries(const std::vector<MenuItem>& menu, const std::string& path,
                    std::vector<std::pair<std::string, bool>>& out)
{
    for (const auto& item : menu) {
        if (item.separator) continue;
        if (!item.children.empty()) collectEntries(item.children, path + item.title + " > ", out);
        else out.emplace_back(path + item.title, item.enabled() && item.action);
    }
}

}  // namespace

TEST(FileQualityMenu, OneSelectedTrackWithAFileOnThisComputerOpensTheWindow)
{
    Testing::TempDir dir;
    const std::string file = dir.file("song.flac");
    std::ofstream(file) << "x";
    Data::Track local;
    local.type = Data::TrackType::libraryTrack;
    local.title = "Local";
    local.locationBookmark = Util::bookmarkForPath(file);
    Data::Track streamed = Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, 7);

    auto controller = AppController::create(nullptr, nullptr);
    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    auto model = std::make_shared<HeldTracks>(controller.get());
    for (const auto& track : {local, streamed, local}) model->rows.push_back(std::make_shared<const Data::Track>(track));
    model->totalCount = model->rows.size();

    // No window to show it: no entry.
    model->buildMoreMenu();
    EXPECT_EQ(qualityEntry(model->moreMenu), nullptr);

    std::vector<std::string> opened;
    controller->showFileQuality = [&](const Data::Track& track) { opened.push_back(track.title); };
    struct Case {
        const char* name;
        std::vector<std::size_t> selected;
        bool enabled;
    };
    for (const Case& c : {Case{"nothing selected", {}, false}, Case{"a local track", {0}, true},
                          Case{"a streamed track", {1}, false}, Case{"two local tracks", {0, 2}, false},
                          Case{"a row past the end", {9}, false}}) {
        SCOPED_TRACE(c.name);
        model->setSelectedIndexes(c.selected);
        model->buildMoreMenu();
        const MenuItem* entry = qualityEntry(model->moreMenu);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->enabled(), c.enabled);
        // A stale menu run anyway opens nothing for a selection it does not fit.
        opened.clear();
        entry->action();
        EXPECT_EQ(opened, c.enabled ? std::vector<std::string>{"Local"} : std::vector<std::string>{});
    }
}

// A library table's rows come light (the id, the seconds, the index text) and take their
// records as the table draws them: a menu opened on a row before it was drawn (the menu key
// pressed as the list loads) has every entry enabled as on the drawn row, and its quality
// entry hands the window the track.
TEST(FileQualityMenu, ARowWhoseRecordIsNotReadYetGivesTheMenuItsRecordsStates)
{
    Testing::LibraryFile library;
    const std::string file = library.dir.file("kept.flac");
    std::ofstream(file) << "x";
    const std::int64_t withFile = Testing::insertTrack(*library.db, "Kept");
    const std::int64_t withoutFile = Testing::insertTrack(*library.db, "Elsewhere");
    const std::string bookmark = Util::bookmarkForPath(file);
    std::string hex;
    for (unsigned char c : bookmark) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    Testing::execSql(*library.db, "UPDATE tracks SET location_bookmark = X'" + hex +
                                      "' WHERE track_id = " + std::to_string(withFile));

    auto controller = AppController::create(nullptr, nullptr);
    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    std::vector<std::string> opened;
    controller->showFileQuality = [&](const Data::Track& track) { opened.push_back(track.title); };

    // Every form a row takes before the table draws it: light (the library's own lists) or a
    // playlist's reference to the library track (what a playlist's entries hold until their
    // library records are read).
    enum class Form { drawn, light, reference };
    // The menu on row `selected` of a fresh list of the two tracks, in `form`; the entries'
    // states and what its quality entry opened.
    const auto menuOf = [&](std::size_t selected, Form form) {
        auto model = std::make_shared<HeldTracks>(controller.get(), library.db.get());
        const auto light = std::make_shared<const LightTrackRows>(
            library.db.get(), std::vector<Data::TrackListEntry>{{withFile, 1.0, ""}, {withoutFile, 1.0, ""}});
        model->rows = TrackRow::lightRows(light);
        model->totalCount = model->rows.size();
        if (form == Form::drawn) model->fetchTracksAround(0, model->rows.size());
        if (form == Form::reference) {
            for (std::size_t i = 0; i < model->rows.size(); ++i) {
                auto reference = std::make_shared<Data::Track>();
                reference->type = Data::TrackType::libraryReference;
                reference->track_id = i == 0 ? withFile : withoutFile;
                reference->title = i == 0 ? "Kept" : "Elsewhere";
                model->rows[i] = TrackRow(std::move(reference));
            }
        }
        EXPECT_EQ(model->rows[selected].isLight(), form == Form::light);
        model->setSelectedIndexes({selected});
        model->buildMoreMenu();
        model->applyMoreMenu();
        std::vector<std::pair<std::string, bool>> entries;
        collectEntries(model->moreMenu, "", entries);
        opened.clear();
        if (const MenuItem* entry = qualityEntry(model->moreMenu)) entry->action();
        return std::make_pair(entries, opened);
    };
    struct Case {
        const char* name;
        std::size_t row;
        bool analysable;
        std::vector<std::string> opens;
    };
    for (const Case& c : {Case{"a track whose file is here", 0, true, {"Kept"}},
                          Case{"a track without a file here", 1, false, {}}}) {
        SCOPED_TRACE(c.name);
        const auto drawn = menuOf(c.row, Form::drawn);
        ASSERT_FALSE(drawn.first.empty());
        const auto quality = std::find_if(drawn.first.begin(), drawn.first.end(), [](const auto& entry) {
            return entry.first == Util::localizedString("MoreMenuFileQuality");
        });
        ASSERT_NE(quality, drawn.first.end());
        EXPECT_EQ(quality->second, c.analysable);
        EXPECT_EQ(drawn.second, c.opens);
        for (const Form form : {Form::light, Form::reference}) {
            SCOPED_TRACE(form == Form::light ? "light" : "a playlist's reference");
            const auto unread = menuOf(c.row, form);
            // Every entry of the menu, its state as on the drawn row.
            ASSERT_EQ(unread.first.size(), drawn.first.size());
            for (std::size_t i = 0; i < drawn.first.size(); ++i) {
                EXPECT_EQ(unread.first[i].first, drawn.first[i].first);
                EXPECT_EQ(unread.first[i].second, drawn.first[i].second) << drawn.first[i].first;
            }
            EXPECT_EQ(unread.second, c.opens);
        }
    }

    // A light row whose track left the library before the menu: no window for it, and the
    // row leaves the list as it would when drawn.
    const std::int64_t gone = Testing::insertTrack(*library.db, "Gone");
    Testing::execSql(*library.db, "UPDATE tracks SET location_bookmark = X'" + hex +
                                      "' WHERE track_id = " + std::to_string(gone));
    auto model = std::make_shared<HeldTracks>(controller.get(), library.db.get());
    model->rows = TrackRow::lightRows(std::make_shared<const LightTrackRows>(
        library.db.get(), std::vector<Data::TrackListEntry>{{withFile, 1.0, ""}, {gone, 1.0, ""}}));
    model->totalCount = model->rows.size();
    model->setSelectedIndexes({1});
    Testing::execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(gone));
    model->buildMoreMenu();
    const MenuItem* entry = qualityEntry(model->moreMenu);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->enabled());
    opened.clear();
    entry->action();
    EXPECT_EQ(opened, std::vector<std::string>{});
    ASSERT_EQ(model->rows.size(), 1u);
    EXPECT_EQ(model->rows[0].trackId(), withFile);
}

}  // namespace TestFile_presenters_lists_FileQualityMenuTest
