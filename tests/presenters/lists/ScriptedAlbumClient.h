// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming client whose catalogue search answers scripted albums on threads of its own.

#include "streaming/client/UnavailableServiceClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

// A catalogue of albums by (title, id), answered a slice at a time on a thread of its own,
// once the gate is open; every search is logged as "offset limit".
class ScriptedAlbumClient final : public Streaming::UnavailableServiceClient {
public:
    ScriptedAlbumClient(Streaming::Service service, std::int32_t pageSize) : UnavailableServiceClient(service), pageSize(pageSize) {}
    // Each answer thread uses this object, so the destructor joins them all before the members go
    // away. The gate is opened first, since a thread still waiting behind it would never finish
    // and its join would hang.
    ~ScriptedAlbumClient() override
    {
        open();
        std::vector<std::thread> running;
        {
            // The threads are moved out and joined with the lock released, because they need the
            // same mutex to get through the gate.
            std::lock_guard lock(mutex);
            running = std::move(threads);
        }
        for (auto& thread : running) thread.join();
    }
    std::int32_t defaultPageSize(bool) const override { return pageSize; }
    void searchCatalog(const std::string&, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override
    {
        // Thrown before anything is logged, so a throwing search leaves no request and never calls
        // back.
        if (throws) throw std::runtime_error("scripted failure");
        SearchResults results;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::to_string(offset) + " " + std::to_string(limit));
            results.albumsTotal = claimedTotal ? *claimedTotal : static_cast<std::int64_t>(catalogue.size());
            // The page is copied now, not when the gate opens, so later catalogue edits don't
            // change a waiting answer. With 3 albums, offset 2 and limit 5 give one album and a
            // total of 3; an offset past the end gives none.
            for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(catalogue.size()); ++i) {
                Data::Album album(serviceId(), catalogue[static_cast<std::size_t>(i)].second);
                album.title = catalogue[static_cast<std::size_t>(i)].first;
                results.albums.push_back(album);
            }
        }
        std::lock_guard lock(mutex);
        threads.emplace_back([this, callback, results] {
            {
                std::unique_lock lock(mutex);
                opened.wait(lock, [this] { return gateOpen; });
            }
            // Only benchmarks set a delay: tests open the gate instead.
            if (answerDelay.count() > 0) std::this_thread::sleep_for(answerDelay);
            // Counted only after the callback has returned, so a test that sees the count rise
            // knows the callback is through.
            callback(true, results);
            ++answeredCount;
        });
    }
    void getAlbumTracks(const std::string& id, AlbumTracksCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            trackRequests.push_back(id);
        }
        // Succeeds with no tracks on the caller's thread, whatever the gate says.
        callback(true, {});
    }
    void open()
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
        opened.notify_all();
    }
    // Holds back answers that have not yet passed the gate; those already through carry on.
    void close()
    {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        // Empties the log, so the next call returns just the searches made since.
        return std::exchange(requests, {});
    }
    int answered() const { return answeredCount.load(); }
    std::size_t requestCount()
    {
        std::lock_guard lock(mutex);
        return requests.size();
    }

    std::int32_t pageSize;
    std::vector<std::pair<std::string, std::string>> catalogue;
    // Replaces the catalogue size as the reported total, without changing which albums are sent.
    std::optional<std::int64_t> claimedTotal;
    std::chrono::milliseconds answerDelay{0};
    bool throws = false;
    std::vector<std::string> trackRequests;
    std::atomic<int> answeredCount{0};

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    std::vector<std::string> requests;
    std::vector<std::thread> threads;
};

}  // namespace Corvelane::Testing
