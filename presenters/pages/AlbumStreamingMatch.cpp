// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/AlbumStreamingMatch.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/text/TextFolding.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/utilities/StreamingUtilities.h"

#include <algorithm>
#include <cstdlib>

namespace Corvelane::Controller {

namespace {

// Finds the streaming album that corresponds to a library album. A run record carries the album,
// its track count and length, the client and the caller's callback through the asynchronous steps.
// Each attempt turns the album into search texts, queries the catalogue and narrows the answers by
// artist words, then title, then count and length, then resolution. The first attempt uses the
// texts as stored; a second one with sanitised texts may follow. The paths that end the search
// post their outcome to the main queue, where the callback runs.
std::string streamingMatchText(std::string text, bool raw)
{
    return raw ? text : Streaming::sanitizeSearchText(std::move(text));
}

// The collation keys of the words between runs of white space.
std::vector<std::string> streamingMatchWordKeys(const std::string& text, const Platform::IcuCollator* collator)
{
    std::vector<std::string> keys;
    std::string word;
    // Called at each white space and once more after the loop, so the last word is kept. The empty
    // test swallows runs of white space: two spaces between two words still give two keys.
    const auto flush = [&] {
        if (!word.empty()) keys.push_back(Util::collationKey(word, collator));
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') flush();
        else word.push_back(c);
    }
    flush();
    return keys;
}

// Order and position do not count, only presence. An empty `wanted` is contained in everything, so
// callers also compare the sizes or test for empty keys.
bool streamingMatchContainsAll(const std::vector<std::string>& wanted, const std::vector<std::string>& keys)
{
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
}

// |(local - candidate) x 100 / local|, its integer part.
long long streamingMatchDeviation(double localSeconds, double candidateSeconds)
{
    // The caller must rule out a local length of zero, the divisor. The cast drops the fraction
    // before the comparison: 2400 s against 2515 s is -4.79, taken as 4, so a limit of 4 admits
    // differences under 5 percent.
    return std::llabs(static_cast<long long>((localSeconds - candidateSeconds) * 100.0 / localSeconds));
}

}  // namespace

std::optional<StreamingMatchSearch> streamingMatchSearch(Data::Album& album, bool raw)
{
    const std::vector<Data::Artist> artists = album.artists();
    std::string artistsText = album.artistsText(true);
    // Candidates are narrowed by artist first, so an album without artists is not searched by its
    // title alone.
    if (artists.empty() || artistsText.empty()) return std::nullopt;
    StreamingMatchSearch search;
    search.raw = raw;
    search.artistsText = streamingMatchText(std::move(artistsText), raw);
    for (const Data::Artist& artist : artists)
        search.artistNames.push_back(streamingMatchText(artist.mb_name.empty() ? artist.name : artist.mb_name, raw));
    // Both titles are kept because a candidate passes on either: an album whose MusicBrainz title
    // differs from its own can still be recognised under the latter.
    search.queryTitle = streamingMatchText(album.mbTitle.empty() ? album.title : album.mbTitle, raw);
    search.plainTitle = streamingMatchText(album.title, raw);
    return search;
}

std::optional<std::size_t> selectStreamingMatch(const StreamingMatchSearch& search, std::int32_t localCount,
                                                double localSeconds, std::vector<Data::Album>& candidates,
                                                const Platform::IcuCollator* collator)
{
    const std::vector<std::string> localKeys = streamingMatchWordKeys(search.artistsText, collator);
    std::vector<std::vector<std::string>> candidateKeys(candidates.size());
    std::vector<std::size_t> byArtist;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string text = candidates[i].artistsText(false);
        // A candidate without artists keeps an empty key list, by which the second pass skips it
        // too.
        if (text.empty()) continue;
        candidateKeys[i] = streamingMatchWordKeys(streamingMatchText(text, search.raw), collator);
        // The same number of words, in any order. With byte keys "North, South" gives "North," and
        // "South", so a candidate credited as "South, North" fails here over the comma and is left
        // to the looser pass.
        if (candidateKeys[i].size() == localKeys.size() && streamingMatchContainsAll(localKeys, candidateKeys[i]))
            byArtist.push_back(i);
    }
    // The looser rule only when the first finds nobody: one local artist's words suffice.
    if (byArtist.empty()) {
        std::vector<std::vector<std::string>> artistKeys;
        for (const std::string& name : search.artistNames) artistKeys.push_back(streamingMatchWordKeys(name, collator));
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidateKeys[i].empty()) continue;
            // An artist name without words is passed over, since its empty list would match every
            // candidate.
            for (const auto& keys : artistKeys)
                if (!keys.empty() && streamingMatchContainsAll(keys, candidateKeys[i])) {
                    byArtist.push_back(i);
                    // One matching artist is enough; going on could list the same candidate twice.
                    break;
                }
        }
    }
    std::vector<std::size_t> titled;
    for (std::size_t i : byArtist)
        if (Util::titleSimilarity(search.queryTitle, candidates[i].title) >= 0.5 ||
            Util::titleSimilarity(search.plainTitle, candidates[i].title) >= 0.5)
            titled.push_back(i);
    if (titled.empty()) return std::nullopt;
    // A lone candidate is accepted without looking at its track count or length.
    if (titled.size() == 1) return titled.front();
    std::vector<std::size_t> kept;
    if (localSeconds > 0) {
        const auto filter = [&](std::int32_t countSlack, long long deviationSlack) {
            std::vector<std::size_t> out;
            for (std::size_t i : titled) {
                const auto [count, seconds] = candidates[i].tracksCountAndDuration();
                if (std::abs(count - localCount) <= countSlack &&
                    streamingMatchDeviation(localSeconds, seconds) <= deviationSlack)
                    out.push_back(i);
            }
            return out;
        };
        // First the same track count and under 5 percent difference in length; only when nobody
        // passes, up to one track more or fewer and under 10 percent.
        kept = filter(0, 4);
        if (kept.empty()) kept = filter(1, 9);
    }
    // Count and length prefer candidates but never reject them all: when neither filter keeps one,
    // or the local length is unknown, every titled candidate stays in the running.
    if (kept.empty()) kept = titled;
    std::size_t best = kept.front();
    for (std::size_t i : kept) {
        const auto rate = static_cast<std::uint32_t>(candidates[i].sampleRate);
        const auto depth = static_cast<std::uint32_t>(candidates[i].bitdepth);
        const auto bestRate = static_cast<std::uint32_t>(candidates[best].sampleRate);
        const auto bestDepth = static_cast<std::uint32_t>(candidates[best].bitdepth);
        // Sample rate decides before bit depth: 96000 Hz at 16 bits beats 44100 Hz at 24 bits. The
        // strict comparisons leave a full tie to the candidate listed first.
        if (rate > bestRate || (rate == bestRate && depth > bestDepth)) best = i;
    }
    return best;
}

