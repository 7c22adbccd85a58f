// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/ITunesSettingsSection.h"

#include "controller/app/AppController.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/LocalizedString.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/itunes/ITunesSyncPass.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/SettingsPageWriter.h"
#include "remote/settings/SettingsRoutesTable.h"

#include <charconv>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

// The line text of each kind of iTunes job.
std::string iTunesActivityName(int kind)
{
    switch (kind) {
    case ITunes::kImportActivity: return Util::localizedString("ProgressImportItunes");
    case ITunes::kExportActivity: return Util::localizedString("ProgressExportItunes");
    case ITunes::kRemovalActivity: return Util::localizedString("ProgressRemoveItunes");
    default: return {};
    }
}

}  // namespace

// Built in two steps because m_install calls weak_from_this, which yields a usable pointer only
// once a shared_ptr owns the object; the same call in the constructor would give hooks that never
// reach the section. The closing refresh fills the values that lines() reads, so they are there
// before the first sync reports anything.
std::shared_ptr<ITunesSettingsSection> ITunesSettingsSection::create(Links links)
{
    std::shared_ptr<ITunesSettingsSection> section(new ITunesSettingsSection(std::move(links)));
    section->m_install();
    section->refresh();
    return section;
}

void ITunesSettingsSection::m_install()
{
    const auto& sync = m_links.sync;
    if (!sync) return;
    // The section owns the sync and the sync owns these hooks, so a strong capture would close a
    // cycle and neither would be destroyed. weakSync below keeps the sync from owning itself in
    // the same way.
    std::weak_ptr<ITunesSettingsSection> weak = weak_from_this();
    sync->onStateChanged = [weak] {
        if (const auto self = weak.lock()) self->m_stateChanged();
    };
    sync->onCannotOpen = [weak] {
        if (const auto self = weak.lock()) self->m_showCannotOpen();
    };
    // The lines go to the local library's background list, which shows them in the window
    // and sends them to remote clients; the sync's stop request is the line's cancel.
    std::weak_ptr<ITunes::ITunesLibrarySync> weakSync = sync;
    sync->beginActivity = [weak, weakSync](int kind, double total) -> std::int64_t {
        const auto self = weak.lock();
        const auto library = self ? self->m_links.library.lock() : nullptr;
        const auto s = weakSync.lock();
        // -1 stands for "no line was opened", the same answer the destructor's replacement hook
        // gives.
        if (!library || !s) return -1;
        return library->backgroundStatusText(kind, iTunesActivityName(kind), s->stopSemaphore(), total);
    };
    sync->reportActivity = [weak](std::int64_t line, double done) {
        const auto self = weak.lock();
        // The library is looked up anew on each call, so progress that arrives after its presenter
        // is gone is dropped.
        if (const auto library = self ? self->m_links.library.lock() : nullptr)
            library->updateBackgroundStatus(line, done);
    };
    sync->endActivity = [weak](std::int64_t line) {
        const auto self = weak.lock();
        if (const auto library = self ? self->m_links.library.lock() : nullptr) library->clearBackgroundStatus(line);
    };
}

// The sync is shared and may outlive the section. Its hooks become no-ops rather than empty
// functions, because calling an empty std::function throws.
ITunesSettingsSection::~ITunesSettingsSection()
{
    if (const auto& sync = m_links.sync) {
        sync->onStateChanged = [] {};
        sync->onCannotOpen = [] {};
        sync->beginActivity = [](int, double) -> std::int64_t { return -1; };
        sync->reportActivity = [](std::int64_t, double) {};
        sync->endActivity = [](std::int64_t) {};
    }
}

void ITunesSettingsSection::syncItunes()
{
    if (m_links.sync) ITunes::syncItunes(m_links.sync);
}

void ITunesSettingsSection::removeItunesTracks()
{
    if (m_links.sync) ITunes::removeItunesTracks(m_links.sync);
}

// The action is an index into the routes table, but the match is on the row's id, so reordering
// the table needs no change here. False means the action belongs to someone else. True means it
// was recognised, even when there is no sync and nothing was started.
bool ITunesSettingsSection::runAction(Remote::SettingsActionId action)
{
    const auto& rows = Remote::settingsActionRows();
    if (action < 0 || static_cast<std::size_t>(action) >= rows.size()) return false;
    const std::string_view id = rows[static_cast<std::size_t>(action)].id;
    if (id == "syncItunes") {
        syncItunes();
        return true;
    }
    if (id == "removeItunes") {
        removeItunesTracks();
        return true;
    }
    return false;
}

