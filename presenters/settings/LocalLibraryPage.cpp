// SPDX-License-Identifier: GPL-3.0-or-later
// The local library settings page as remote clients receive it.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/trash/TrashedTrack.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/ITunesSettingsSection.h"
#include "presenters/settings/SettingsPageWriter.h"

#include <algorithm>
#include <ctime>
#include <future>

namespace Corvelane::Settings {

namespace {

std::string loc(const std::string& key)
{
    return Util::localizedString(key);
}

// The day of a time in the user's short date style, without the time.
std::string shortDate(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return "N/A";
    char text[64];
    return std::strftime(text, sizeof text, "%x", &local) ? std::string(text) : std::string("N/A");
}

// The texts every folder row repeats, looked up once per page rather than once per folder.
struct FolderRowTexts {
    std::string deleting = loc("SettingsLibFolderDeleting");
    std::string offline = loc("SettingsLibFolderOffline");
    std::string synching = loc("SettingsLibFolderSynching");
    std::string automatic = loc("SettingsLibFolderAuto");
    std::string manual = loc("SettingsLibFolderManual");
    std::string syncTitle = loc("SettingsLibSyncFolderPopupTitle");
    std::string syncButton = loc("SettingsLibFolderSynchronizeButton");
    std::string removeButton = loc("SettingsLibiTunesRemoveButton");
    std::string removeText = loc("WarningPopupSettingsLocalRemoveFolderText");
    std::string removeConfirmation = loc("WarningPopupSettingsLocalRemoveFolderTitle");
};

std::string folderStatus(const SyncFolderEntry& folder, const FolderRowTexts& texts)
{
    if (folder.deleting)
        return texts.deleting;
    if (folder.offline)
        return texts.offline;
    if (folder.synching)
        return texts.synching;
    if (folder.automatic)
        return texts.automatic;
    return texts.manual + (folder.hasLastSync ? shortDate(folder.lastSyncTime) : "N/A");
}

void writeFolders(SettingsPageWriter& page, const std::vector<SyncFolderEntry>& folders, bool editable,
                  const FolderRowTexts& texts)
{
    page.beginItem("folderTable");
    page.key("localFolders");
    page.beginArray();
    for (const auto& folder : folders) {
        page.beginObject();
        page.key("path");
        page.value(folder.path);
        page.key("status");
        page.value(folderStatus(folder, texts));
        page.key("syncEnabled");
        page.flag(!folder.deleting);
        page.key("syncTitle");
        page.value(texts.syncTitle);
        page.key("syncButton");
        page.value(texts.syncButton);
        if (editable) {
            page.key("removeButton");
            page.value(texts.removeButton);
            page.key("removeConfirmationText");
            page.value(Util::utf8Prefix(Util::fillPlaceholders(texts.removeText, {folder.path}), 1023));
            page.key("removeConfirmationButton");
            page.value(texts.removeConfirmation);
        }
        page.endObject();
    }
    page.endArray();
    page.endItem();
}

std::string trashLine(std::int64_t count)
{
    if (count == 0)
        return loc("SettingsLibTrashEmpty");
    if (count == 1)
        return loc("SettingsLibTrash1Track");
    return Util::utf8Prefix(Util::fillPlaceholders(loc("SettingsLibTrashTracks"), {std::to_string(count)}), 199);
}

}  // namespace

struct LocalLibrarySettingsPresenter::FolderTable {
    std::vector<SyncFolderEntry> folders;
    std::vector<std::string> texts;  // the row texts, in FolderRowTexts' order
    std::string json;                // the item, as written into the page
};

struct LocalLibrarySettingsPresenter::SortOrderItem {
    std::vector<std::string> names;  // the sort orders' names, in the list's order
    int selected = 0;
    std::vector<std::string> texts;  // label, confirmation text, confirmation button
    std::string json;                // the item, as written into the page
};

std::string LocalLibrarySettingsPresenter::pageJson()
{
    // The main queue only compares the folders with those of the table written last, and
    // copies them when they differ: with hundreds of folders the copy would be most of what
    // every page costs there.
    // The trash is counted on the database thread while the main queue takes its copy. On
    // the main thread itself the count is asked for afterwards, where it overtakes queued
    // background work rather than waiting behind it.
    const auto database = m_links.database;
    const bool onMain = Dispatch::isMainThread();
    std::future<std::int64_t> trashedCount;
    if (database && !onMain)
        trashedCount = database->runLater([database] { return Data::TrashedTrack::count(*database); });
    std::shared_ptr<const FolderTable> table;
    std::vector<SyncFolderEntry> changedFolders;
    bool foldersChanged = false;
    BackgroundLine line;
    int sortOrderIndex = 0;
    Dispatch::runOnMainAndWait([&] {
        {
            std::lock_guard lock(m_folderTableMutex);
            table = m_folderTable;
        }
        foldersChanged = !table || table->folders != syncFolders;
        if (foldersChanged) changedFolders = syncFolders;
        sortOrderIndex = collationLocaleIndex();
        line = m_backgroundLineOnMain();
    });
    const std::int64_t trashed = trashedCount.valid()      ? trashedCount.get()
                                 : database && onMain ? Data::TrashedTrack::count(*database)
                                                      : 0;

    SettingsPageWriter page(m_pageBytes.load(std::memory_order_relaxed) + 256);
    page.pageHeader(loc("SettingsLocalPageTitle"));
    page.beginItem("pageSubtitle");
    page.key("name");
    page.value(loc("SettingsLocalPageSubtitle"));
    page.endItem();
    page.title(loc("SettingsLocalLibraryTitle"));
    page.subtitle(loc("SettingsLocalLibrarySubtitle"));

    page.beginItem("backgroundProgress");
    page.key("name");
    page.value(line.text);
    page.key("percent");
    page.real(line.fraction);
    page.endItem();

    // The rows are written again only when a folder or a text of theirs changed; the day
    // of a manual folder's last synchronisation is a function of its stored time.
    const FolderRowTexts texts;
    std::vector<std::string> textList = {texts.deleting,  texts.offline,      texts.synching,     texts.automatic,
                                         texts.manual,    texts.syncTitle,    texts.syncButton,   texts.removeButton,
                                         texts.removeText, texts.removeConfirmation};
    if (foldersChanged || table->texts != textList) {
        auto written = std::make_shared<FolderTable>();
        written->folders = foldersChanged ? std::move(changedFolders) : table->folders;
        SettingsPageWriter rows(table ? table->json.size() + 256 : 4096);
        writeFolders(rows, written->folders, foldersEditable, texts);
        written->json = rows.takeItems();
        written->texts = std::move(textList);
        table = written;
        std::lock_guard lock(m_folderTableMutex);
        m_folderTable = std::move(written);
    }
    page.raw(table->json);
    if (foldersEditable)
        page.action(loc("SettingsLibFoldersAddButton"), "addfolder");
    page.boolean(loc("SettingsLibSyncNas"), "syncFoldersAtStartup", syncFoldersAtStartup);

    page.info(trashLine(trashed));
    if (trashed != 0)
        page.action(loc("SettingsLibTrashOpenButton"), "show:localRecycleBin");

    if (const auto section = iTunes) {
        section->writePage(page);
    } else {
        // Without the synchronisation the section says it was never synchronised and
        // offers no action that would do nothing.
        page.title(loc("SettingsLocalItunesSyncTitle"));
        page.info(loc("SettingsLibItunesNotSync"));
    }

    page.title(loc("SettingsLocalMetadataTitle"), Util::localizedString("InAppHelp_LocalSettings_Metadata", true));
    page.subtitle(loc("SettingsLocalMetadataSubtitle"));
    page.info(fingerprintingProgressText(), "fingerprintingProgress");
    page.boolean(loc("SettingsLocalMetadataSetMissing"), "metadataCompletionUponSync", metadataCompletionUponSync);
    page.boolean(loc("SettingsLocalMetadataStoreFingerprint"), "storeFingerprintedMbid", storeFingerprintedMbid);

    page.title(loc("SettingsMaintenanceSection"));
    page.subtitle(loc("SettingsMaintenanceExplanation"));
    page.action(loc("SettingsMaintenanceIntegrity"), "action:localMaintenanceCheckIntegrity");
    page.action(loc("SettingsMaintenanceReindex"), "action:localMaintenanceReindex");
    page.action(loc("SettingsMaintenanceDefrag"), "action:localMaintenanceDefrag");
    page.action(loc("SettingsMaintenanceSortKeysRecompute"), "action:localMaintenanceSortKeys");

    page.title(loc("SettingsLocalSortOrderTitle"));
    page.subtitle(loc("SettingsLocalSortOrderSubtitle"));
    // The list is filled once, by its first reader, and never changed: no copy is needed here. Its
    // item, a name for every sort order ICU has, is kept while the choice stays the same.
    std::vector<std::string> orderTexts = {loc("SettingsLocalSortOrderLabel"), loc("SettingsLocalSetSortOrderPopupText"),
                                           loc("OkButton")};
    std::shared_ptr<const SortOrderItem> orderItem;
    {
        std::lock_guard lock(m_folderTableMutex);
        orderItem = m_sortOrderItem;
    }
    const auto& locales = collationLocales();
    const auto sameNames = [&](const std::vector<std::string>& names) {
        return std::equal(names.begin(), names.end(), locales.begin(), locales.end(),
                          [](const std::string& name, const CollationLocale& locale) { return name == locale.displayName; });
    };
    if (!orderItem || orderItem->selected != sortOrderIndex || orderItem->texts != orderTexts ||
        !sameNames(orderItem->names)) {
        auto written = std::make_shared<SortOrderItem>();
        written->names.reserve(locales.size());
        for (const auto& locale : locales) written->names.push_back(locale.displayName);
        SettingsPageWriter item(orderItem ? orderItem->json.size() + 256 : 4096);
        item.enumeration(orderTexts[0], "localCollationLocaleIndex", written->names, sortOrderIndex, true, orderTexts[1],
                         orderTexts[2]);
        written->json = item.takeItems();
        written->selected = sortOrderIndex;
        written->texts = std::move(orderTexts);
        orderItem = written;
        std::lock_guard lock(m_folderTableMutex);
        m_sortOrderItem = std::move(written);
    }
    page.raw(orderItem->json);
    std::string document = page.takeDocument();
    m_pageBytes.store(document.size(), std::memory_order_relaxed);
    return document;
}

}  // namespace Corvelane::Settings
