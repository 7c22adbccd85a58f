// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/NavigationHistory.h"

#include "foundation/log/Log.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/events/EventJson.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <stdexcept>

namespace Corvelane::Controller {

using Data::NavItem;
using Data::NavViewType;

namespace {

// The placeholder text was sized for a fixed buffer.
constexpr std::size_t kMaxPlaceholderBytes = 255;

// Both keys go through the localizer here, so the item holds display text in the language of that
// moment. samePage() ignores the names, so items built under different languages still count as
// one page.
NavItem startItem(const char* rootKey, const char* nameKey, NavViewType type)
{
    NavItem item;
    item.rootName = Util::localizedString(rootKey);
    item.name = Util::localizedString(nameKey);
    item.viewType = type;
    return item;
}

}  // namespace

bool samePage(const NavItem& a, const NavItem& b)
{
    return a.viewType == b.viewType && a.service == b.service && a.integerId == b.integerId &&
           a.stringId == b.stringId && a.otherStringId == b.otherStringId && a.option == b.option;
}

// The switch has no default: a service without a case leaves the name empty, and the text is then
// filled with an empty name. The result is cut to kMaxPlaceholderBytes, counted in bytes rather
// than characters.
std::string signingInText(Streaming::Service service)
{
    std::string name;
    switch (service) {
    case Streaming::Service::Qobuz: name = "Qobuz"; break;
    case Streaming::Service::HRA: name = "HRA-Streaming"; break;
    case Streaming::Service::TIDAL: name = "TIDAL"; break;
    }
    return Remote::cutUtf8(Util::fillPlaceholders(Util::localizedString("LoggingIntoText"), {name}),
                           kMaxPlaceholderBytes);
}

NavigationHistory::NavigationHistory(std::shared_ptr<NavigationHost> host) : m_host(std::move(host)) {}

// The object has to be owned by a shared_ptr, because m_postInstall() reaches it through
// weak_from_this(). With any other owner that pointer would be empty and no page view would be
// installed.
std::shared_ptr<NavigationHistory> NavigationHistory::create(std::shared_ptr<NavigationHost> host)
{
    return std::shared_ptr<NavigationHistory>(new NavigationHistory(std::move(host)));
}

void NavigationHistory::restore(std::vector<NavItem> items)
{
    m_history = std::move(items);
    // Position equal to the size is the head: the page shown has no entry of its own there. Below
    // the size, m_history[m_position] is the entry of the page shown.
    m_position = m_history.size();
}

// With entries A, B, C and position 1, where B is shown, this keeps A and the current item, and
// drops the forward entry C. The current item goes last, which is where makeRootLocation(true)
// looks for it after restore().
std::string NavigationHistory::savedForm() const
{
    const std::uint64_t before = std::min<std::uint64_t>(m_position, m_history.size());
    std::vector<NavItem> kept(m_history.begin(), m_history.begin() + static_cast<std::ptrdiff_t>(before));
    kept.push_back(m_current);
    return savedFormOf(kept);
}

std::string NavigationHistory::savedFormOf(const std::vector<NavItem>& items)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    if (items.empty()) {
        Data::navItemToJson(NavItem{}, writer);
    } else {
        // Drops the oldest entries: 25 items give first = 5, so items 5 to 24 are written. With 20
        // or fewer, first is 0; the comparison also keeps the unsigned subtraction from wrapping.
        const std::size_t first = items.size() > kSavedItems ? items.size() - kSavedItems : 0;
        for (std::size_t i = first; i < items.size(); ++i) Data::navItemToJson(items[i], writer);
    }
    writer.EndArray();
    return buffer.GetString();
}

std::vector<NavItem> NavigationHistory::readSavedForm(const std::string& text)
{
    std::vector<NavItem> items;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return items;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        // The try covers a single element, so one that cannot be read costs only itself and the
        // rest of the history is still restored.
        try {
            items.push_back(Data::navItemFromJson(element));
        } catch (const std::exception& error) {
            logMessage(std::string("Saved page skipped: ") + error.what(), Util::LogError);
        }
    }
    return items;
}

bool NavigationHistory::backEnabled() const
{
    return !m_history.empty() && m_position > 0;
}

