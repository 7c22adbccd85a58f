// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two shapes of a TIDAL API read: a single request through the token gate, and a paged
// list run on a background worker, one page in flight, each page through the gate. Each
// call gives its address, how to read its reply and its log prefix; the caller's callback
// runs once, outside any guard, and not at all once the client is gone.

#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/JsonAccess.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/client/ReplyFrame.h"
#include "streaming/net/HttpClient.h"
#include "streaming/tidal/TidalClient.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// A single GET of the API with the gate's token; `done` gets `read`'s answer or nothing.
// Completion queue (or the calling thread while the token is valid).
template <typename Result>
void tidalGatedGet(TidalClient& client, const std::string& url, const CallTexts& texts,
                   std::function<std::optional<Result>(const Data::JsonValue& root, bool& logged)> read,
                   std::function<void(std::optional<Result> result)> done)
{
    const auto http = client.http();
    const ReplyLog log = client.replyLog();
    std::weak_ptr<StreamingServiceClient> weak = client.weakSelf;
    client.ensureAccessToken([weak, http, url, texts, log, read = std::move(read),
                              done = std::move(done)](const std::string& token) {
        if (weak.expired()) return;
        http->sendGet(url, token,
                      [weak, texts, log, read, done](bool ok, std::int32_t status, std::size_t length,
                                                     const std::uint8_t* data, const Net::HttpClient::Headers&) {
                          if (weak.expired()) return;
                          auto result = readReply<std::optional<Result>>(
                              log, texts, ok, status, length, data,
                              [&read](const Data::JsonValue& root,
                                      bool& logged) -> std::optional<std::optional<Result>> {
                                  auto value = read(root, logged);
                                  if (!value) return std::nullopt;
                                  return std::optional<Result>(std::move(*value));
                              },
                              std::nullopt);
                          done(std::move(result));
                      });
    });
}

// A single GET of the API with the gate's token whose raw reply goes to `reply`, only while
// the client lives.
inline void tidalGatedRaw(TidalClient& client, const std::string& url, Net::HttpClient::Completion reply)
{
    const auto http = client.http();
    std::weak_ptr<StreamingServiceClient> weak = client.weakSelf;
    client.ensureAccessToken([weak, http, url, reply = std::move(reply)](const std::string& token) {
        if (weak.expired()) return;
        http->sendGet(url, token,
                      [weak, reply](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                    const Net::HttpClient::Headers& headers) {
                          if (!weak.expired()) reply(ok, status, length, data, headers);
                      });
    });
}

// One paged list of the API. `url` already holds its query; pages append "&offset=" and
// "&limit=".
template <typename Item>
struct TidalPagedList {
    std::string url;
    std::int64_t pageSize = 25;
    std::string logPrefix;  // "Tidal getTracksFavorites error: "
    // One element at its position in the whole list (page offset + index); nothing, or a
    // throw, skips it. `skipped` counts elements the list should not count in its total.
    std::function<std::optional<Item>(const Data::JsonValue& element, std::int64_t position, bool& uncounted)>
        readItem;
    // Latest: each page's total replaces the last and lowers what is still wanted to it.
    // First: the first non-zero total stays and never lowers what is wanted.
    // FirstLowering: the first non-zero total stays and lowers what is wanted.
    enum class TotalRule { Latest, First, FirstLowering };
    TotalRule totalRule = TotalRule::Latest;
    // A page that brings more items than asked moves the offset on by what it brought.
    bool advanceByItems = false;
    // After the last page: may change the items; answers the count the caller receives.
    // Empty: the total less the uncounted elements.
    std::function<std::int64_t(std::vector<Item>& items, std::int64_t total)> finish;
    // How long one page may take before the list fails (the HTTP layer's own time-outs end a
    // stalled transfer sooner).
    std::int32_t pageWaitMs = 5 * 60 * 1000;
};


namespace detail {

template <typename Item>
struct TidalPage {
    xplatform::Semaphore done;
    bool failed = false;
    bool ended = false;
    std::optional<std::int64_t> total;
    std::int64_t uncounted = 0;
    std::vector<Item> items;
};

}  // namespace detail

