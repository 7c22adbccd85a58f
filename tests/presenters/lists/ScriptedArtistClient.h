// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming client whose artist catalogue the test writes: it answers the album requests of
// an artist from one list per album type (-1: the undivided and appearances lists), records
// every request as "type offset limit", and answers the way the test asks (on the caller's
// thread, on another thread, twice, only when released, or "more" with nothing).

#include "library/albums/Album.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

// Read when a request is made, so changing it later leaves replies already held or running as they
// are. moreButNothing alters just the requests by album type; the other two lists then answer
// normally on the caller's thread.
enum class Answer { onCallerThread, onAnotherThread, twice, held, moreButNothing };

inline Data::Album release(Streaming::Service service, const std::string& id, std::int32_t format, std::optional<std::int64_t> date)
{
    Data::Album album(service, id);
    // The title repeats the id, so a list can be checked by either.
    album.title = id;
    album.musicalFormat = format;
    album.releaseDate = date;
    return album;
}

class ScriptedArtistClient final : public Streaming::UnavailableServiceClient {
public:
    using Service = Streaming::Service;

    ScriptedArtistClient(Service service, std::vector<std::int32_t> types, std::int32_t pageSize)
        : UnavailableServiceClient(service), types(std::move(types)), pageSize(pageSize)
    {
    }
    std::int32_t defaultPageSize(bool) const override { return pageSize; }
    std::vector<std::int32_t> artistAlbumTypes() const override { return types; }
    void getArtistAlbumsOfType(std::int64_t, std::int32_t format, std::int64_t offset, std::int64_t count,
                               FormatAlbumsCallback callback) override
    {
        auto [slice, more] = take(format, offset, count);
        // Claims a further page while sending none, which a caller that pages until "more" is
        // false has to withstand.
        if (answer == Answer::moreButNothing) {
            slice.clear();
            more = true;
        }
        respond([callback, slice, more] { callback(true, more, slice); });
    }
    void getArtistAlbums(std::int64_t, std::int64_t offset, std::int64_t count, AlbumListCallback callback) override
    {
        auto [slice, more] = take(-1, offset, count);
        const auto total = static_cast<std::int64_t>(catalogue[-1].size());
        // A failure still passes the real total, but with an empty list.
        const bool ok = !failUndivided;
        respond([callback, slice, total, ok] { callback(ok, total, ok ? slice : std::vector<Data::Album>{}); });
    }
    void getArtistCompilations(std::int64_t, std::int64_t offset, std::int64_t count,
                               AlbumListCallback callback) override
    {
        // Reads the same -1 list as the undivided albums and is logged as "all" too, so the log
        // does not tell the two apart.
        auto [slice, more] = take(-1, offset, count);
        const std::int64_t total = reportedTotal ? *reportedTotal : static_cast<std::int64_t>(catalogue[-1].size());
        respond([callback, slice, total] { callback(true, total, slice); });
    }

    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }
    void releaseHeld()
    {
        // The replies run outside the lock, because a callback may request the next page and that
        // takes the mutex again. If answers are still held, the new reply lands in the emptied
        // list and waits for the next release.
        std::vector<std::function<void()>> replies;
        {
            std::lock_guard lock(mutex);
            replies = std::exchange(held, {});
        }
        for (auto& reply : replies) reply();
    }

    std::vector<std::int32_t> types;
    std::int32_t pageSize;
    std::map<std::int32_t, std::vector<Data::Album>> catalogue;
    Answer answer = Answer::onCallerThread;
    bool failUndivided = false;
    // Used by the appearances list only; the undivided list reports its real size.
    std::optional<std::int64_t> reportedTotal;

private:
    std::pair<std::vector<Data::Album>, bool> take(std::int32_t format, std::int64_t offset, std::int64_t count)
    {
        std::lock_guard lock(mutex);
        requests.push_back((format < 0 ? std::string("all") : std::to_string(format)) + " " +
                           std::to_string(offset) + " " + std::to_string(count));
        // A type with no entry gets an empty list here, so an unknown type answers with no albums
        // and no more.
        const auto& all = catalogue[format];
        std::vector<Data::Album> slice;
        for (std::int64_t i = offset; i < offset + count && i < static_cast<std::int64_t>(all.size()); ++i)
            slice.push_back(all[static_cast<std::size_t>(i)]);
        // With 5 albums, offset 2 and count 2 give the albums at 2 and 3, and 4 < 5 means more;
        // offset 4 gives the last one and no more.
        return {slice, offset + count < static_cast<std::int64_t>(all.size())};
    }
    // Called after take() has released the mutex, which the held case locks again.
    void respond(std::function<void()> reply)
    {
        switch (answer) {
        case Answer::onCallerThread:
        case Answer::moreButNothing:
            return reply();
        case Answer::onAnotherThread:
            // The thread can be detached because the replies carry copies of the callback and the
            // results and never touch this client.
            return std::thread(reply).detach();
        // The same callback gets identical results two times in a row, the second after the first
        // has returned.
        case Answer::twice:
            reply();
            return reply();
        case Answer::held: {
            std::lock_guard lock(mutex);
            held.push_back(std::move(reply));
            return;
        }
        }
    }

    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<std::function<void()>> held;
};


}  // namespace Corvelane::Testing