namespace {

// The callbacks share this record, so the album and the client live until the last answer.
// `collator` is a bare pointer and must outlive the search.
struct StreamingMatchRun {
    Data::Album localAlbum;
    std::int32_t localCount = 0;
    double localSeconds = 0;
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    const Platform::IcuCollator* collator = nullptr;
    std::function<void(std::optional<Data::Album>)> done;
};

void finishStreamingMatchOnMain(const std::shared_ptr<StreamingMatchRun>& run, std::optional<Data::Album> match)
{
    // Behind a shared pointer the match can be moved out to `done`, although the task's own
    // captures are const.
    auto shared = std::make_shared<std::optional<Data::Album>>(std::move(match));
    Util::postTask(Util::TaskQueue::main, [run, shared] { run->done(std::move(*shared)); });
}

void attemptStreamingMatch(const std::shared_ptr<StreamingMatchRun>& run, bool raw)
{
    // Without a client the album's artists are not read: nothing would be searched.
    const auto search = run->client ? streamingMatchSearch(run->localAlbum, raw) : std::nullopt;
    if (!search) {
        finishStreamingMatchOnMain(run, std::nullopt);
        return;
    }
    run->client->searchCatalog(
        search->query(), 0, kStreamingMatchLimit, 0, false,
        [run, search = *search](bool ok, Streaming::StreamingServiceClient::SearchResults results) {
            std::optional<std::size_t> chosen;
            if (ok)
                chosen = selectStreamingMatch(search, run->localCount, run->localSeconds, results.albums, run->collator);
            if (!chosen) {
                // A retry only when sanitising changes what is searched.
                const auto sanitized = search.raw ? streamingMatchSearch(run->localAlbum, false) : std::nullopt;
                // A failed request comes here as well as an answer without a match. On the second
                // attempt `search.raw` is false and `sanitized` is none, so a search makes at most
                // two catalogue queries.
                if (sanitized && (sanitized->artistsText != search.artistsText ||
                                  sanitized->queryTitle != search.queryTitle)) {
                    attemptStreamingMatch(run, false);
                    return;
                }
                finishStreamingMatchOnMain(run, std::nullopt);
                return;
            }
            Data::Album match = results.albums[*chosen];
            // The service's picture matters only when the library album has no front cover of its
            // own.
            const bool lacksPicture =
                !run->localAlbum.frontCoverImageId && match.imageUrl(400, 400).empty();
            if (!match.abstract.empty() && !lacksPicture) {
                finishStreamingMatchOnMain(run, std::move(match));
                return;
            }
            // The full album fills the description or the picture; a failed request keeps the
            // search's record.
            const std::string id = match.parentDeviceOrStreamingId;
            // The identifier was copied out beforehand because this move leaves `match` unusable.
            auto kept = std::make_shared<Data::Album>(std::move(match));
            run->client->getAlbum(id, [run, kept](bool got, std::optional<Data::Album> full) {
                finishStreamingMatchOnMain(run, got && full ? std::move(*full) : *kept);
            });
        });
}

}  // namespace

void findStreamingMatch(Data::Album localAlbum, std::int32_t localCount, double localSeconds,
                        std::shared_ptr<Streaming::StreamingServiceClient> client,
                        const Platform::IcuCollator* collator, std::function<void(std::optional<Data::Album>)> done)
{
    auto run = std::make_shared<StreamingMatchRun>(
        StreamingMatchRun{std::move(localAlbum), localCount, localSeconds, std::move(client), collator, std::move(done)});
    attemptStreamingMatch(run, true);
}

}  // namespace Corvelane::Controller
