// SPDX-License-Identifier: GPL-3.0-or-later
// The list the track editor's previous and next buttons step through: which section's list
// it is, when the buttons are enabled, and the editor made by the panel's host following the
// section and the list as they change.

#include "presenters/metadata/MetadataSourceList.h"

#include "controller/app/UndoStack.h"
#include "controller/lists/ListModel.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/MetadataEditorHost.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_metadata_MetadataSourceListTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// A section list of `count` selectable items.
class SteppedList final : public ListModel {
public:
    // The count is the one thing the tests vary. The selection itself is kept by ListModel, and
    // the overrides below do nothing or return fixed values to satisfy its interface.
    explicit SteppedList(std::size_t count) : ListModel(nullptr, ListModelMode::RemoteRequest), m_count(count) {}
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return m_count == 0; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}

protected:
    // Tells the base class how many items there are to step through, which sets where the last one
    // lies: index 2 for a count of 3.
    std::size_t selectableCount() const override { return m_count; }

private:
    std::size_t m_count;
};

// Without a selected index the list keeps the selection it starts with, which is how the tests get
// a list with nothing selected.
std::shared_ptr<SteppedList> listWithSelection(std::size_t count, std::optional<std::size_t> selected)
{
    auto list = std::make_shared<SteppedList>(count);
    if (selected) list->setSelectedIndexes({*selected});
    return list;
}

TEST(MetadataSourceList, TheButtonsFollowTheListOfTheEditedSectionOnly)
{
    struct Case {
        const char* name;
        // An index into the lists of the source, or nullopt when no section was recorded.
        std::optional<std::int64_t> section;
        // The selected item of the three-item list in section 1; section 0 has no list.
        std::optional<std::size_t> selected;
        bool previous, next;
    };
    const Case cases[] = {
        {"first item", 1, 0, false, true},
        {"middle item", 1, 1, true, true},
        {"last item", 1, 2, true, false},
        {"nothing selected in the list", 1, std::nullopt, false, false},
        {"no section recorded", std::nullopt, 1, false, false},
        {"a section without a list", 0, 1, false, false},
        {"a section past the page's", 2, 1, false, false},
        {"a negative section", -1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 holds a null list and index 1 the real one, so section 2 lies past the end and
        // -1 before the start. Both must give disabled buttons rather than an access outside the
        // vector.
        MetadataSourceList source{{nullptr, listWithSelection(3, c.selected)}, c.section};
        // The flag is the direction: false asks for the previous item, true for the next.
        EXPECT_EQ(canSelectNeighbourIn(source, false), c.previous);
        EXPECT_EQ(canSelectNeighbourIn(source, true), c.next);
    }
}

TEST(MetadataSourceList, SteppingMovesTheSelectionOfThatListAndStopsAtItsEnds)
{
    // A second list in another section, with its first item selected; it must stay at 0 while the
    // edited section's list moves.
    const auto other = listWithSelection(3, 0);
    const auto list = listWithSelection(3, 1);
    MetadataSourceList source{{other, list}, 1};
    EXPECT_TRUE(selectNeighbourIn(source, true));
    EXPECT_EQ(list->selectedIndexes(), std::vector<std::size_t>{2});
    // Already on the last item, index 2, so the selection stays. The result is still true: it says
    // that there was a list to step in, not that something moved.
    EXPECT_TRUE(selectNeighbourIn(source, true));
    EXPECT_EQ(list->selectedIndexes(), std::vector<std::size_t>{2});
    EXPECT_TRUE(selectNeighbourIn(source, false));
    // Two steps back from 2 reach index 0.
    EXPECT_TRUE(selectNeighbourIn(source, false));
    EXPECT_EQ(list->selectedIndexes(), std::vector<std::size_t>{0});
    EXPECT_EQ(other->selectedIndexes(), std::vector<std::size_t>{0});

    source.section = std::nullopt;
    // With no section there is no list to step in, and that is what false reports.
    EXPECT_FALSE(selectNeighbourIn(source, true));
    EXPECT_EQ(list->selectedIndexes(), std::vector<std::size_t>{0});
}

// The links given to the host capture this, so the fixture must stay where it was built for as
// long as the host may call them.
struct HostFixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    UndoStack undo;
    std::vector<std::shared_ptr<ListModel>> lists{nullptr, listWithSelection(3, 1)};
    std::shared_ptr<MetadataEditorHost> host;
    std::vector<std::int64_t> ids;

    HostFixture()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        const std::int64_t album = insertAlbum(db, "Kind of Blue");
        ids = {insertTrack(db, "So What", album), insertTrack(db, "Blue in Green", album)};
        MetadataEditorHost::Links links;
        // The database belongs to file. The empty deleter lets the host hold a shared_ptr without
        // destroying it a second time.
        links.database = [this] { return std::shared_ptr<Data::LibraryDatabase>(&db, [](Data::LibraryDatabase*) {}); };
        links.undoStack = &undo;
        // Returns the current value of lists on each call, so a test can swap the lists after the
        // host is made.
        links.sectionLists = [this] { return lists; };
        host = std::make_shared<MetadataEditorHost>(std::move(links));
    }
    // Takes positions in ids, not track ids. The cast gives null if the host made another kind of
    // editor, so callers assert the result before using it.
    std::shared_ptr<TrackMetadataPresenter> edit(std::initializer_list<std::size_t> which)
    {
        std::vector<Data::Track> tracks;
        for (std::size_t i : which) tracks.push_back(Data::Track::loadById(&db, ids[i], true));
        return std::dynamic_pointer_cast<TrackMetadataPresenter>(host->makeTrackEditor(tracks));
    }
    // Looks up section 1 anew on each call, so it follows a replaced list. The cast holds because
    // each list put there comes from listWithSelection.
    SteppedList& shown() { return static_cast<SteppedList&>(*lists[1]); }
};

