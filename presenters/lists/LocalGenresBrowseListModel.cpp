// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalGenresBrowseListModel.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/NoMusicFolderPopup.h"
#include "presenters/lists/PageJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <system_error>
#include <utility>

namespace Corvelane::Controller {

namespace {

constexpr const char* kGenresSelectionKey = "SavedGenreSelected";
constexpr const char* kGenresTreeWidthKey = "GenresTreeViewWidth";


}  // namespace

LocalGenresBrowseListModel::LocalGenresBrowseListModel(AppController* appController, ListModelMode mode,
                                                       std::shared_ptr<Data::LibraryDatabase> database,
                                                       std::shared_ptr<Data::LibraryPreferences> preferences)
    : FolderItemsListModel(appController, mode, std::move(database)), m_preferences(std::move(preferences))
{
}

std::vector<std::string> LocalGenresBrowseListModel::queryGenres(Data::LibraryDatabase& database)
{
    std::vector<std::string> genres = database.runSync([&database] {
        // BINARY order: "Jazz" and "jazz" are two genres, as the tracks hold them.
        auto statement =
            database.connection().cachedStatement("SELECT genre FROM tracks WHERE source = 0 GROUP BY genre ORDER BY genre");
        std::vector<std::string> found;
        bool haveBlank = false;
        while (statement->stepResult() == Platform::SqliteCode::Row) {
            std::string genre = statement->columnIsNull(0) ? std::string()
                                                                                          : statement->columnText(0);
            // NULL and '' are both "no genre": one node for the two.
            if (genre.empty()) {
                if (haveBlank) continue;
                haveBlank = true;
            }
            found.push_back(std::move(genre));
        }
        statement->reset();
        return found;
    });
    if (genres.size() > 1 && genres.front().empty()) std::rotate(genres.begin(), genres.begin() + 1, genres.end());
    return genres;
}

void LocalGenresBrowseListModel::m_restoreSavedSelection()
{
    selected.reset();
    const std::string stored = m_preferences ? m_preferences->getValue(kGenresSelectionKey) : std::string();
    selected = folderLocationFromText(stored);
    if (!selected) return;
    m_replaceContent();
    if (content) content->reload(true);
}

bool LocalGenresBrowseListModel::m_fillItems(const std::vector<std::string>& genres)
{
    tree.clear();
    bool found = false;
    for (const std::string& genre : genres) {
        FolderTreeItem item;
        item.folderId = FolderLocation(genre, std::string());
        item.name = genre.empty() ? Util::localizedString("GenresBrowseNoGenre") : genre;
        if (selected && *selected == item.folderId) {
            item.childSelected = true;
            found = true;
        } else if (selected && selected->deviceUuid == genre) {
            item.childSelected = selected->liesIn(item.folderId);
        }
        tree.push_back(std::move(item));
    }
    return found;
}

void LocalGenresBrowseListModel::reload(bool notify)
{
    if (m_preferences) contentMode = m_preferences->getGenresBrowseViewType() == 1 ? contentTracks : contentAlbums;
    if (!m_loaded) {
        startObservingLibrary();
        m_restoreSavedSelection();
        m_loaded = true;
    }
    // The window's outline, which follows the library: read on the database thread, so that a
    // click while it is busy waits for nothing. A page asked for by a remote client is written
    // once the tree is read.
    if (m_database && changeListener && !m_answeringPage) {
        m_notifyWhenRead = m_notifyWhenRead || notify;
        return m_followGenres(false);
    }
    m_showGenres(m_database ? queryGenres(*m_database) : std::vector<std::string>(), notify);
}

void LocalGenresBrowseListModel::m_showGenres(const std::vector<std::string>& genres, bool notify)
{
    const bool found = m_fillItems(genres);
    // A page request only needs the list.
    if (m_answeringPage) return;
    if (!found) {
        if (tree.empty()) {
            // No genre: nothing is selected, so no stale genre is stored back on close.
            selected.reset();
            if (content) content->close(true);
            content.reset();
            if (appController) showNoMusicFolderPopup(*appController);
            return;
        }
        tree.front().childSelected = true;
        reloadFolderItems(tree.front().folderId);
    }
    reloadView(0, false);
    buildMoreMenu();
    if (notify) onItemsChanged(!tree.empty());
}

void LocalGenresBrowseListModel::m_followGenres(bool behind)
{
    if (m_genresRead != GenresRead::none) {
        m_genresRead = GenresRead::readingAndAgain;
        return;
    }
    m_genresRead = GenresRead::reading;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Behind what already waits there (a synchronisation's batch, another page's read): the
    // outline keeps showing the genres it has until the answer comes. The task never keeps the
    // library open by itself.
    auto task = [weak, library = std::weak_ptr<Data::LibraryDatabase>(m_database)] {
        std::vector<std::string> genres;
        bool read = false;
        try {
            if (const auto database = library.lock()) {
                genres = queryGenres(*database);
                read = true;
            }
        } catch (const std::exception& error) {
            read = false;
            logMessage(std::string("The genres were not read again: ") + error.what(), Util::LogWarning);
        }
        Dispatch::runOnMain([weak, genres = std::move(genres), read] {
            if (auto self = weak.lock())
                std::static_pointer_cast<LocalGenresBrowseListModel>(self)->m_takeGenres(genres, read);
        });
    };
    try {
        if (behind) m_database->runBehind(std::move(task));
        else m_database->runAsync(std::move(task));
    } catch (const std::exception& error) {
        m_genresRead = GenresRead::none;
        logMessage(std::string("The genres were not read: ") + error.what(), Util::LogWarning);
    }
}

void LocalGenresBrowseListModel::m_takeGenres(const std::vector<std::string>& genres, bool read)
{
    const bool again = m_genresRead == GenresRead::readingAndAgain;
    m_genresRead = GenresRead::none;
    // Closed meanwhile: the page is gone and no longer follows the library.
    if (!changeListener) return;
    // A change heard meanwhile is read again behind what waits on the database thread (a
    // synchronisation's batch held by the start's check, say): what this read found shows
    // until then, rather than nothing. None found is not shown then: the read behind it may
    // find what the change brought, where an empty outline would invite to add a folder.
    if (again) {
        if (read && !genres.empty()) m_showGenres(genres, false);
        return m_followGenres();
    }
    if (!read) return;
    const bool notify = std::exchange(m_notifyWhenRead, false);
    m_showGenres(genres, notify);
}

void LocalGenresBrowseListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool reset)
{
    m_writeTreePage("genre", reply, reset);
}

