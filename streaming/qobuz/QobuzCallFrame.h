// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame every Qobuz catalogue call follows: a single request whose completion reads the
// reply and calls back once, or a paged fetch that asks for one page at a time on a worker
// and joins the pages. Each call gives its address, how to read its reply and its log texts.
//
// A reply is read inside a guard; the callback is called once, outside it, so a callback
// that throws is never called a second time with the failure result.

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/JsonTypes.h"
#include "streaming/net/HttpClient.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzJson.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// The log texts of one call.
struct QobuzCallTexts {
    std::string error;      // "Qobuz getTrack error: ": followed by the status (and an exception)
    std::string jsonError;  // "Qobuz getTrack json error": the reply or its walked member is unusable
    // The status follows the json error line ("..., HTTP error " + status).
    bool jsonErrorWithStatus = false;
    // A failed transfer's line when it is not `error`; followed by the status.
    std::string transferError = {};
};

// Thrown by a reader for a reply that lacks a member it needs, when the call names that case
// with a line of its own: the text is the whole log line.
struct QobuzReplyFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The root a reply must have.
enum class QobuzReplyRoot { object, array };

// Reads one reply and says what the caller receives; `failure` when the transfer failed, the
// body's root is not of the `root` kind, `read` answers nothing (its walked member is
// missing), or reading throws. Logs the call's line for each failure. Completion queue.
template <typename Result>
Result qobuzReadReply(const QobuzClient::LogLine& log, const QobuzCallTexts& texts, bool ok, std::int32_t status,
                      std::size_t length, const std::uint8_t* data,
                      const std::function<std::optional<Result>(const Data::JsonValue& root)>& read, Result failure,
                      QobuzReplyRoot root = QobuzReplyRoot::object);

// Calls back once, outside the reply's guard: a callback that throws is logged with the
// call's error line, never called again.
template <typename Call>
void qobuzDeliver(const QobuzClient::LogLine& log, const QobuzCallTexts& texts, std::int32_t status, Call&& call);

// One request whose reply `read` turns into the result; `deliver` receives it once, or
// `failure` when the request cannot be made or its reply is unusable. Nothing once the
// client is gone. With `errorStatusFails` a status of 400 and above is the call's failure
// whatever its body. With `onPool` the result reaches `deliver` from a task of the global
// queue, never inside the completion.
template <typename Result>
struct QobuzSingleCall {
    std::string address;
    QobuzCallTexts texts;
    std::function<std::optional<Result>(const Data::JsonValue& root)> read;
    Result failure;
    std::function<void(Result result)> deliver;
    // In place of `deliver`: the result with the status the request ended with (0 when none
    // came).
    std::function<void(Result result, std::int32_t status)> deliverWithStatus;
    QobuzReplyRoot root = QobuzReplyRoot::object;
    bool errorStatusFails = false;
    bool onPool = false;
    // Sent as a POST with this body when present, else a GET.
    std::optional<std::string> postBody;
};
template <typename Result>
void qobuzSend(QobuzClient& client, QobuzSingleCall<Result> call);

// The client behind a slot's `weakSelf`; throws std::bad_weak_ptr while it is being destroyed.
inline std::shared_ptr<QobuzClient> qobuzSelf(const std::weak_ptr<StreamingServiceClient>& weakSelf)
{
    auto self = std::static_pointer_cast<QobuzClient>(weakSelf.lock());
    if (!self) throw std::bad_weak_ptr();
    return self;
}

