// SPDX-License-Identifier: GPL-3.0-or-later
// What the artist page answers the main stack, the menu validation and the remote header
// route: the artist it hands to the metadata panel (library first, then streaming, else the
// no-selection view, always after the question about unsaved edits), and its header kind; and
// the album page's hand-over, asked by the stack once a page has loaded.

#include "presenters/pages/ArtistDetailsPage.h"

#include "presenters/pages/AlbumDetailsPage.h"
#include "presenters/pages/MainStackPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/PopupDisplay.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "remote/navigation/StackDocuments.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_presenters_pages_ArtistDetailsPageAnswersTest {

using namespace Corvelane;
using Controller::MetadataPanelContent;

namespace {

// Records, as strings in order of arrival, what a page asks of the metadata panel, so that a test
// can compare one list. A page's showInMetadataPanel goes through the controller's MetadataPanel
// to the recording host, whose makers append a label and return an editor carrying it; the request
// to show the panel appends "shown". The fixture shares one host between panels, so a test that
// replaces the panel clears the list as well. The album test then lets a stack presenter make the
// same request in place of the test.
class RecordingArtistEditor final : public MetadataPanelContent {
public:
    RecordingArtistEditor(int kind, std::string label) : kind(kind), label(std::move(label)) {}
    int editorKind() const override { return kind; }
    void save() override {}
    void reloadView(bool) override {}

    // Both fields are const, so a label read after the page is gone is still the one given when
    // the editor was made.
    const int kind;
    const std::string label;
};

class RecordingPanelHost final : public Controller::MetadataPanelHost {
public:
    // Each of the four makers gives its editor a different number, 0 to 3, which editorKind()
    // reports back.
    std::shared_ptr<MetadataPanelContent> makePlaceholder() override { return make(0, "placeholder"); }
    std::shared_ptr<MetadataPanelContent> makeAlbumEditor(const Data::Album&) override { return make(1, "album"); }
    std::shared_ptr<MetadataPanelContent> makeArtistEditor(const Data::Artist& artist) override
    {
        // The name goes into the label, so a library artist and a streaming artist of different
        // names can be told apart in the list.
        return make(2, "artist:" + artist.name);
    }
    std::shared_ptr<MetadataPanelContent> makeTrackEditor(const std::vector<Data::Track>&) override
    {
        return make(3, "tracks");
    }
    std::optional<Data::Track> playingTrack() override { return std::nullopt; }
    void setEditedSection(std::optional<std::int64_t>) override {}
    void setPanelOpen(bool) override {}
    // Goes into the same list as the makers' labels, which makes the order checkable:
    // {"placeholder", "shown"} holds only if the editor was made before the panel was shown.
    void showMetadataPanel() override { made.push_back("shown"); }

    std::vector<std::string> made;

private:
    std::shared_ptr<MetadataPanelContent> make(int kind, const std::string& label)
    {
        made.push_back(label);
        return std::make_shared<RecordingArtistEditor>(kind, label);
    }
};

Data::Artist namedArtist(const std::string& name)
{
    Data::Artist artist;
    artist.name = name;
    return artist;
}

class ArtistDetailsPageAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that the main queue already belongs to the test thread when the panel
        // and the page are put to use.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller->metadataPanel = Controller::MetadataPanel::create(*controller, host);
        // The page gets a plain pointer and does not keep the controller alive. The controller is
        // declared before the page, so it is destroyed after it.
        page->appController = controller.get();
    }
    // Drops work still queued, while the fixture's objects exist, so that none of it runs in a
    // later test.
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<Controller::AppController> controller =
        Controller::AppController::create(nullptr, std::make_shared<Remote::RecordingRemoteControl>());
    std::shared_ptr<RecordingPanelHost> host = std::make_shared<RecordingPanelHost>();
    // The page is not loaded in these tests; they set localArtist and streamingArtist on it
    // directly.
    std::shared_ptr<Controller::ArtistDetailsPage> page =
        std::make_shared<Controller::ArtistDetailsPage>(Streaming::Service::TIDAL, 5);
};

}  // namespace