TEST(MetadataSourceList, TheHostsTrackEditorStepsThroughTheEditedSectionsList)
{
    HostFixture f;
    f.host->setEditedSection(1);
    const auto editor = f.edit({0});
    ASSERT_TRUE(editor);
    // The contents are a snapshot taken at this moment; after a step they have to be asked for
    // again to see the new button states.
    TrackPanelContents shown = editor->contents(false);
    EXPECT_TRUE(shown.previousEnabled);
    EXPECT_TRUE(shown.nextEnabled);

    editor->goToNeighbour(true);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{2});
    shown = editor->contents(false);
    EXPECT_TRUE(shown.previousEnabled);
    EXPECT_FALSE(shown.nextEnabled);
    // Past the end nothing moves.
    editor->goToNeighbour(true);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{2});
    // One step back from 2 gives 1, where the list started, so the failed step past the end left
    // nothing to make up for.
    editor->goToNeighbour(false);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{1});
}

TEST(MetadataSourceList, TheSectionAndThePagesListsAreTakenWhenTheButtonsAreUsed)
{
    HostFixture f;
    f.host->setEditedSection(1);
    const auto editor = f.edit({0});
    ASSERT_TRUE(editor);
    // Another editor replaced the track editor's section: nothing to step through.
    f.host->setEditedSection(std::nullopt);
    EXPECT_FALSE(editor->contents(false).nextEnabled);
    editor->goToNeighbour(true);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{1});

    // The page was shown again with new lists.
    f.host->setEditedSection(1);
    // A shorter list with its last item selected: index 1 of 2 allows a step back but none
    // forward. The same index in the former list of three would have allowed both.
    f.lists = {nullptr, listWithSelection(2, 1)};
    EXPECT_TRUE(editor->contents(false).previousEnabled);
    EXPECT_FALSE(editor->contents(false).nextEnabled);
    editor->goToNeighbour(false);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{0});
}

TEST(MetadataSourceList, SeveralTracksOrAGoneHostStepNothing)
{
    HostFixture f;
    f.host->setEditedSection(1);
    // With two tracks edited at once there is no single position to step from, so both buttons
    // stay off even though section 1 has a list with neighbours on both sides.
    const auto several = f.edit({0, 1});
    ASSERT_TRUE(several);
    EXPECT_FALSE(several->contents(false).previousEnabled);
    EXPECT_FALSE(several->contents(false).nextEnabled);
    several->goToNeighbour(true);
    several->goToNeighbour(false);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{1});

    // A save may hold the editor after the panel and its host are gone.
    const auto one = f.edit({0});
    ASSERT_TRUE(one);
    // Drops the fixture's reference to the host while the editor lives on. The calls below must
    // then find no list, and they must not reach into the destroyed host.
    f.host.reset();
    EXPECT_FALSE(one->contents(false).nextEnabled);
    one->goToNeighbour(true);
    EXPECT_EQ(f.shown().selectedIndexes(), std::vector<std::size_t>{1});
}

}  // namespace TestFile_presenters_metadata_MetadataSourceListTest