void LocalGenresBrowseListModel::close(bool saveState)
{
    if (saveState && m_preferences) {
        m_preferences->setValue(kGenresSelectionKey, folderLocationJsonText(selected));
    }
    FolderItemsListModel::close(saveState);
}

double LocalGenresBrowseListModel::treeViewWidth() const
{
    return treeViewWidthFromText(m_preferences ? m_preferences->getValue(kGenresTreeWidthKey) : std::string());
}

void LocalGenresBrowseListModel::setTreeViewWidth(double width)
{
    if (!m_preferences) return;
    const std::string text = treeViewWidthText(width);
    if (!text.empty()) m_preferences->setValue(kGenresTreeWidthKey, text);
}

void LocalGenresBrowseListModel::startObservingLibrary()
{
    if (mode == ListModelMode::RemoteRequest || changeListener || !m_database) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) std::static_pointer_cast<LocalGenresBrowseListModel>(self)->onDatabaseChanges(changes);
    });
}

void LocalGenresBrowseListModel::onDatabaseChanges(const Data::DbChangeSet& changes)
{
    if (!m_database || !touchesTables(changes, [](const std::string& table) { return table == "tracks"; })) return;
    m_followGenres();
}

Data::StackSection LocalGenresBrowseListModel::contentSection() const
{
    return m_selectedContentSection(contentMode == contentTracks ? 53 : 54);
}

}  // namespace Corvelane::Controller
