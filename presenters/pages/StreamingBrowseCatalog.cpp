// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StreamingBrowseCatalog.h"

#include "foundation/strings/LocalizedString.h"
#include "streaming/hra/HraClient.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/tidal/TidalClient.h"

namespace Corvelane::Controller {

namespace {

// Answers a browse page's requests for categories and genres from the streaming clients the
// registry holds. Each request locks the registry anew, casts the client to its service's class
// and passes the reply through entriesOf. A registry that is gone, a null client and a client of
// another class all end as a null cast: Qobuz categories then come from the fixed list, the other
// requests answer false with no entries. Those answers arrive before the call returns.
class RegistryBrowseCatalog final : public StreamingBrowseCatalog {
public:
    explicit RegistryBrowseCatalog(std::weak_ptr<Streaming::StreamingServiceRegistry> registry)
        : m_registry(std::move(registry))
    {
    }

    void categories(Streaming::Service service, std::int32_t kind, Answer answer) override
    {
        using Streaming::Service;
        const auto registry = m_registry.lock();
        const auto client = registry ? registry->client(service) : nullptr;
        if (service == Service::Qobuz) {
            const auto qobuz = std::dynamic_pointer_cast<Streaming::QobuzClient>(client);
            // Without the client the fixed sections still show; the playlist tags need it.
            if (!qobuz) return qobuzHomeSections(kind, std::move(answer));
            // The callback captures the answer and not the catalog, and entriesOf is static, so a
            // reply may come after the catalog is destroyed.
            qobuz->getHomeSections(kind, [answer](bool ok, std::vector<Streaming::SelectionItem> items) {
                answer(ok, entriesOf(std::move(items)));
            });
            return;
        }
        if (service == Service::TIDAL) {
            const auto tidal = std::dynamic_pointer_cast<Streaming::TidalClient>(client);
            if (!tidal || kind < 0 || kind > 4) return answer(false, {});
            tidal->getCategories(kind, [answer](bool ok, std::vector<Streaming::SelectionItem> items) {
                answer(ok, entriesOf(std::move(items)));
            });
            return;
        }
        // Any service other than the two above lands here; a client that is not an HraClient gives
        // null and a failed answer.
        const auto hra = std::dynamic_pointer_cast<Streaming::HraClient>(client);
        // The range is checked before the cast to unsigned below, where -1 would become
        // 4294967295.
        if (!hra || kind < 0 || kind > 4) return answer(false, {});
        hra->getDashboardCategories(static_cast<std::uint32_t>(kind), kind == 1 || kind == 2,
                                    [answer](bool ok, std::vector<Streaming::SelectionItem> items) {
                                        answer(ok, entriesOf(std::move(items)));
                                    });
    }

    void qobuzGenres(Answer answer) override
    {
        const auto registry = m_registry.lock();
        const auto qobuz = std::dynamic_pointer_cast<Streaming::QobuzClient>(
            registry ? registry->client(Streaming::Service::Qobuz) : nullptr);
        if (!qobuz) return answer(false, {});
        // The genres of the albums lists, after the all-genres tile (whose id is empty).
        qobuz->getGenres(std::nullopt, 2, [answer](bool ok, std::vector<Streaming::SelectionItem> items) {
            answer(ok, entriesOf(std::move(items)));
        });
    }

private:
    // Takes the items by value so that their strings can be moved out; order is kept, and an empty
    // list gives no entries.
    static std::vector<BrowseCategoryEntry> entriesOf(std::vector<Streaming::SelectionItem> items)
    {
        std::vector<BrowseCategoryEntry> entries;
        for (auto& item : items)
            entries.push_back({std::move(item.id), std::move(item.name), static_cast<std::uint32_t>(item.contentKinds)});
        return entries;
    }

    static void qobuzHomeSections(std::int32_t kind, Answer answer)
    {
        using Util::localizedString;
        // Kind 1 has no fixed sections and fails, kind 2 gives two, and any other number, negative
        // ones included, falls through to the five below.
        if (kind == 1) return answer(false, {});
        if (kind == 2)
            return answer(true, {{"qobuzissims", localizedString("QobuzRecoQobuzissims"), 2},
                                 {"ideal-discography", localizedString("QobuzRecoIdeal"), 2}});
        answer(true, {{"new-releases-full", localizedString("QobuzNewGrandSelection"), 2},
                      {"dynamic_trackslists", localizedString("QobuzNewForYou"), 8},
                      {"recent-releases", localizedString("QobuzNewStillTrending"), 2},
                      {"press-awards", localizedString("QobuzNewPressAwards"), 2},
                      {"most-streamed", localizedString("QobuzNewTopAlbums"), 2}});
    }

    // Weak, so an open page does not keep the registry alive.
    std::weak_ptr<Streaming::StreamingServiceRegistry> m_registry;
};

}  // namespace

// An empty pointer is accepted, as when the page is built without services: lock() then gives null
// on each request.
std::shared_ptr<StreamingBrowseCatalog> registryBrowseCatalog(std::weak_ptr<Streaming::StreamingServiceRegistry> registry)
{
    return std::make_shared<RegistryBrowseCatalog>(std::move(registry));
}

}  // namespace Corvelane::Controller