// A caller's offset as a page position: a negative one is the start.
inline std::uint64_t qobuzFromOffset(std::int64_t offset)
{
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

// What a page reader answers for a page that reports no total (lists fetched whole only).
inline constexpr std::int64_t kQobuzNoTotal = -1;

// One paged list. Pages append "offset=" and "limit=" to `address`, after "&" when it holds a
// query, else after "?".
template <typename Item>
struct QobuzPagedCall {
    std::string address;
    std::int64_t pageSize = 100;
    QobuzCallTexts texts;
    // Reads one page into `items` and gives the list's total; nothing when the page is
    // unusable (its list object or total missing). An item array that is missing or empty
    // adds nothing and ends the fetch.
    std::function<std::optional<std::int64_t>(const Data::JsonValue& root, std::vector<Item>& items, bool& empty)>
        readPage;
    // How long one page may take before the whole fetch fails.
    std::int32_t pageWaitMs = 5 * 60 * 1000;
    // A list fetched whole, whose count is only a bound until the service tells: the first
    // total reported replaces the count (a page may answer kQobuzNoTotal and leave it), and a
    // page that leaves nothing more to ask for keeps none of its items. Otherwise a total only
    // caps the count and every page's items are kept.
    bool totalReplacesCount = false;
    // Ask for the first page even when the count is below 1 (it goes into the query as it
    // stands): the page carries the list's own fields, not only its items.
    bool firstPageAlways = false;
    // A status of 400 and above fails the page whatever its body (an error object would
    // otherwise read as a page without items).
    bool errorStatusFails = false;
    // A list without totals it can trust: a page that holds fewer elements than a page (as
    // this says of the root) is the last one, and an empty page makes the total the
    // position it was asked from.
    std::function<bool(const Data::JsonValue& root)> isShortPage;
};

// Runs on the calling thread, which it blocks for the whole list (a worker, never the main
// thread). Calls back once: (true, total, items) or (false, 0, empty); not at all when the
// client is gone before a page starts.
template <typename Item>
void qobuzPagedFetch(const std::weak_ptr<QobuzClient>& weak, const QobuzPagedCall<Item>& call, std::uint64_t offset,
                     std::int64_t count,
                     const std::function<void(bool ok, std::int64_t total, std::vector<Item> items)>& callback);

// ---------------------------------------------------------------------------------------

template <typename Result>
Result qobuzReadReply(const QobuzClient::LogLine& log, const QobuzCallTexts& texts, bool ok, std::int32_t status,
                      std::size_t length, const std::uint8_t* data,
                      const std::function<std::optional<Result>(const Data::JsonValue& root)>& read, Result failure,
                      QobuzReplyRoot rootKind)
{
    const std::string statusText = std::to_string(status);
    if (!ok) {
        log((texts.transferError.empty() ? texts.error : texts.transferError) + statusText);
        return failure;
    }
    try {
        const ReplyDocument document(data, length);
        const Data::JsonValue* root = rootKind == QobuzReplyRoot::object ? document.object() : document.array();
        std::optional<Result> result;
        if (root) result = read(*root);
        if (!result) {
            log(texts.jsonError + (texts.jsonErrorWithStatus ? statusText : std::string()));
            return failure;
        }
        return std::move(*result);
    } catch (const QobuzReplyFault& fault) {
        log(fault.what());
    } catch (const std::exception& error) {
        log(texts.error + statusText + " exception: " + error.what());
    } catch (...) {
        log(texts.error + statusText);
    }
    return failure;
}

template <typename Call>
void qobuzDeliver(const QobuzClient::LogLine& log, const QobuzCallTexts& texts, std::int32_t status, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        log(texts.error + std::to_string(status) + " exception: " + error.what());
    } catch (...) {
        log(texts.error + std::to_string(status));
    }
}

template <typename Result>
void qobuzSend(QobuzClient& client, QobuzSingleCall<Result> call)
{
    auto shared = std::make_shared<const QobuzSingleCall<Result>>(std::move(call));
    const auto hand = [](const std::shared_ptr<const QobuzSingleCall<Result>>& c, const QobuzClient::LogLine& log,
                         std::int32_t status, Result result) {
        const auto give = [&c, status](Result&& given) {
            if (c->deliverWithStatus)
                c->deliverWithStatus(std::move(given), status);
            else
                c->deliver(std::move(given));
        };
        if (!c->onPool) {
            qobuzDeliver(log, c->texts, status, [&] { give(std::move(result)); });
            return;
        }
        auto owned = std::make_shared<Result>(std::move(result));
        Util::postTask(Util::TaskQueue::global, [c, log, status, owned] {
            const auto giveOwned = [&c, status](Result&& given) {
                if (c->deliverWithStatus)
                    c->deliverWithStatus(std::move(given), status);
                else
                    c->deliver(std::move(given));
            };
            qobuzDeliver(log, c->texts, status, [&] { giveOwned(std::move(*owned)); });
        });
    };
    std::weak_ptr<QobuzClient> weak = std::static_pointer_cast<QobuzClient>(client.weakSelf.lock());
    // Copied into tasks that may outlive the client: it holds it only weakly.
    const QobuzClient::LogLine log = [weak](const std::string& line) {
        if (const auto self = weak.lock()) self->logLine(line);
    };
    const auto http = client.httpClientSnapshot();
    if (!http) {
        hand(shared, log, 0, shared->failure);
        return;
    }
    client.ensureAccessToken(
        [http, shared, weak, log, hand](const std::string& token) {
            auto completion = [shared, weak, log, hand](bool ok, std::int32_t status, std::size_t length,
                                                        const std::uint8_t* data, const Net::HttpClient::Headers&) {
                if (weak.expired()) return;
                if (shared->errorStatusFails && status >= 400) ok = false;
                Result result = qobuzReadReply<Result>(log, shared->texts, ok, status, length, data, shared->read,
                                                       shared->failure, shared->root);
                hand(shared, log, status, std::move(result));
            };
            if (shared->postBody)
                http->sendPost(shared->address, *shared->postBody, std::nullopt, token, std::move(completion));
            else
                http->sendGet(shared->address, token, std::move(completion));
        },
        [shared, weak, log, hand] {
            if (weak.expired()) return;
            hand(shared, log, 0, shared->failure);
        });
}

