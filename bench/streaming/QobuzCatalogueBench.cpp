// SPDX-License-Identifier: GPL-3.0-or-later
// The Qobuz catalogue readers and the favourites refresh beside what they cannot avoid, in
// the same run:
// - a 5 MB album-list page (2,500 albums) read as the page completion reads it (iterative
//   parse, walk, album records) beside RapidJSON's iterative parse of the same bytes alone
//   (target: 3 or less);
// - a search reply of 20 items in each of its four sections the same way (target: 3 or less);
// - the favourites refresh of 100,000 tracks into the index (the kind's rows replaced in one
//   transaction, then the cached list and id set) beside the same rows inserted through the
//   bare SQLite C API in one transaction into the same table (target: 1.5 or less);
// - an artist page of 500 albums and 500 appearances beside the same parse (target: 4 or
//   less), and at four times the size, where the ratio must hold (no quadratic dedupe).
// "ratio" is ours over the bare side's time. CVL_BENCH_QOBUZ_TRACKS changes the 100,000.

#include "library/favorites/FavoritesIndex.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane;

namespace {

// The parse benchmarks build a JSON body first, then hand it to one shared timing loop that
// alternates a bare RapidJSON parse with our read of the same bytes. Our read goes through one
// helper that wraps the client's reply reader, with a callback that walks the document into
// records. The favourites benchmark instead prepares tracks and plain rows ahead of time and times
// storing them, once through the favourites index and the client's cached list, once through
// SQLite directly. The builders derive their fields from an index, so each run works on the same
// data. The counters assume the single iteration that each registration asks for.
double elapsedSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An album object; `notes` more bytes of its description weigh it as a full catalogue entry.
std::string catalogueAlbum(int i, std::size_t notes = 0)
{
    const std::string n = std::to_string(i);
    // Index 123 gives id alb123 and artist 5000 + 123 % 50 = 5023. The backslashes inside the raw
    // literals reach the body as they stand and serve as JSON escapes for the quotes in the
    // description.
    std::string album = R"({"id":"alb)" + n + R"(","title":"Album number )" + n +
                        R"(","version":"Deluxe Edition","tracks_count":12,"media_count":1,"duration":2400,)"
                        R"("released_at":1577836800,"dates":{"original":"2019-04-12"},"upc":"0123456789012",)"
                        R"("release_type":"album","image":{"thumbnail":"https://img.example.org/t/)" +
                        n + R"(.jpg","small":"https://img.example.org/s/)" + n +
                        R"(.jpg","large":"https://img.example.org/l/)" + n +
                        R"(.jpg"},"genre":{"id":112,"name":"Jazz"},"label":{"id":9,"name":"The Label"},)"
                        R"("artist":{"id":)" + std::to_string(5000 + i % 50) + R"(,"name":"Performer )" +
                        std::to_string(i % 50) +
                        R"("},"artists":[{"id":)" + std::to_string(5000 + i % 50) + R"(,"name":"Performer )" +
                        std::to_string(i % 50) + R"(","roles":["main-artist"]}],)"
                        R"("description":"A record with a long description that the service writes in HTML, )"
                        R"(<p>with paragraphs</p> and <a href=\"https://example.org\">links</a> in it, )"
                        R"(long enough to weigh as the real ones do in a page of albums. )" +
                        std::string(notes, 'x') + R"(",)"
                        R"("maximum_sampling_rate":96,"maximum_bit_depth":24,"maximum_channel_count":2,)"
                        R"("streamable":true,"hires_streamable":true,"favorited_at":1600000000)";
    return album + "}";
}

