// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/DirectoryTracks.h"

#include "foundation/records/VignetteItem.h"
#include "library/tracks/Track.h"

#include <atomic>
#include <charconv>
#include <memory>

namespace Corvelane::Controller {

// "42" gives 42; an empty text, "42a", "-1", " 42" and a number above 64 bits give none, so 0 is
// returned only for a real zero.
std::optional<std::uint64_t> decimalId(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

void DirectoryTracks::tileTracks(const VignetteItem& tile, std::function<void(std::vector<Data::Track>)> answer) const
{
    const auto id = decimalId(tile.streamingId);
    // An unset directory function counts as no match, so the calls below never meet an empty
    // function.
    const bool station = tile.objectSource == Data::ObjectSource::radio && getRadio;
    const bool feed = tile.objectSource == Data::ObjectSource::podcast && getFeedEpisodes;
    if (!id || (!station && !feed)) return answer({});
    // A directory that answers twice (a late failure after its answer) plays once.
    auto once = std::make_shared<std::atomic<bool>>(false);
    if (station) {
        getRadio(*id, [once, answer](bool ok, std::vector<Data::Track> streams) {
            // The exchange is atomic because two answers may come on different threads; only the
            // first finds false and goes through. A failure answers with no tracks.
            if (!once->exchange(true)) answer(ok ? std::move(streams) : std::vector<Data::Track>{});
        });
        return;
    }
    // Offset 0 asks for the first page; the feed's episode count is not needed here.
    getFeedEpisodes(*id, 0, [once, answer](bool ok, std::uint64_t, std::vector<Data::Track> episodes) {
        if (!once->exchange(true)) answer(ok ? std::move(episodes) : std::vector<Data::Track>{});
    });
}

}  // namespace Corvelane::Controller