TEST_F(ArtistDetailsPageAnswers, TheMetadataPanelGetsTheLibraryArtistFirstThenTheStreamingOneElseNoSelection)
{
    struct Case {
        const char* name;
        std::optional<std::string> local;
        std::optional<std::string> streaming;
        std::vector<std::string> made;
    };
    // In "both" the two names differ, so the expected label shows which artist was taken.
    const std::vector<Case> cases = {
        {"both", "Nina Park", "Nina Park (TIDAL)", {"artist:Nina Park", "shown"}},
        {"streaming only", std::nullopt, "Nina Park (TIDAL)", {"artist:Nina Park (TIDAL)", "shown"}},
        {"neither", std::nullopt, std::nullopt, {"placeholder", "shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel per case, so that an editor of the same kind is not merely refilled.
        controller->metadataPanel = Controller::MetadataPanel::create(*controller, host);
        // Cleared after the new panel is made, so the list holds just what showInMetadataPanel
        // causes.
        host->made.clear();
        // The page is shared by the cases, so an absent artist has to be written as nullopt;
        // otherwise the library artist of "both" would still be there in "streaming only".
        page->localArtist = c.local ? std::optional<Data::Artist>(namedArtist(*c.local)) : std::nullopt;
        page->streamingArtist = c.streaming ? std::optional<Data::Artist>(namedArtist(*c.streaming)) : std::nullopt;
        page->showInMetadataPanel();
        EXPECT_EQ(host->made, c.made);
    }
}

TEST_F(ArtistDetailsPageAnswers, TheHandedArtistIsACopyThatOutlivesThePage)
{
    page->localArtist = namedArtist("Nina Park");
    page->showInMetadataPanel();
    // Drops the fixture's reference to the page before the editor is looked at.
    page.reset();
    ASSERT_NE(controller->metadataPanel->editor(), nullptr);
    // The cast holds because the host makes no other type of editor.
    EXPECT_EQ(static_cast<const RecordingArtistEditor&>(*controller->metadataPanel->editor()).label, "artist:Nina Park");
}

TEST_F(ArtistDetailsPageAnswers, WithoutAPanelNothingIsAsked)
{
    // Two absences in turn: first a controller without a panel, then no controller at all. The
    // list is not cleared in between, so the last check covers both calls.
    controller->metadataPanel.reset();
    page->showInMetadataPanel();
    page->appController = nullptr;
    page->showInMetadataPanel();
    EXPECT_TRUE(host->made.empty());
}

TEST_F(ArtistDetailsPageAnswers, ThePageIsTheArtistViewWithTheArtistHeaderAndScrollsToPlaying)
{
    // The enumerators are compared as numbers, so renumbering them fails here even if their names
    // stay.
    EXPECT_EQ(static_cast<int>(page->viewType()), 9);
    EXPECT_EQ(static_cast<int>(page->headerType()), 1);
    EXPECT_TRUE(page->canScrollToPlaying());

    Remote::RemotePageEntry entry;
    entry.id = 3;
    entry.page = Controller::remoteStackPage(page, nullptr);
    const std::string header = Remote::stackHeaderJson(entry);
    EXPECT_NE(header.find("\"type\":\"artist\""), std::string::npos) << header;
}


TEST_F(ArtistDetailsPageAnswers, AnAlbumPageHandsItsAlbumAndTheStackAsksOnceThePageHasLoaded)
{
    struct Case {
        const char* name;
        bool local;
        bool streaming;
        std::vector<std::string> made;
    };
    // The host labels all albums alike, so a case tells an album from the placeholder, not the
    // library album from the streaming one.
    const std::vector<Case> cases = {
        {"library album", true, false, {"album", "shown"}},
        {"streaming album", false, true, {"album", "shown"}},
        {"neither", false, false, {"placeholder", "shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->metadataPanel = Controller::MetadataPanel::create(*controller, host);
        host->made.clear();
        // A new page for each case, so no album has to be reset from the case before.
        auto album = std::make_shared<Controller::AlbumDetailsPage>(Data::ObjectSource::streamingTemp, 0u);
        album->appController = controller.get();
        if (c.local) album->localAlbum = Data::Album();
        if (c.streaming) album->streamingAlbum = Data::Album(Streaming::Service::Qobuz, "q1");
        album->showInMetadataPanel();
        EXPECT_EQ(host->made, c.made);
    }

    // The stack presenter asks the page once its sections are built: a radio page without a
    // directory builds none and shows no selection.
    controller->metadataPanel = Controller::MetadataPanel::create(*controller, host);
    host->made.clear();
    auto radio = std::make_shared<Controller::AlbumDetailsPage>(Data::ObjectSource::radio, 7u);
    radio->appController = controller.get();
    const auto stack = std::make_shared<Controller::MainStackPresenter>(
        Data::NavViewType::albumDetails, radio,
        [](const Data::StackSection&) -> std::shared_ptr<Controller::ListModel> { return nullptr; }, nullptr);
    // The test does not call showInMetadataPanel on the radio page itself, so the two entries
    // expected below come from the stack presenter.
    stack->clearStacks(true);
    EXPECT_EQ(host->made, (std::vector<std::string>{"placeholder", "shown"}));
}

}  // namespace TestFile_presenters_pages_ArtistDetailsPageAnswersTest