std::string catalogueTrack(int i)
{
    const std::string n = std::to_string(i);
    // The album index wraps at 400, so a long list of tracks shares 400 distinct albums: track 450
    // carries album alb50. The nested album has no extra notes.
    return R"({"id":)" + std::to_string(100000 + i) + R"(,"title":"Track number )" + n +
           R"(","version":"Remastered","isrc":"FRZ0)" + n + R"(","duration":)" + std::to_string(180 + i % 200) +
           R"(,"track_number":)" + std::to_string(i % 20 + 1) +
           R"(,"media_number":1,"maximum_sampling_rate":96,"maximum_bit_depth":24,"maximum_channel_count":2,)"
           R"("streamable":true,"hires_streamable":true,"performer":{"id":)" + std::to_string(5000 + i % 50) +
           R"(,"name":"Performer )" + std::to_string(i % 50) + R"("},"composer":{"id":77,"name":"Composer"},)"
           R"("album":)" + catalogueAlbum(i % 400) + "}";
}

// Times `ours` and the bare parse of `body` over `turns` runs each and fills the counters.
void besideParse(benchmark::State& state, const std::string& body, int turns, const std::function<std::size_t()>& ours)
{
    // Both sums run over all turns, and the two sides alternate within a turn so that drift is
    // shared.
    double parse = 0, mine = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn) {
            auto start = std::chrono::steady_clock::now();
            {
                // The block ends before the clock is read, so the bare side pays for freeing its
                // document.
                rapidjson::Document document;
                document.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
                benchmark::DoNotOptimize(document.IsObject());
            }
            parse += elapsedSeconds(start);
            start = std::chrono::steady_clock::now();
            // The callback returns only a count, so the records it built are already freed when
            // the clock is read, matching the bare side.
            records = ours();
            mine += elapsedSeconds(start);
        }
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["records"] = static_cast<double>(records);
    // A mean per turn, for one iteration; the ratio needs no division, as both sums cover the same
    // turns.
    state.counters["parse_ms"] = 1000 * parse / turns;
    state.counters["ours_ms"] = 1000 * mine / turns;
    state.counters["ratio"] = mine / parse;
}

// Callers name Result themselves, because it cannot be deduced from a lambda through the
// std::function parameter. The empty Result passed last is the reader's fallback value.
template <typename Result>
Result readCatalogueReply(const std::string& body,
                          const std::function<std::optional<Result>(const Data::JsonValue& root)>& read)
{
    // Static, so the texts are built on the first read and later turns do not pay for them again.
    static const Streaming::QobuzCallTexts texts{"Qobuz bench error: ", "Qobuz bench json error"};
    const Streaming::QobuzClient::LogLine log = [](const std::string&) {};
    return Streaming::qobuzReadReply<Result>(log, texts, true, 200, body.size(),
                                             reinterpret_cast<const std::uint8_t*>(body.data()), read, Result{});
}

// ---------------------------------------------------------------------------------------
// A page of 2,500 albums.