namespace detail {

// What one page's completion hands the waiting fetch. Shared, so a completion that arrives
// after the fetch gave up on it writes into a live object nobody reads any more.
template <typename Item>
struct QobuzPageState {
    xplatform::Semaphore done;
    bool failed = false;
    bool empty = false;
    bool last = false;
    std::int64_t total = 0;
    std::vector<Item> items;
};

}  // namespace detail

template <typename Item>
void qobuzPagedFetch(const std::weak_ptr<QobuzClient>& weak, const QobuzPagedCall<Item>& call, std::uint64_t offset,
                     std::int64_t count,
                     const std::function<void(bool ok, std::int64_t total, std::vector<Item> items)>& callback)
{
    std::int64_t remaining = count;
    std::int64_t total = 0;
    std::vector<Item> items;
    if (remaining < 1 && !call.firstPageAlways) {
        callback(true, 0, {});
        return;
    }
    bool failed = false;
    const char* const joint = call.address.find('?') == std::string::npos ? "?" : "&";
    while (true) {
        const std::int64_t limit = std::min(remaining, call.pageSize);
        const std::string address =
            call.address + joint + "offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
        const auto client = weak.lock();
        if (!client) return;
        auto page = std::make_shared<detail::QobuzPageState<Item>>();
        const auto http = client->httpClientSnapshot();
        if (!http) {
            failed = true;
            break;
        }
        const QobuzClient::LogLine log = [weak](const std::string& line) {
            if (const auto self = weak.lock()) self->logLine(line);
        };
        const auto readPage = call.readPage;
        const QobuzCallTexts texts = call.texts;
        const bool errorStatusFails = call.errorStatusFails;
        const auto isShortPage = call.isShortPage;
        client->ensureAccessToken(
            [http, address, page, log, readPage, texts, errorStatusFails, isShortPage](const std::string& token) {
                http->sendGet(address, token,
                              [page, log, readPage, texts, errorStatusFails, isShortPage](
                                  bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                  const Net::HttpClient::Headers&) {
                                  if (errorStatusFails && status >= 400) ok = false;
                                  struct PageRead {
                                      bool ok = false;
                                      bool empty = false;
                                      bool last = false;
                                      std::int64_t total = 0;
                                      std::vector<Item> items;
                                  };
                                  auto result = qobuzReadReply<PageRead>(
                                      log, texts, ok, status, length, data,
                                      [&](const Data::JsonValue& root) -> std::optional<PageRead> {
                                          PageRead read;
                                          const auto pageTotal = readPage(root, read.items, read.empty);
                                          if (!pageTotal) return std::nullopt;
                                          read.ok = true;
                                          read.total = *pageTotal;
                                          read.last = isShortPage && isShortPage(root);
                                          return read;
                                      },
                                      PageRead{});
                                  page->failed = !result.ok;
                                  page->total = result.total;
                                  page->empty = result.empty;
                                  page->last = result.last;
                                  page->items = std::move(result.items);
                                  page->done.signal();
                              });
            },
            [page] {
                page->failed = true;
                page->done.signal();
            });
        if (!page->done.wait(call.pageWaitMs)) {
            client->logLine(call.texts.error + "0 exception: no reply within the page time");
            failed = true;
            break;
        }
        if (page->failed) {
            failed = true;
            break;
        }
        if (!call.totalReplacesCount) {
            total = page->total;
            if (total < remaining) remaining = total;
        } else if (page->total != kQobuzNoTotal) {
            if (total == 0) remaining = page->total;
            total = page->total;
        }
        if (page->empty) {
            remaining = 0;
            if (call.isShortPage) total = static_cast<std::int64_t>(offset);
        } else if (call.totalReplacesCount && remaining < 1) {
            // The service has said there is nothing to list: what came along is not kept.
        } else {
            for (auto& item : page->items) items.push_back(std::move(item));
            offset += static_cast<std::uint64_t>(call.pageSize);
            remaining = page->last ? 0 : remaining - call.pageSize;
        }
        if (remaining < 1) break;
    }
    if (failed) {
        callback(false, 0, {});
        return;
    }
    callback(true, total, std::move(items));
}

}  // namespace Corvelane::Streaming
