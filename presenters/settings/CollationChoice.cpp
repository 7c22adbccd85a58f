// SPDX-License-Identifier: GPL-3.0-or-later
// The library's sort order as the local library page offers it: the locales ICU can sort
// by, the one the library uses, and the change, which takes effect at the next start.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuCollator.h"
#include "platform/icu/IcuError.h"

#include <algorithm>

namespace Corvelane::Settings {

namespace {
// Japanese in radical-stroke order, which ICU lists only as a variant of "ja".
constexpr const char* kCollationUnihanTag = "ja-u-co-unihan";
}  // namespace

std::vector<CollationLocale> availableCollationLocales(const std::string& displayLocale)
{
    std::vector<CollationLocale> locales;
    for (auto& entry : Platform::icuCollationLocales(displayLocale))
        locales.push_back({std::move(entry.id), std::move(entry.displayName)});
    const bool hasUnihan = std::any_of(locales.begin(), locales.end(),
                                       [](const CollationLocale& l) { return l.id == kCollationUnihanTag; });
    if (!hasUnihan)
        locales.push_back({kCollationUnihanTag, Platform::icuLocaleDisplayName(kCollationUnihanTag, displayLocale)});
    // By id, byte for byte, not by the names the user reads.
    std::sort(locales.begin(), locales.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return locales;
}

std::optional<std::size_t> collationLocalePosition(const std::vector<CollationLocale>& locales,
                                                    const std::string& databaseLocale)
{
    const std::string wanted = Platform::icuCanonicalLocaleName(databaseLocale);
    for (std::size_t i = 0; i < locales.size(); ++i)
        if (Platform::icuCanonicalLocaleName(locales[i].id) == wanted) return i;
    return std::nullopt;
}

void LocalLibrarySettingsPresenter::m_loadCollationLocales() const
{
    std::call_once(m_collationLoaded, [this] {
        m_collationLocales = availableCollationLocales(m_collationDisplayLocale);
        if (m_libraryLocale.empty()) return;
        if (const auto at = collationLocalePosition(m_collationLocales, m_libraryLocale))
            m_collationLocaleIndex = static_cast<int>(*at);
    });
}

const std::vector<CollationLocale>& LocalLibrarySettingsPresenter::collationLocales() const
{
    m_loadCollationLocales();
    return m_collationLocales;
}

int LocalLibrarySettingsPresenter::collationLocaleIndex() const
{
    m_loadCollationLocales();
    return m_collationLocaleIndex;
}

void LocalLibrarySettingsPresenter::setCollationLocale(unsigned index)
{
    const auto& locales = collationLocales();
    if (index >= locales.size()) return;
    m_collationLocaleIndex = static_cast<int>(index);
    Dispatch::runOnMain([weak = weak_from_this(), id = locales[index].id] {
        const auto self = weak.lock();
        if (!self || !self->m_links.database) return;
        // Stored in ICU's canonical form; the sort keys are rebuilt at the next start.
        self->m_links.database->setDatabaseLocale(id);
        self->onRestart();
    });
}

}  // namespace Corvelane::Settings
