// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/ReplySlot.h"

#include "platform/beast/HttpServer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Remote {

// Turns an HTTP response into a reply that goes out at most once, whichever caller gets there
// first. A slot holds the response, and a write takes it out under the mutex, so an empty slot is
// itself the record that the reply is spent. The writer functions wrap a slot in a callable that
// maps a result to a status and body, and their replies all end in that same write. Once the last
// copy of a callable is gone the slot is destroyed, and a response still inside is answered with
// 503.
std::string serverFailureBody(const std::string& reason)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("error");
    // The explicit length keeps a reason with a NUL byte inside from being cut short there.
    writer.String(reason.c_str(), static_cast<rapidjson::SizeType>(reason.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

ReplySlot::ReplySlot(std::shared_ptr<Platform::Web::Response> response) : m_response(std::move(response)) {}

ReplySlot::~ReplySlot()
{
    // Nobody answered: tell the client the service could not finish instead of leaving the
    // connection waiting for the layer's time-out.
    if (m_response) m_response->write(503);
}

// Of two threads calling at once, one moves the response out and the other finds null, returns
// false and drops its body. The send runs after the lock is released, so a slow one does not hold
// up written() or a competing write.
bool ReplySlot::write(int status, std::string body, Fields fields)
{
    std::shared_ptr<Platform::Web::Response> response;
    {
        std::lock_guard lock(m_mutex);
        response = std::move(m_response);
        m_response.reset();
    }
    if (!response) return false;
    return response->write(status, std::move(body), std::move(fields));
}

bool ReplySlot::writeJson(int status, std::string json)
{
    return write(status, std::move(json), {{"Content-Type", "application/json"}});
}

bool ReplySlot::writeServerFailure(const std::string& reason)
{
    return writeJson(500, serverFailureBody(reason));
}

// True from the moment a write takes the response, which can be before the send has finished.
bool ReplySlot::written() const
{
    std::lock_guard lock(m_mutex);
    return !m_response;
}

// std::function needs a copyable target and a slot cannot be copied, so the writers capture a
// shared pointer: copying a writer adds an owner, not a second reply.
std::shared_ptr<ReplySlot> makeReplySlot(std::shared_ptr<Platform::Web::Response> response)
{
    return std::make_shared<ReplySlot>(std::move(response));
}

std::function<void(bool)> statusReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success) { slot->write(success ? 200 : 400); };
}

std::function<void(bool, const std::string&)> jsonReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success, const std::string& json) {
        if (!success)
            slot->write(404);
        else if (json.empty())
            slot->write(400);
        else
            slot->writeJson(200, json);
    };
}

std::function<void(bool, const std::string&)> jsonOrEmptyReplyWriter(
    std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success, const std::string& json) {
        if (!success)
            slot->write(404);
        else if (json.empty())
            slot->write(200);
        else
            slot->writeJson(200, json);
    };
}

std::function<void(bool, std::string)> documentReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success, std::string text) {
        if (success)
            slot->writeJson(200, std::move(text));
        else
            slot->write(409, std::move(text));
    };
}

std::function<void(bool, const std::string&)> outcomeReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success, const std::string& text) {
        if (success)
            slot->write(204);
        else
            slot->write(409, text);
    };
}

std::function<void(bool, const std::string&)> resultReplyWriter(std::shared_ptr<Platform::Web::Response> response,
                                                               int successStatus)
{
    // With successStatus 201, success sends 201 and failure 409, both with the JSON. With 204
    // success drops the JSON, but a failure still carries it.
    return [slot = makeReplySlot(std::move(response)), successStatus](bool success, const std::string& json) {
        if (success && successStatus == 204)
            slot->write(204);
        else
            slot->writeJson(success ? successStatus : 409, json);
    };
}

std::function<void(const std::string&)> textReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](const std::string& text) {
        slot->write(200, text, {{"Content-Type", "text/plain"}});
    };
}

std::function<void(bool, const std::string&)> plainTextReplyWriter(std::shared_ptr<Platform::Web::Response> response)
{
    return [slot = makeReplySlot(std::move(response))](bool success, const std::string& text) {
        if (success)
            slot->write(200, text, {{"Content-Type", "text/plain"}});
        else
            slot->write(409, text);
    };
}

}  // namespace Corvelane::Remote