// The preferences are read into locals first and the lock is taken only to store the results, so
// lines() never waits for that read and sees the three values change together. Without preferences
// the section falls back to "never synchronised".
void ITunesSettingsSection::refresh()
{
    bool hasLast = false;
    std::int64_t last = 0;
    std::string ignoredLine;
    if (const auto& preferences = m_links.preferences) {
        if (const auto stored = preferences->getLibraryLastiTunesSynchronization()) {
            // Kept apart from the time, so a stored time of 0 still counts as a synchronisation.
            hasLast = true;
            last = *stored;
        }
        // Anything but a non-zero decimal number leaves the line empty.
        const std::string text = preferences->getValue("iTunesSyncTracksIgnored");
        std::int64_t ignored = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ignored);
        // The whole text must parse: "12" puts 12 after the prefix, while "12a" stops before the
        // end, "0" is zero and a number too large for 64 bits sets the error, so these three leave
        // the line empty.
        if (!text.empty() && error == std::errc() && end == text.data() + text.size() && ignored != 0)
            ignoredLine = Util::localizedString("SettingsLocalItunesIgnoredPrefix") + std::to_string(ignored);
    }
    std::lock_guard lock(m_mutex);
    m_hasLastSync = hasLast;
    m_lastSyncTime = last;
    m_ignoredText = std::move(ignoredLine);
}

ITunesSettingsSection::Lines ITunesSettingsSection::lines() const
{
    bool hasLast = false;
    std::int64_t last = 0;
    Lines lines;
    {
        std::lock_guard lock(m_mutex);
        hasLast = m_hasLastSync;
        last = m_lastSyncTime;
        lines.ignored = m_ignoredText;
    }
    lines.synchronised = hasLast;
    if (!hasLast) {
        lines.lastSync = Util::localizedString("SettingsLibItunesNotSync");
        // A count may be stored without a sync time; it is not shown then.
        lines.ignored.clear();
        return lines;
    }
    lines.lastSync = Util::localizedString("SettingsLibiTunesLastDate");
    // A translation without the marker is shown as it stands, without the date.
    if (const auto at = lines.lastSync.find("%@"); at != std::string::npos)
        lines.lastSync.replace(at, 2, Util::formatDateTime(last));
    return lines;
}

// All rows come from one lines() snapshot, so the text and the remove button agree even if a
// refresh runs meanwhile. Removal is offered only after a synchronisation.
void ITunesSettingsSection::writePage(SettingsPageWriter& page) const
{
    const auto shown = lines();
    page.title(Util::localizedString("SettingsLocalItunesSyncTitle"));
    const std::string syncButton = Util::localizedString("SettingsLibiTunesSyncButtton");
    page.info(shown.lastSync);
    if (shown.synchronised) page.info(shown.ignored);
    page.action(syncButton, "action:syncItunes");
    if (shown.synchronised) page.action(Util::localizedString("SettingsLibiTunesRemoveButton"), "action:removeItunes");
}

void ITunesSettingsSection::m_stateChanged()
{
    // Must come before the library is notified, so that a page rebuilt in response shows the new
    // sync time.
    refresh();
    if (const auto library = m_links.library.lock()) {
        library->refresh();
        library->notifyChanged(false);
    }
}

void ITunesSettingsSection::m_showCannotOpen()
{
    const auto controller = m_links.appController.lock();
    if (!controller) return;
    controller->showPopup(Util::localizedString("iTunesSyncErrorTitle"), Util::localizedString("iTunesSyncCantOpen"),
                          {Util::localizedString("OKButton")}, [](int) {});
}

namespace {

// Puts the section in front of another settings presenter: the section gets the first chance at an
// action, and everything else is passed on unchanged.
class ITunesActionsPresenter final : public Remote::SettingsPresenter {
public:
    ITunesActionsPresenter(std::shared_ptr<ITunesSettingsSection> section,
                           std::shared_ptr<Remote::SettingsPresenter> other)
        : m_section(std::move(section)), m_other(std::move(other))
    {
    }
    Remote::SettingValue settingValue(Remote::SettingId id) override
    {
        if (!m_other) throw std::runtime_error("no local library settings presenter");
        return m_other->settingValue(id);
    }
    void applySetting(const Remote::SettingChange& change) override
    {
        if (!m_other) throw std::runtime_error("no local library settings presenter");
        m_other->applySetting(change);
    }
    void runAction(Remote::SettingsActionId action) override
    {
        // Asked before m_other is checked, so the iTunes actions work without another presenter.
        // With no section, every action goes to m_other.
        if (m_section && m_section->runAction(action)) return;
        if (!m_other) throw std::runtime_error("no local library settings presenter");
        m_other->runAction(action);
    }

private:
    // A strong reference: the section and its hooks on the sync last at least as long as this
    // presenter.
    const std::shared_ptr<ITunesSettingsSection> m_section;
    const std::shared_ptr<Remote::SettingsPresenter> m_other;
};

}  // namespace

std::shared_ptr<Remote::SettingsPresenter> withITunesActions(std::shared_ptr<ITunesSettingsSection> section,
                                                             std::shared_ptr<Remote::SettingsPresenter> other)
{
    return std::make_shared<ITunesActionsPresenter>(std::move(section), std::move(other));
}

}  // namespace Corvelane::Settings
