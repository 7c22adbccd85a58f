// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The genres browser of the local library: the flat list of the genres of the library's own
// tracks beside the tracks or albums of the selected one. A genre is a tree node whose
// location holds the genre in its device field and an empty path; tracks without a genre
// share one node, placed last unless it is the only one. Serves the window and, headless,
// the remote's genre page. Main thread.

#include "foundation/records/JsonTypes.h"
#include "presenters/lists/FolderItemsListModel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class LocalGenresBrowseListModel final : public FolderItemsListModel {
public:
    static constexpr int kContentKind = 52;
    static constexpr double kDefaultTreeViewWidth = 150.0;

    // Either may be null: no genres, the stored values read as their defaults.
    LocalGenresBrowseListModel(AppController* appController, ListModelMode mode,
                               std::shared_ptr<Data::LibraryDatabase> database,
                               std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    // With saveState the selected genre is stored (or the stored one removed without one).
    void close(bool saveState) override;
    // Reads the genres again; the first reload also restores the stored genre and starts
    // following the library. In the window a selection whose genre went away moves to the
    // first genre, and a library without genres invites the user to add a music folder.
    void reload(bool notify) override;
    void buildMoreMenu() override {}
    // The whole list, whatever the offset and limit; loads it first when needed.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;

    double treeViewWidth() const override;
    void setTreeViewWidth(double width) override;
    void startObservingLibrary() override;
    Data::StackSection contentSection() const override;

    // A change set touching the tracks table has the genres read again on the database
    // thread, behind what waits there; the outline shows them once they come, and changes
    // heard meanwhile are followed by one more read. A reload of the window's outline has
    // them read there too, ahead of background work, and shows (and tells) them once read.
    void onDatabaseChanges(const Data::DbChangeSet& changes);
    // True from such a change or reload until the outline shows the genres read since.
    bool followsAChange() const { return m_genresRead != GenresRead::none; }

    // The library's genres in display order ("" for tracks without one). Any thread but the
    // database's (waits for it).
    static std::vector<std::string> queryGenres(Data::LibraryDatabase& database);

    // Called with whether the list has items after a reload asked to notify.
    std::function<void(bool)> onItemsChanged = [](bool) {};

private:
    void m_restoreSavedSelection();
    bool m_fillItems(const std::vector<std::string>& genres);
    void m_showGenres(const std::vector<std::string>& genres, bool notify);
    // `behind`: queued behind what waits on the database thread (a change), else as the
    // window's own read (a reload).
    void m_followGenres(bool behind = true);
    void m_takeGenres(const std::vector<std::string>& genres, bool read);

    enum class GenresRead { none, reading, readingAndAgain };
    GenresRead m_genresRead = GenresRead::none;
    // A reload asked to tell whether the outline has items once the genres are shown.
    bool m_notifyWhenRead = false;

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Controller