bool NavigationHistory::forwardEnabled() const
{
    // With three entries, position 1 can go forward to entry 2; position 2 is the last entry and
    // position 3 the head, and neither has anything ahead.
    return !m_history.empty() && m_position + 1 < m_history.size();
}

void NavigationHistory::m_updateButtons()
{
    m_host->updateNavigationButtons(backEnabled(), forwardEnabled());
}

// Needs a presenter; the callers check for one first. A section the page expanded by itself is not
// stored, so a later visit lets the page decide again, and any older scroll state is cleared
// rather than left stale.
void NavigationHistory::m_saveState(NavItem& item) const
{
    if (m_presenter->expansionWasAutomatic()) {
        item.scrollState.reset();
        return;
    }
    const auto expanded = m_presenter->expandedSection();
    if (!expanded) {
        item.scrollState.reset();
        return;
    }
    // A section whose first visible row is unknown is still stored, with row 0, so that at least
    // the expansion comes back.
    item.scrollState = Data::NavScrollState{m_presenter->firstVisibleRow(*expanded).value_or(0), *expanded};
}

void NavigationHistory::navigateTo(NavItem item, bool record)
{
    // The sign-in placeholder shows the item it waits for: navigating there again builds it.
    if (samePage(item, m_current) && (!m_presenter || m_presenter->pageKind() != NavViewType::empty)) return;
    // Recording needs a real page on screen: without a presenter, or with the sign-in placeholder,
    // nothing is pushed. With entries A, B, C at position 1, where B is shown, going to D first
    // erases B and C, then pushes B with its fresh scroll state. That leaves A, B and position 2,
    // so B is not held twice.
    if (record && m_presenter && m_presenter->pageKind() != NavViewType::empty) {
        if (m_position < m_history.size())
            m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_position), m_history.end());
        m_saveState(m_current);
        m_history.push_back(m_current);
        m_position = m_history.size();
    }
    m_current = std::move(item);
    m_show();
}

void NavigationHistory::closePage()
{
    // With the presenter gone, navigateTo() builds even the current item anew, and does not record
    // the page that was closed.
    if (!m_presenter) return;
    m_presenter->unbindView();
    m_presenter.reset();
}

// Shows m_current, which the caller has already set. It ends in one of four ways: the page itself,
// the sign-in placeholder, the start location when the history runs out, or m_pageFailed() when
// building or loading throws.
void NavigationHistory::m_show()
{
    if (m_presenter) m_presenter->unbindView();

    // A page of a signed-out service is never shown: walk back, dropping each entry taken,
    // to one that can be.
    bool waitingForService = false;
    if (m_current.service && !m_host->serviceState(*m_current.service).loggedIn) {
        for (;;) {
            const auto state = m_host->serviceState(*m_current.service);
            // This also breaks out for an entry whose service is fully logged in. The flag
            // therefore means only that the walk stopped at a usable service; signingIn, tested
            // after the loop, decides between the placeholder and the real page.
            if (state.hasCredentials && (state.loggedIn || state.signingIn)) {
                waitingForService = true;
                break;
            }
            if (m_position == 0) {
                m_presenter.reset();
                m_history.clear();
                navigateToRoot(false);
                return;
            }
            // From the head with entries A, B and position 2, this makes B current and leaves A
            // with position 1. The entry is taken out because at the head the page shown is not
            // part of the history.
            m_current = m_history[m_position - 1];
            m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_position - 1));
            --m_position;
            if (!m_current.service) break;
        }
    }

    if (waitingForService && m_host->serviceState(*m_current.service).signingIn) {
        // The history and the header stay as they are; the sign-in navigates here again.
        NavItem placeholder;
        placeholder.stringId = signingInText(*m_current.service);
        try {
            m_presenter = m_host->makeStackPresenter(placeholder);
            m_presenter->clearStacks(true);
        } catch (const std::exception& error) {
            logMessage(std::string("Sign-in page could not be shown: ") + error.what(), Util::LogError);
            m_pageFailed();
            return;
        }
        m_postInstall();
        return;
    }

    try {
        m_presenter = m_host->makeStackPresenter(m_current);
        if (m_current.viewType != NavViewType::playlistDetails) m_host->deselectPlaylist();
        // The section and row must be handed over before clearStacks(), which loads the page and
        // applies them.
        if (m_current.scrollState)
            m_presenter->restoreExpandedSection(m_current.scrollState->expandedItem,
                                                m_current.scrollState->firstVisibleItem);
        m_presenter->clearStacks(true);
        m_host->reloadFiltersEditor();
    } catch (const std::exception& error) {
        logMessage(std::string("Page could not be shown: ") + error.what(), Util::LogError);
        m_pageFailed();
        return;
    }
    m_postInstall();
    m_host->syncSidebarSelection(m_current);
    m_host->updateHeaderButtons(m_current.viewType);
    m_updateButtons();
}

