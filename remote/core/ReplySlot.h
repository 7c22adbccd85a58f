// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-shot reply writers of routes whose answer comes later, from a job, a service
// callback or a page that is still loading. Copies of a writer share one slot holding the
// response: the first call writes and empties it, later calls do nothing. When the last
// copy goes without having written (a job that gave up, a client or page that went away),
// the slot answers 503 with no body, so no request is ever left hanging.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform::Web {
class Response;
}

namespace Corvelane::Remote {

// The body of the 409 a settings route answers when what it needs (a presenter, the audio
// system, a service) is absent.
inline constexpr const char* kUnavailableBody = "{\"error\":\"unavailable\"}";

// The body of a failure of the server's own (status 500), such as a library it could not
// write: {"error": reason}, the reason in words.
std::string serverFailureBody(const std::string& reason);

class ReplySlot {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit ReplySlot(std::shared_ptr<Platform::Web::Response> response);
    ~ReplySlot();
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // Writes the reply when the slot still holds the response; false when it was already
    // written. Any thread.
    bool write(int status, std::string body = {}, Fields fields = {});
    // 200-style JSON: the body with "Content-Type: application/json".
    bool writeJson(int status, std::string json);
    // 500 with serverFailureBody(reason).
    bool writeServerFailure(const std::string& reason);
    bool written() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Platform::Web::Response> m_response;
};

std::shared_ptr<ReplySlot> makeReplySlot(std::shared_ptr<Platform::Web::Response> response);

// The shared forms of reply writer. Each is a copyable function over one slot.
// (success) → 200 or 400, no body.
std::function<void(bool success)> statusReplyWriter(std::shared_ptr<Platform::Web::Response> response);
// (success, json) → false: 404; true with an empty text: 400; true with a text: 200 JSON.
std::function<void(bool success, const std::string& json)> jsonReplyWriter(
    std::shared_ptr<Platform::Web::Response> response);
// (success, json) → false: 404; true: 200 with the text, JSON when it is not empty.
std::function<void(bool success, const std::string& json)> jsonOrEmptyReplyWriter(
    std::shared_ptr<Platform::Web::Response> response);
// (success, text) → true: 200 JSON with the text; false: 409 with the text as body. The text
// is taken by value: a page handed over with std::move goes out without a copy.
std::function<void(bool success, std::string text)> documentReplyWriter(
    std::shared_ptr<Platform::Web::Response> response);
// (success, text) → true: 204 no body; false: 409 with the text as body.
std::function<void(bool success, const std::string& text)> outcomeReplyWriter(
    std::shared_ptr<Platform::Web::Response> response);
// (success, json) → true: `successStatus` with the JSON (204: no body); false: 409 with the
// JSON. Both JSON bodies carry "Content-Type: application/json".
std::function<void(bool success, const std::string& json)> resultReplyWriter(
    std::shared_ptr<Platform::Web::Response> response, int successStatus);
// (text) → 200 "text/plain" with the text.
std::function<void(const std::string& text)> textReplyWriter(std::shared_ptr<Platform::Web::Response> response);
// (success, text) → true: 200 "text/plain" with the text, bytes unchanged; false: 409 with
// the text as body.
std::function<void(bool success, const std::string& text)> plainTextReplyWriter(
    std::shared_ptr<Platform::Web::Response> response);

}  // namespace Corvelane::Remote
