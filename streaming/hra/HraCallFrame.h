// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every HRA call shares beyond the request core of the client: the guard a reply is
// read in, and the one paged routine of the long lists (favourite tracks and albums, the
// featured albums and playlists, purchases). The callback is always called outside the
// guard, once, so a callback that throws is never called again with the failure result.

#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/JsonAccess.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraJson.h"
#include "streaming/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// The client as its completions hold it. Throws std::bad_weak_ptr when it is not owned by a
// shared pointer.
std::weak_ptr<HraClient> hraWeakClient(const std::weak_ptr<StreamingServiceClient>& weakSelf);
// Now in seconds since 1970, to the microsecond: when a favourite was added.
double hraNowSeconds();

// How an edit's reply is judged: "OK" at the start and a "data" object (a failure line with
// the reply's "message"), or exactly "OK" (a fixed failure line).
enum class HraEditCheck { statusAndData, statusOnly };
// (accepted, the "data" object of an accepted reply judged by statusAndData).
using HraEditDone = std::function<void(bool accepted, const Data::JsonValue* data)>;
// POSTs one edit and calls `done` once, outside the guard, while the client lives.
void hraSendEdit(HraClient& client, const std::string& name, HraEditCheck check, const std::string& path,
                 std::string body, HraEditDone done);

// Runs `read`; an exception leaving it is logged as "HRA <name> error: <status>[ exception:
// <text>]" and answers false.
bool hraGuard(const HraClient::LogLine& log, const std::string& name, std::int32_t status,
              const std::function<void()>& read);

// One paged list: each page POSTs `body` + "&offset=" + offset + "&limit=" + at most 25.
template <typename Item>
struct HraPagedCall {
    std::string name;  // the call's word in its log lines ("getTracksFavorites")
    std::string url;
    std::string body;
    // The verdict sits in "response_status" and the payload in "data"; false: "totalCount"
    // and "results" at the top level without a verdict.
    bool enveloped = true;
    // A refused page names its reason in "error_code"; "NO DATA FOUND" in any case ends the
    // list as a success. Otherwise the line carries "message" and the list fails.
    bool errorCodeEnds = false;
    // "results" may sit one "data" deeper.
    bool nestedData = false;
    // Throws to leave an element out.
    std::function<Item(const Data::JsonValue& element)> readItem;
};

// Starts the list on a worker of the default-priority queue, which calls back once:
// (true, total, items) or (false, 0, empty). One page is in flight at a time; a failing
// page drops the pages read before it. The worker holds the HTTP layer, not the client.
template <typename Item>
void hraStartPagedList(const std::shared_ptr<Net::HttpClient>& http, HraClient::LogLine log, HraPagedCall<Item> call,
                       std::uint64_t offset, std::int64_t count,
                       std::function<void(bool ok, std::int64_t total, std::vector<Item> items)> callback);

// ---------------------------------------------------------------------------------------

namespace detail {

template <typename Item>
struct HraPageState {
    xplatform::Semaphore done;
    std::uint64_t offset = 0;
    std::int64_t remaining = 0;
    std::int64_t total = 0;
    bool failed = false;
    std::vector<Item> items;
};

template <typename Item>
void hraReadPage(const HraClient::LogLine& log, const HraPagedCall<Item>& call, HraPageState<Item>& page, bool ok,
                 std::int32_t status, std::size_t length, const std::uint8_t* data)
{
    const std::string prefix = "HRA " + call.name + " error: ";
    if (!ok) {
        log(prefix + std::to_string(status));
        page.failed = true;
        return;
    }
    const bool read = hraGuard(log, call.name, status, [&] {
        const ReplyDocument document(data, length);
        const Data::JsonValue* root = document.object();
        if (!root) {
            log("HRA " + call.name + " error no json");
            page.failed = true;
            return;
        }
        const Data::JsonValue* payload = root;
        if (call.enveloped) {
            payload = Data::jsonMember(*root, "data");
            if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(payload)) {
                if (call.errorCodeEnds) {
                    std::string code = hraText(*root, "error_code");
                    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    log(prefix + code);
                    if (code == "NO DATA FOUND")
                        page.remaining = 0;
                    else
                        page.failed = true;
                } else {
                    log(prefix + hraText(*root, "message"));
                    page.failed = true;
                }
                return;
            }
        }
        const auto total = Data::jsonInt32(Data::jsonMember(*payload, "totalCount"));
        if (!total) {
            log(prefix + hraText(*root, "message"));
            page.failed = true;
            return;
        }
        page.total = *total;
        if (*total < page.remaining) page.remaining = *total;
        const Data::JsonValue* list = payload;
        if (call.nestedData)
            if (const auto* inner = Data::jsonMember(*payload, "data"); Data::jsonIsObject(inner)) list = inner;
        const Data::JsonValue* results = Data::jsonMember(*list, "results");
        const std::size_t size = Data::jsonArraySize(results);
        if (size == 0) {
            page.remaining = 0;
            return;
        }
        for (std::size_t i = 0; i < size; ++i) {
            try {
                page.items.push_back(call.readItem(Data::jsonArrayElement(*results, i)));
            } catch (...) {
            }
        }
        page.offset += static_cast<std::uint64_t>(HraClient::kListPageSize);
        page.remaining -= HraClient::kListPageSize;
    });
    if (!read) page.failed = true;
}

}  // namespace detail

template <typename Item>
void hraStartPagedList(const std::shared_ptr<Net::HttpClient>& http, HraClient::LogLine log, HraPagedCall<Item> call,
                       std::uint64_t offset, std::int64_t count,
                       std::function<void(bool ok, std::int64_t total, std::vector<Item> items)> callback)
{
    Dispatch::runAsync([http, log = std::move(log), call = std::move(call), offset, count,
                        callback = std::move(callback)] {
        auto page = std::make_shared<detail::HraPageState<Item>>();
        page->offset = offset;
        page->remaining = count;
        bool ok = true;
        while (page->remaining > 0) {
            const std::int64_t limit = std::min(page->remaining, HraClient::kListPageSize);
            const std::string body =
                call.body + "&offset=" + std::to_string(page->offset) + "&limit=" + std::to_string(limit);
            // The completion shares the page by pointer: it may run on this thread (a request
            // refused at once) or on the completion queue; the semaphore orders the two.
            http->post(call.url, body, std::nullopt,
                       [page, log, call](bool replyOk, std::int32_t status, std::size_t length,
                                         const std::uint8_t* data, const Net::HttpClient::Headers&) {
                           detail::hraReadPage(log, call, *page, replyOk, status, length, data);
                           page->done.signal();
                       });
            page->done.wait(-1);
            if (page->failed) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            callback(false, 0, {});
            return;
        }
        callback(true, page->total, std::move(page->items));
    });
}

}  // namespace Corvelane::Streaming