void BM_AlbumListPageBesideParse(benchmark::State& state)
{
    std::string body = R"({"albums":{"total":2500,"offset":0,"limit":2500,"items":[)";
    // The 1150 extra bytes an album add 2,875,000 bytes over the 2,500 albums and bring the page
    // to its weight of about 5 MB.
    for (int i = 0; i < 2500; ++i) body += (i ? "," : "") + catalogueAlbum(i, 1150);
    body += "]}}";
    besideParse(state, body, 5, [&] {
        const auto albums =
            readCatalogueReply<std::vector<Data::Album>>(body, [](const Data::JsonValue& root) -> std::optional<std::vector<Data::Album>> {
                const Data::JsonValue* section = Data::jsonMember(root, "albums");
                // Without an albums object holding an integer total the reply does not count as a
                // list, and the callback yields nothing instead of an empty page.
                if (!Data::jsonIsObject(section) || !Data::jsonInt32(Data::jsonMember(*section, "total")))
                    return std::nullopt;
                const Data::JsonValue* items = Data::jsonMember(*section, "items");
                std::vector<Data::Album> read;
                // The items pointer is dereferenced only inside the loop, after the size call has
                // reported at least one element.
                for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
                    // An album whose conversion throws is left out and the others are kept, so the
                    // records counter can be checked against 2,500 to see that none was dropped.
                    try {
                        read.push_back(Streaming::qobuzAlbumFromJson(Data::jsonArrayElement(*items, i)));
                    } catch (...) {
                    }
                }
                return read;
            });
        return albums.size();
    });
}
BENCHMARK(BM_AlbumListPageBesideParse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------
// A search reply of four sections of 20.

void BM_SearchReplyBesideParse(benchmark::State& state)
{
    std::string tracks, albums, artists, playlists;
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        // Each track brings its own nested album, so the body holds 40 album objects though only
        // 20 stand in the albums section.
        tracks += (i ? "," : "") + catalogueTrack(i);
        albums += (i ? "," : "") + catalogueAlbum(i);
        // The inner parentheses are needed: the separator and the raw literal are both plain
        // character pointers, which cannot be added. Grouping makes the literal join a std::string
        // first. The playlists below need the same.
        artists += (i ? "," : "") + (R"({"id":)" + std::to_string(600 + i) + R"(,"name":"Artist )" + n +
                                     R"(","albums_count":12,"image":{"small":"https://img.example.org/a/)" + n +
                                     R"(.jpg","large":"https://img.example.org/A/)" + n + R"(.jpg"}})");
        playlists += (i ? "," : "") + (R"({"id":)" + std::to_string(700 + i) + R"(,"name":"Playlist )" + n +
                                       R"(","tracks_count":40,"duration":9000,"owner":{"id":42,"name":"Ann"},)"
                                       R"("images300":["https://img.example.org/p/)" + n + R"(.jpg"]})");
    }
    // The totals are larger than the 20 items sent, as in a first page of many hits. They are read
    // as numbers and do not drive the loops.
    const std::string body = R"({"query":"jazz","tracks":{"total":5000,"items":[)" + tracks +
                             R"(]},"albums":{"total":800,"items":[)" + albums + R"(]},"artists":{"total":90,"items":[)" +
                             artists + R"(]},"playlists":{"total":60,"items":[)" + playlists + "]}}";
    using Results = Streaming::StreamingServiceClient::SearchResults;
    // One read covers just 80 records, so the counters rest on 200 turns where the large pages use
    // 5.
    besideParse(state, body, 200, [&] {
        const auto results = readCatalogueReply<Results>(body, [](const Data::JsonValue& root) -> std::optional<Results> {
            Results read;
            // The generic parameters let one walk serve four item types and their converters. The
            // total and the list are passed by reference and filled straight into the result.
            const auto section = [&](const char* name, std::int64_t& total, auto& items, auto&& convert) {
                const Data::JsonValue* value = Data::jsonMember(root, name);
                // A missing section leaves its total and list as they were and does not fail the
                // rest of the reply.
                if (!Data::jsonIsObject(value)) return;
                // A total that is absent or no 32-bit integer counts as 0, while the items are
                // still read.
                total = Data::jsonInt32(Data::jsonMember(*value, "total")).value_or(0);
                const Data::JsonValue* array = Data::jsonMember(*value, "items");
                for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
                    // One bad item costs only itself; the section goes on with the next.
                    try {
                        items.push_back(convert(Data::jsonArrayElement(*array, i)));
                    } catch (...) {
                    }
                }
            };
            section("tracks", read.tracksTotal, read.tracks, Streaming::qobuzTrackFromJson);
            section("albums", read.albumsTotal, read.albums, Streaming::qobuzAlbumFromJson);
            section("artists", read.artistsTotal, read.artists, Streaming::qobuzArtistFromJson);
            // The playlist converter takes the owner id as well, so a lambda supplies it to fit
            // the one-argument form that section calls.
            section("playlists", read.playlistsTotal, read.playlists,
                    [](const Data::JsonValue& value) { return Streaming::qobuzPlaylistFromJson(value, "42"); });
            return read;
        });
        // Comes to 80 when all four sections are read in full.
        return results.tracks.size() + results.albums.size() + results.artists.size() + results.playlists.size();
    });
}
BENCHMARK(BM_SearchReplyBesideParse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------
// The favourites refresh of 100,000 tracks.

int favouriteTrackCount()
{
    const char* text = std::getenv("CVL_BENCH_QOBUZ_TRACKS");
    return text && *text ? std::atoi(text) : 100000;
}

// What the index stores of a track, worked out before the bare side's clock starts.
struct BareTrackRow {
    std::string id, title, album, artists, composer, image;
    int hires = 0;
};

void BM_FavouritesRefreshBesideBareSqlite(benchmark::State& state)
{
    const int count = favouriteTrackCount();
    std::vector<Data::Track> tracks;
    tracks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string json = catalogueTrack(i);
        // Parsing and converting happen here, ahead of both clocks, so the comparison covers
        // storing and not reading JSON.
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
        tracks.push_back(Streaming::qobuzTrackFromJson(document));
    }
    std::vector<BareTrackRow> rows;
    rows.reserve(tracks.size());
    for (auto track : tracks) {
        const auto album = track.album();
        // A track without an album gets an empty title and image address, and missing artists or
        // composer also become empty text.
        rows.push_back({track.locationDevOrStreamingId, track.title, album ? album->title : "",
                        track.artistsText().value_or(""), track.composerName().value_or(""),
                        album ? album->imageUrl(400, 400) : "", track.hiRes ? 1 : 0});
    }
    double ours = 0, bare = 0;
    for (auto _ : state) {
        // Each iteration starts with a new client and index, so the refresh fills an empty index.
        // The client does not sign in; only its favourites fields are used.
        Streaming::QobuzClient client(Streaming::QobuzClient::Setup{});
        client.favoritesIndex = std::make_shared<Data::FavoritesIndex>();
        auto start = std::chrono::steady_clock::now();
        {
            // The refresh consumes its list, so it works on a copy. The bare side makes the same
            // copy, which puts that cost on both.
            std::vector<Data::Track> delivered = tracks;
            client.favoritesIndex->replaceServiceTracks(Streaming::Service::Qobuz, delivered);
            // Taken after the index has been written, so the mutex covers only the cached ids and
            // list and is not held during the long database work.
            std::lock_guard lock(client.favoritesMutex);
            client.favoriteTrackIds.clear();
            // The ids must be collected before the next line moves the list away, after which its
            // contents can no longer be relied on.
            for (const auto& track : delivered) client.favoriteTrackIds.insert(track.locationDevOrStreamingId);
            client.favoriteTracks = std::move(delivered);
        }
        // Read after the block, so releasing the lock and the local list counts. It is an
        // assignment, not a sum, so the counters show the last iteration.
        ours = elapsedSeconds(start);

        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        // UNINDEXED columns are stored but not added to the full-text index, so only the first
        // five cost tokenizing. Creating the table stays outside the clock.
        sqlite3_exec(db,
                     "CREATE VIRTUAL TABLE tracks_fts USING fts5(title, grouping, album, artists, composer, "
                     "streamingId UNINDEXED, imageUrl UNINDEXED, service UNINDEXED, isHires UNINDEXED, isMqa UNINDEXED)",
                     nullptr, nullptr, nullptr);
        start = std::chrono::steady_clock::now();
        {
            std::vector<Data::Track> delivered = tracks;
            // Without an open transaction SQLite would commit after each insert, which would make
            // the bare side far dearer than one refresh.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            // Finds nothing in a new table, but keeps the replace step in the sequence. The 0
            // matches the service number bound to each row below.
            sqlite3_exec(db, "DELETE FROM tracks_fts WHERE service = 0", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            // Prepared once and run for each row, so the SQL text is compiled a single time.
            sqlite3_prepare_v2(db,
                               "INSERT INTO tracks_fts (service, streamingId, title, grouping, album, artists, "
                               "composer, imageUrl, isHires, isMqa) VALUES (?,?,?,?,?,?,?,?,?,?)",
                               -1, &insert, nullptr);
            for (const auto& row : rows) {
                sqlite3_bind_int64(insert, 1, 0);
                // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. The rows are
                // not changed until the statement is finalized, so the pointers hold. Parameters
                // count from 1.
                sqlite3_bind_text(insert, 2, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 3, row.title.data(), static_cast<int>(row.title.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, "", 0, SQLITE_STATIC);
                sqlite3_bind_text(insert, 5, row.album.data(), static_cast<int>(row.album.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 6, row.artists.data(), static_cast<int>(row.artists.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 7, row.composer.data(), static_cast<int>(row.composer.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 8, row.image.data(), static_cast<int>(row.image.size()), SQLITE_STATIC);
                sqlite3_bind_int64(insert, 9, row.hires);
                sqlite3_bind_int64(insert, 10, 0);
                sqlite3_step(insert);
                // A statement that has been stepped must be reset before its parameters can be
                // bound again. Old bindings survive a reset, but each of the ten is overwritten
                // for the next row.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            // Keeps the otherwise unread copy of the tracks from being optimised away, which would
            // tilt the comparison.
            benchmark::DoNotOptimize(delivered.data());
        }
        // Read after COMMIT, so the closing of the transaction is part of the time.
        bare = elapsedSeconds(start);
        // Comes after the statement was finalized; sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_close(db);
    }
    state.counters["tracks"] = count;
    state.counters["ours_ms"] = 1000 * ours;
    state.counters["bare_ms"] = 1000 * bare;
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_FavouritesRefreshBesideBareSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------
// An artist page of `albums` albums and as many appearances (a quarter of them distinct).

void BM_ArtistPageBesideParse(benchmark::State& state)
{
    const int albums = static_cast<int>(state.range(0));
    std::string body = R"({"id":7,"name":{"display":"The Artist"},"images":{"portrait":{"hash":"abc_123","format":"jpg"}},)"
                       R"("biography":{"content":"<p>A long life in music.</p>"},"albums":{"total":)" +
                       std::to_string(albums) + R"(,"items":[)";
    for (int i = 0; i < albums; ++i) body += (i ? "," : "") + catalogueAlbum(i);
    body += R"(]},"tracks_appears_on":[)";
    // With 500 albums the index wraps at 125, so each guest album appears four times: entry 130
    // carries album 100000 + 130 % 125 = 100005. The offset keeps these ids apart from the
    // artist's own albums. The argument has to be at least 4, or the remainder would divide by
    // zero.
    for (int i = 0; i < albums; ++i)
        body += (i ? "," : "") + (R"({"id":)" + std::to_string(900000 + i) + R"(,"title":"Guest spot","album":)" +
                                  catalogueAlbum(100000 + i % (albums / 4)) + "}");
    body += R"(],"top_tracks":[{"id":1,"title":"Hit"}]})";
    const Streaming::QobuzPortraitPrefixes prefixes{"https://img.example.org/L/", "https://img.example.org/S/",
                                                    "https://img.example.org/T/"};
    besideParse(state, body, 5, [&] {
        const auto artist = readCatalogueReply<Data::Artist>(body, [&](const Data::JsonValue& root) {
            // The page reader returns a plain artist, so it is wrapped to fit the optional that
            // the reply reader expects.
            return std::optional<Data::Artist>(Streaming::qobuzArtistPageFromJson(root, prefixes));
        });
        return artist.strmAlbums.size();
    });
}
// Parse time grows with the bytes, about fourfold from 500 to 2000. Work that compared each album
// with all others would grow about sixteenfold, and the ratio would climb towards four times its
// first value.
BENCHMARK(BM_ArtistPageBesideParse)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
