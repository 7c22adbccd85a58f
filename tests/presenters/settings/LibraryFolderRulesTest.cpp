// SPDX-License-Identifier: GPL-3.0-or-later
// The watched-folder table's rules and the folder limits: what a row says in each state, what
// its synchronise button lets the user do, and how many folders one add may bring.

#include "presenters/settings/LibraryFolderRules.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_settings_LibraryFolderRulesTest {

using namespace Corvelane::Settings;

namespace {

// The five flags stand in the order automatic, offline, deleting, synching, hasLastSync. The calls
// in the table below pass them bare, so a new flag or a changed order alters the meaning of each
// row there.
SyncFolderEntry folder(bool automatic, bool offline, bool deleting, bool synching, bool hasLastSync)
{
    SyncFolderEntry entry;
    entry.path = "/music";
    entry.automatic = automatic;
    entry.offline = offline;
    entry.deleting = deleting;
    entry.synching = synching;
    entry.hasLastSync = hasLastSync;
    // The time follows the flag: an entry with no last synchronisation carries 0, so a rule that
    // read the time alone and one that read the flag would agree on these entries.
    entry.lastSyncTime = hasLastSync ? 1700000000 : 0;
    return entry;
}

}  // namespace

TEST(LibraryFolderRules, EachStateShowsItsTextColourAndButton)
{
    struct Case {
        const char* name;
        SyncFolderEntry entry;
        const char* text;  // key, or the literal for a row without one
        bool withDate;
        FolderStateColour colour;
        const char* button;
        bool enabled;
    };
    // The rows fix which state wins when several hold. For the text it is deleting, then
    // automatic, then offline, then the date of the last pass. For the button, deleting, offline
    // and a running pass each disable it under their own caption, and it is enabled only when none
    // of them holds.
    const Case cases[] = {
        {"removing wins over everything", folder(true, true, true, true, true), "SettingsLibFolderDeleting", false,
         FolderStateColour::tertiary, "SettingsLibFolderDeletingButton", false},
        {"automatic and offline shows automatic", folder(true, true, false, false, false), "SettingsLibFolderAuto",
         false, FolderStateColour::green, "SettingsLibFolderOffButton", false},
        {"manual and offline shows offline despite a date", folder(false, true, false, false, true),
         "SettingsLibFolderOffline", false, FolderStateColour::plain, "SettingsLibFolderOffButton", false},
        {"manual with a date", folder(false, false, false, false, true), "SettingsLibFolderManual", true,
         FolderStateColour::plain, "SettingsLibFolderSyncButton", true},
        {"manual never synchronised", folder(false, false, false, false, false), "N/A", false,
         FolderStateColour::plain, "SettingsLibFolderSyncButton", true},
        {"a pass running", folder(false, false, false, true, true), "SettingsLibFolderManual", true,
         FolderStateColour::plain, "SettingsLibFolderSynchingButton", false},
        {"automatic while a pass runs", folder(true, false, false, true, false), "SettingsLibFolderAuto", false,
         FolderStateColour::green, "SettingsLibFolderSynchingButton", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = folderStateText(c.entry);
        // A state fills either a key or a literal. The manual row that was never synchronised has
        // an empty key, so its literal "N/A" is compared.
        EXPECT_EQ(state.key.empty() ? state.literal : state.key, c.text);
        EXPECT_EQ(state.withDate, c.withDate);
        EXPECT_EQ(state.colour, c.colour);
        const auto button = folderSyncButton(c.entry);
        EXPECT_EQ(button.key, c.button);
        EXPECT_EQ(button.enabled, c.enabled);
    }
}

TEST(LibraryFolderRules, TheWholeChoiceCountsAgainstTheLimits)
{
    struct Case {
        std::size_t existing, chosen;
        FolderAddAlert alert;
        bool add;
    };
    // The sum decides, not either number alone: up to 32 gives no alert, 33 to 40 warns and still
    // adds, 41 and more is critical and adds none of the chosen folders. So 39 + 2 = 41 refuses
    // both, although one of them would still have fitted.
    const Case cases[] = {
        {31, 1, FolderAddAlert::none, true},      // the 32nd folder comes without a word
        {32, 1, FolderAddAlert::warning, true},   // one more than 32: warned, then added
        {39, 1, FolderAddAlert::warning, true},   // the 40th still comes
        {40, 1, FolderAddAlert::critical, false}, // the 41st never
        {30, 3, FolderAddAlert::warning, true},   // several at once pass 32 together
        {39, 2, FolderAddAlert::critical, false}, // and cannot pass 40 together
        {31, 5, FolderAddAlert::warning, true},
        {0, 41, FolderAddAlert::critical, false},
        {0, 0, FolderAddAlert::none, true},
    };
    for (const auto& c : cases) {
        // Names the failing row by its two numbers, for example "39 + 2".
        SCOPED_TRACE(std::to_string(c.existing) + " + " + std::to_string(c.chosen));
        const auto verdict = folderAddVerdict(c.existing, c.chosen);
        EXPECT_EQ(verdict.alert, c.alert);
        EXPECT_EQ(verdict.add, c.add);
    }
}

TEST(LibraryFolderRules, TheRemovalNamesTheFullPath)
{
    SyncFolderEntry entry;
    entry.path = "/media/usb/Music";
    entry.mountPoint = "/media/usb";
    EXPECT_EQ(folderFullPath(entry), "/media/usb/Music") << "an absolute path stands alone";
    // A relative path is joined to the mount point with one slash: "/media/usb" and "Music/Jazz"
    // give "/media/usb/Music/Jazz".
    entry.path = "Music/Jazz";
    EXPECT_EQ(folderFullPath(entry), "/media/usb/Music/Jazz");
    // With no mount point the relative path comes back unchanged, without a leading slash that
    // would make it look absolute.
    entry.mountPoint.clear();
    EXPECT_EQ(folderFullPath(entry), "Music/Jazz");
}

}  // namespace TestFile_presenters_settings_LibraryFolderRulesTest
