// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/UsageReport.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/StreamingService.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "foundation/records/WebRequest.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <condition_variable>
#include <mutex>

namespace Corvelane::Controller {

namespace {

// Builds a JSON description of the library and posts it to a configured host when enough time has
// passed since the stored start time. startUsageReportIfDue stores the new time and queues
// sendUsageReport, which first asks the host for an identifier if the preferences hold none, then
// has usageReportDocument build the text and posts it. Both requests go through post, which runs
// the transfer as a pool task and waits for it with a time limit. A shared Exchange links the
// waiter and the reply, so a reply that comes after the wait gave up still has a place to write.
constexpr std::int64_t kReportInterval = 172800;  // two days

// A leading decimal number; 0 when the text does not start with one or it overflows.
std::uint64_t leadingNumber(std::string_view text)
{
    // from_chars takes no leading space or sign and stops at the first other character: "12ab"
    // gives 12, " 12" gives 0.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

// What the two requests share with their replies, which may come after the wait gave up.
struct Exchange {
    // Guards `done` and `uuid`, which the pool task writes and the waiting thread reads.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::uint64_t uuid = 0;
};

// Posts `body` on the pool and waits for the reply at most `wait`; `onReply` runs whenever
// the reply comes.
void post(const UsageReportContext& context, std::string body, const std::shared_ptr<Exchange>& exchange,
          std::function<void(Exchange&, const Platform::HttpResponse*)> onReply)
{
    {
        std::lock_guard lock(exchange->mutex);
        // One exchange serves both requests: without this reset the second wait would see the
        // first reply's `done` and return at once.
        exchange->done = false;
    }
    Platform::HttpRequest request = Net::webRequest("https://" + context.host + "/purchasing/checkUpdate.php");
    request.method = "POST";
    request.body = std::move(body);
    request.contentType = "application/x-www-form-urlencoded";
    if (!context.caFile.empty())
        request.caFile = context.caFile;
    request.maxReplyBytes = 64 * 1024;
    // The task owns the request, the callback and a share of the exchange, because post may return
    // on timeout before the task has finished.
    Dispatch::runAsync([request = std::move(request), exchange, onReply = std::move(onReply)] {
        std::optional<Platform::HttpResponse> response;
        // A transfer error leaves `response` empty. onReply then gets a null pointer and `done` is
        // still set, so the waiter wakes without sitting out the whole time limit.
        try {
            response = Platform::performHttpRequest(request);
        } catch (const Platform::CurlError&) {
        }
        // onReply runs under this lock: it may change the exchange directly, but must not lock the
        // mutex again.
        std::lock_guard lock(exchange->mutex);
        onReply(*exchange, response ? &*response : nullptr);
        exchange->done = true;
        exchange->answered.notify_all();
    });
    std::unique_lock lock(exchange->mutex);
    // The predicate covers a reply that came before the wait began and wake-ups without a reply. A
    // timeout is not reported; the caller sees it only by what the exchange lacks.
    exchange->answered.wait_for(lock, context.wait, [&] { return exchange->done; });
}

template <class Writer>
void writeCount(Writer& writer, Platform::SqliteConnection& connection, const char* key, const char* sql)
{
    Platform::SqliteStatement statement(connection, sql);
    if (!statement.step()) return;  // a count is written only when its query gives a row
    writer.Key(key);
    writer.Uint64(static_cast<std::uint64_t>(statement.columnInt64(0)));
}

}  // namespace

bool usageReportDue(std::int64_t lastCheckSeconds, std::int64_t nowSeconds)
{
    // The comparison is strict: with a last check at 1000, a start at 173800 is not due and one at
    // 173801 is. A clock set back gives a negative difference, which is not due either.
    return lastCheckSeconds <= 0 || nowSeconds - lastCheckSeconds > kReportInterval;
}

void startUsageReportIfDue(UsageReportContext context, std::int64_t nowSeconds)
{
    if (context.host.empty()) return;
    if (!usageReportDue(Util::UserDefaults::getInteger(kLastUpdateCheckKey), nowSeconds)) return;
    // Stored before the job is queued and whatever comes of it, so after a failed request the next
    // attempt also waits for the interval.
    Util::UserDefaults::setInteger(kLastUpdateCheckKey, nowSeconds);
    Dispatch::runAsync([context = std::move(context)] { sendUsageReport(context); }, Dispatch::Priority::Low);
}

std::string usageReportDocument(Data::LibraryDatabase& database, const Data::LibraryPreferences& preferences,
                                std::uint64_t uuid, std::size_t pairedRemotes)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("uuid");
    writer.Uint64(uuid);
    const std::string os = Util::osVersionText();
    writer.Key("os");
    writer.String(os.c_str(), static_cast<rapidjson::SizeType>(os.size()));
    // runSync returns after the counts are written, so the writer, captured by reference, is used
    // by one thread at a time and the key order holds.
    database.runSync([&] {
        writeCount(writer, database.connection(), "nbTracks", "SELECT COUNT(*) FROM tracks");
        writeCount(writer, database.connection(), "nbAlbums", "SELECT COUNT(*) FROM albums");
    });
    writer.Key("streamingServices");
    writer.StartArray();
    for (const auto& [service, word] : {std::pair{Streaming::Service::Qobuz, "qobuz"},
                                        std::pair{Streaming::Service::TIDAL, "tidal"},
                                        std::pair{Streaming::Service::HRA, "hrastreaming"}}) {
        // A service is listed only when both its name and password are stored; the document gets
        // the word, not the credentials.
        if (!preferences.getStreamingUsername(service).empty() && !preferences.getStreamingPassword(service).empty())
            writer.String(word);
    }
    writer.EndArray();
    writer.Key("iTunesIntegratedMode");
    writer.Bool(Util::UserDefaults::getInteger("iTunesIntegratedMode") != 0);
    writer.Key("RemotesPaired");
    writer.Uint64(pairedRemotes);
    database.runSync([&] {
        auto& connection = database.connection();
        writeCount(writer, connection, "nbAlbumsNoCover",
                   "SELECT COUNT(*) FROM albums WHERE frontcover_image_id IS NULL");
        writeCount(writer, connection, "nbAlbumsComputed", "SELECT COUNT(*) FROM albums WHERE is_album_computed = 1");
        writeCount(writer, connection, "nbTracksNoArtist",
                   "SELECT COUNT(*) FROM tracks WHERE NOT EXISTS "
                   "(SELECT 1 FROM tracks_artists WHERE tracks_artists.track_id = tracks.track_id)");
        // Either a high rate or a high depth is enough: 96000/16 and 44100/24 count, 44100/16 does
        // not. Rates from 2822400 up are left to the next count, so no track is in both.
        writeCount(writer, connection, "nbTracksHires",
                   "SELECT COUNT(*) FROM tracks WHERE (sample_rate > 48000 OR bitdepth > 16) "
                   "AND sample_rate < 2822400");
        writeCount(writer, connection, "nbTracksDsd", "SELECT COUNT(*) FROM tracks WHERE sample_rate >= 2822400");
        writer.Key("GenresTop10");
        writer.StartArray();
        Platform::SqliteStatement genres(connection,
                                         "SELECT genre, COUNT(*) as nb, SUM(play_count) FROM tracks GROUP BY GENRE "
                                         "ORDER BY nb DESC LIMIT 10");
        while (genres.step()) {
            // SQL groups all tracks with a NULL genre into one row, which is reported under an
            // empty name.
            const std::string name = genres.columnIsNull(0) ? std::string() : genres.columnText(0);
            writer.StartObject();
            writer.Key("Name");
            writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
            writer.Key("NbTracks");
            writer.Uint64(static_cast<std::uint64_t>(genres.columnInt64(1)));
            writer.Key("PlayCount");
            writer.Uint64(static_cast<std::uint64_t>(genres.columnInt64(2)));
            writer.EndObject();
        }
        writer.EndArray();
    });
    writer.EndObject();
    return buffer.GetString();
}

void sendUsageReport(const UsageReportContext& context)
{
    if (context.host.empty() || !context.database || !context.preferences) return;
    auto exchange = std::make_shared<Exchange>();
    exchange->uuid = leadingNumber(context.preferences->getValue("LibraryUuid"));
    if (exchange->uuid == 0) {
        // The callback holds its own share of the preferences, so an identifier that arrives after
        // the timeout is still stored and serves the next report.
        post(context, "action=1", exchange,
             [preferences = context.preferences](Exchange& state, const Platform::HttpResponse* response) {
                 if (!response || response->status != 200 || response->body.empty()) return;
                 const std::string text(response->body.begin(), response->body.end());
                 // rfind with position 0 tests whether the text starts with "uuid=", whose five
                 // characters are skipped below.
                 if (text.rfind("uuid=", 0) != 0) return;
                 std::uint64_t value = 0;
                 const char* begin = text.data() + 5;
                 const char* end = text.data() + text.size();
                 const auto [stop, error] = std::from_chars(begin, end, value);
                 // Text after the digits is accepted: "uuid=42;" gives 42. No digits, an overflow
                 // or a plain 0 all give 0, which means no identifier and is not stored.
                 state.uuid = error == std::errc() && stop != begin ? value : 0;
                 if (state.uuid) preferences->setValue("LibraryUuid", std::to_string(state.uuid));
             });
        std::lock_guard lock(exchange->mutex);
        // A refused, unreadable or late reply ends the job here: no document goes out without an
        // identifier.
        if (exchange->uuid == 0) return;
    }
    std::uint64_t uuid;
    {
        std::lock_guard lock(exchange->mutex);
        uuid = exchange->uuid;
    }
    const std::size_t paired = context.pairedRemoteCount ? context.pairedRemoteCount() : 0;
    const std::string document = usageReportDocument(*context.database, *context.preferences, uuid, paired);
    // The JSON is percent-encoded because a bare & or + in a genre name would change the meaning
    // of the form body. The reply is waited for but not looked at.
    post(context, "action=2&values=" + Util::percentEncode(document), exchange,
         [](Exchange&, const Platform::HttpResponse*) {});
}

}  // namespace Corvelane::Controller