void NavigationHistory::m_postInstall()
{
    // Callers may navigate again before this runs: it installs whatever page is current then.
    std::weak_ptr<NavigationHistory> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        const auto self = weak.lock();
        if (self && self->m_presenter) self->m_host->installPageView(self->m_presenter);
    });
}

// Picks an earlier page after a failure and shows it through m_show(), which can fail in turn and
// come back here. Every retry lowers the position, so the chain reaches the start location, and if
// that fails too, the empty page.
void NavigationHistory::m_pageFailed()
{
    const std::uint64_t p = m_position;
    const NavItem failed = m_current;
    const auto erase = [this](std::uint64_t index) {
        if (index < m_history.size()) m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(index));
    };
    const auto toStart = [this] {
        if (m_inRootFallback) {
            // The start page itself fails (the library cannot be read, say): going round
            // again would never end.
            m_showEmptyPage();
            return;
        }
        // The failed page's presenter may already be in place when loading threw. Left there,
        // navigateTo() could take the start location for the page already shown and return, or
        // record the failed page in the history.
        m_presenter.reset();
        m_history.clear();
        m_position = 0;
        m_inRootFallback = true;
        // Clears the flag when this scope ends, also by an exception. The navigation below runs
        // synchronously, so a failing start page still finds the flag set.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_inRootFallback};
        navigateToRoot(false);
    };

    if (p == 0 || p > m_history.size()) {
        toStart();
    } else if (p == 1) {
        m_current = m_history[0];
        erase(0);
        m_position = 0;
        // Usual case: entries A, B, C at position 3 and D fails. D differs from B, so C is shown
        // again, leaving A, B and position 2. The test looks one entry further back, to notice a
        // failed page that would come up again right behind the one returned to.
        m_show();
    } else if (!samePage(failed, m_history[p - 2])) {
        m_current = m_history[p - 1];
        erase(p - 1);
        m_position = p - 1;
        m_show();
    } else if (p == 2) {
        toStart();
    } else {
        m_current = m_history[p - 3];
        erase(p - 2);
        m_position = p - 1;
        m_show();
    }
}

// The end of the fallback chain: a failure here is logged and does not go back to m_pageFailed().
// The presenter is then null and m_postInstall() installs nothing.
void NavigationHistory::m_showEmptyPage()
{
    m_history.clear();
    m_position = 0;
    m_current = NavItem();
    try {
        m_presenter = m_host->makeStackPresenter(m_current);
        m_presenter->clearStacks(true);
    } catch (const std::exception& error) {
        logMessage(std::string("Empty page could not be shown: ") + error.what(), Util::LogError);
        m_presenter.reset();
    }
    m_postInstall();
    m_host->updateHeaderButtons(m_current.viewType);
    m_updateButtons();
}

// With entries A, B at position 2 and C shown, one step back gives A, B, C and position 1, with B
// shown. The scroll state is written to C's entry before the position moves, while the presenter
// still belongs to C.
void NavigationHistory::navigateBack(std::uint64_t steps)
{
    if (steps > m_position) return;
    // From the head, the page shown now gets its own entry so that forward returns to it.
    if (m_position == m_history.size()) m_history.push_back(m_current);
    if (m_presenter && m_position < m_history.size()) m_saveState(m_history[m_position]);
    m_position -= steps;
    // The item is passed by value, so the page being opened does not depend on its history entry,
    // which m_show() may erase.
    navigateTo(m_history[m_position], false);
    // Needed although m_show() updates the buttons too: navigateTo() returns early for the page
    // already shown, and the sign-in placeholder skips that update, yet the position has moved.
    m_updateButtons();
}