// Runs on the calling thread, which it blocks for the whole list (a worker, never the main
// thread). Calls back once: (true, count, items) or (false, 0, empty); not at all when the
// client is gone before a page starts. At most `count` items are asked for, however large
// a total the service reports.
template <typename Item>
void tidalPagedFetch(const std::weak_ptr<StreamingServiceClient>& weak, const TidalPagedList<Item>& list,
                     std::uint64_t offset, std::int64_t count,
                     const std::function<void(bool ok, std::int64_t total, std::vector<Item> items)>& callback)
{
    std::int64_t remaining = count;
    std::int64_t total = 0;
    std::int64_t uncounted = 0;
    std::vector<Item> items;
    bool failed = false;
    while (remaining > 0) {
        const std::int64_t limit = std::min(remaining, list.pageSize);
        const std::string address =
            list.url + "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
        const auto client = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!client) return;
        auto page = std::make_shared<detail::TidalPage<Item>>();
        const auto http = client->http();
        const ReplyLog log = client->replyLog();
        const std::int64_t pageOffset = static_cast<std::int64_t>(offset);
        const TidalPagedList<Item> hooks = list;
        client->ensureAccessToken([http, address, page, log, hooks, pageOffset](const std::string& token) {
            http->sendGet(address, token, [page, log, hooks, pageOffset](bool ok, std::int32_t status, std::size_t length,
                                                                          const std::uint8_t* data,
                                                                          const Net::HttpClient::Headers&) {
                const std::string noJson = hooks.logPrefix.substr(0, hooks.logPrefix.size() - 2) + " no json";
                const bool read = readReply<bool>(
                    log, {hooks.logPrefix, noJson}, ok, status, length, data,
                    [&](const Data::JsonValue& root, bool& logged) -> std::optional<bool> {
                        const auto pageTotal = Data::jsonInt32(Data::jsonMember(root, "totalNumberOfItems"));
                        if (!pageTotal) {
                            std::string message;
                            if (const auto text = Data::jsonString(Data::jsonMember(root, "userMessage")))
                                message = loggableText(*text);
                            log(hooks.logPrefix + message);
                            logged = true;
                            return std::nullopt;
                        }
                        page->total = *pageTotal;
                        const Data::JsonValue* elements = Data::jsonMember(root, "items");
                        const std::size_t size = Data::jsonArraySize(elements);
                        if (size == 0) {
                            page->ended = true;
                            return true;
                        }
                        for (std::size_t i = 0; i < size; ++i) {
                            bool uncountedItem = false;
                            try {
                                auto item = hooks.readItem(Data::jsonArrayElement(*elements, i),
                                                           pageOffset + static_cast<std::int64_t>(i), uncountedItem);
                                if (item) page->items.push_back(std::move(*item));
                            } catch (const std::exception&) {
                                // An unreadable element is skipped; its neighbours stand.
                            }
                            if (uncountedItem) ++page->uncounted;
                        }
                        return true;
                    },
                    false);
                page->failed = !read;
                page->done.signal();
            });
        });
        if (!page->done.wait(list.pageWaitMs)) {
            client->logLine(list.logPrefix + "0 exception: no reply within the page time");
            failed = true;
            break;
        }
        if (page->failed) {
            failed = true;
            break;
        }
        using Rule = typename TidalPagedList<Item>::TotalRule;
        if (list.totalRule == Rule::Latest) {
            total = page->total.value_or(total);
            remaining = std::min(remaining, total);
        } else if (total == 0 && page->total) {
            total = *page->total;
            if (list.totalRule == Rule::FirstLowering) remaining = std::min(remaining, total);
        }
        uncounted += page->uncounted;
        const auto brought = static_cast<std::int64_t>(page->items.size());
        for (auto& item : page->items) items.push_back(std::move(item));
        if (page->ended) break;
        const std::int64_t step = list.advanceByItems ? std::max(list.pageSize, brought) : list.pageSize;
        offset += static_cast<std::uint64_t>(step);
        remaining -= step;
    }
    if (failed) {
        callback(false, 0, {});
        return;
    }
    const std::int64_t reported = list.finish ? list.finish(items, total) : total - uncounted;
    callback(true, reported, std::move(items));
}

// Starts the list on a background worker and returns at once.
template <typename Item>
void tidalPagedList(TidalClient& client, TidalPagedList<Item> list, std::uint64_t offset, std::int64_t count,
                    std::function<void(bool ok, std::int64_t total, std::vector<Item> items)> callback)
{
    std::weak_ptr<StreamingServiceClient> weak = client.weakSelf;
    Dispatch::runAsync([weak, list = std::move(list), offset, count, callback = std::move(callback)] {
        tidalPagedFetch<Item>(weak, list, offset, count, callback);
    });
}

}  // namespace Corvelane::Streaming
