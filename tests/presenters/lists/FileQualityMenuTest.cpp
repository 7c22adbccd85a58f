// SPDX-License-Identifier: GPL-3.0-or-later
// A track list's more menu offers the file-quality window once a window can show it, enabled
// for one selected track whose file is on this computer, and hands that track to the window.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/volumes/Bookmark.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TracksListModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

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
    explicit HeldTracks(AppController* app) : TracksListModel(app, ListModelMode::App, nullptr) {}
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

}  // namespace TestFile_presenters_lists_FileQualityMenuTest