void NavigationHistory::navigateForward()
{
    // At the head the position equals the size, so this returns as well. Past this test the page
    // shown has an entry, and unlike navigateBack() none has to be added.
    if (m_position + 1 >= m_history.size()) return;
    if (m_presenter) m_saveState(m_history[m_position]);
    ++m_position;
    navigateTo(m_history[m_position], false);
    m_updateButtons();
}

void NavigationHistory::leaveRemovedPage()
{
    // A copy, because the navigation below overwrites m_current while the removed page is still
    // being compared.
    const NavItem removed = m_current;
    // Inside the history the page shown holds an entry of its own: it goes with the page, so
    // neither back nor forward leads to it again.
    if (m_position < m_history.size() && samePage(m_history[m_position], removed))
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_position));
    if (m_position == 0) {
        // No page before it: the start location, unless that is what was removed from view.
        NavItem root = makeRootLocation(false);
        // Started on the last page shown, the start location is the removed page itself: the
        // library's albums stand in, so that no page of something gone stays on screen.
        if (samePage(root, removed))
            root = startItem("SourceListLocalLibrary", "SourceListAlbums", NavViewType::albumsList);
        if (!samePage(root, removed)) navigateTo(std::move(root), false);
        m_updateButtons();
        return;
    }
    // With entries A, B, C at position 1 and B removed, the history is now A, C. Position 0 shows
    // A, and forward leads to C.
    --m_position;
    const NavItem previous = m_history[m_position];
    // Done ahead of navigateTo(), which reaches the sidebar only after a real page has been built,
    // not for a placeholder or an early return.
    m_host->syncSidebarSelection(previous);
    navigateTo(previous, false);
    m_updateButtons();
}

// Changes the stored names only; the page on screen is not rebuilt. An empty name is ignored, so
// it cannot blank an entry.
void NavigationHistory::renamePage(const NavItem& page, const std::string& name)
{
    if (name.empty()) return;
    for (NavItem& item : m_history)
        if (samePage(item, page)) item.name = name;
    if (samePage(m_current, page)) m_current.name = name;
}

void NavigationHistory::navigateToRoot(bool fromSavedHistory)
{
    NavItem root = makeRootLocation(fromSavedHistory);
    // At start-up the restored last page is shown again: it must not also wait behind the
    // back button.
    if (fromSavedHistory && m_position > 0 && m_position <= m_history.size() &&
        samePage(m_history[m_position - 1], root)) {
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_position - 1));
        --m_position;
    }
    // Recording is requested, but at start-up there is no presenter yet and nothing is pushed.
    // Restored entries A, B with B as the start location thus end as A in the history, position 1,
    // and B shown.
    navigateTo(std::move(root), true);
}

NavItem NavigationHistory::makeRootLocation(bool fromSavedHistory)
{
    const auto firstRun = [this] {
        return m_host->onboardingPending() && m_host->favoriteAlbumTrackCount() == 0 && !m_host->anyServiceLoggedIn();
    };
    // Comes before the preference: while all three conditions hold, the library's albums open
    // whatever start-up view is set.
    if (firstRun()) return startItem("SourceListLocalLibrary", "SourceListAlbums", NavViewType::albumsList);
    switch (m_host->sourceListStartupView()) {
    case 1: return startItem("SourceListLocalLibrary", "SourceListAlbums", NavViewType::albumsList);
    case 2: return startItem("SourceListLocalLibrary", "SourceListArtists", NavViewType::artistsList);
    case 3: return startItem("SourceListLocalLibrary", "SourceListTracks", NavViewType::tracksList);
    case 4: {
        NavItem item = startItem("SourceListRootMyMusic", "SourceListMyPlaylists", NavViewType::playlistsBrowse);
        item.otherStringId = "root";
        return item;
    }
    // The last page: at start-up the entry before the position, otherwise the page current now. An
    // empty saved history falls through to the favourite albums, as do 0 and values without a
    // case.
    case 5:
        if (!fromSavedHistory) return m_current;
        if (m_position > 0 && m_position <= m_history.size()) return m_history[m_position - 1];
        break;
    default: break;
    }
    return startItem("SourceListRootMyMusic", "SourceListAlbums", NavViewType::albumsFavorites);
}

}  // namespace Corvelane::Controller
