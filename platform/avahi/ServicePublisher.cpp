// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/avahi/ServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>

namespace Corvelane::Platform {

// Keeps one wanted service registered with the Avahi daemon. publish and withdraw record the wish
// under the poll's lock, and commit turns it into an entry group whenever the client is running.
// The client callback commits again each time the running state is reached, so a wish made earlier
// is carried out then. A name collision, found while adding or later by the group callback, picks
// another name and goes through commit again.
struct ServicePublisher::Impl {
    // May run on Avahi's thread or on the thread that called publish, there with the poll's lock
    // held. It must not call back into the publisher, which would take that lock again.
    std::function<void(const std::string&)> warn;
    void warning(const std::string& text) const
    {
        if (warn) warn(text);
    }

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    // Set by the first connection warning, so that a later client failure stays silent.
    bool warned = false;

    // What to publish; guarded by the threaded poll's lock.
    bool wanted = false;
    // Starts as the name given to publish and is overwritten on a collision, so later commits keep
    // the replacement until publish is called again.
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    std::vector<std::string> txt;
    // The name of the last group commit that was accepted; empty while nothing is published.
    std::string published;

    static void clientCallback(AvahiClient* client, AvahiClientState state, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        // Avahi may call back before avahi_client_new returns, and commit needs the client already
        // then.
        self->client = client;
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->commit();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The records refer to the host name, which is being settled in these states. They are
            // dropped here and added again by commit once the client is running.
            if (self->group) avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_FAILURE:
            if (!self->warned) {
                self->warned = true;
                self->warning(std::string("the service cannot be announced: ") +
                               avahi_strerror(avahi_client_errno(client)));
            }
            break;
        default:
            break;
        }
    }

    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another host has the name: take Avahi's next one ("name #2") and publish again.
            char* alternative = avahi_alternative_service_name(self->name.c_str());
            self->name = alternative;
            avahi_free(alternative);
            avahi_entry_group_reset(group);
            self->commit();
        }
    }

    // Under the poll's lock (or on its thread).
    void commit()
    {
        // Nothing is lost by returning here: the wanted service stays stored, and the running
        // state calls commit again.
        if (!client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING) return;
        // The group is reused, so it is emptied first; otherwise the old service would remain
        // beside the new one, or collide with it.
        if (group) avahi_entry_group_reset(group);
        published.clear();
        if (!wanted) return;
        if (!group) group = avahi_entry_group_new(client, groupCallback, this);
        if (!group) return;
        AvahiStringList* list = nullptr;
        // avahi_string_list_add puts each string in front, hence the reverse walk: for "a=1",
        // "b=2" it adds "b=2" and then "a=1", and the list reads in the caller's order.
        for (auto it = txt.rbegin(); it != txt.rend(); ++it) list = avahi_string_list_add(list, it->c_str());
        const int error = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                               AvahiPublishFlags(0), name.c_str(), type.c_str(),
                                                               nullptr, nullptr, port, list);
        // Adding the service does not take over the list, so it is freed on success and failure
        // alike.
        avahi_string_list_free(list);
        // The name is already taken by a service on this host. Each pass tries the next name, as
        // from "Player" to "Player #2" to "Player #3", until one is accepted or another error ends
        // it.
        if (error == AVAHI_ERR_COLLISION) {
            char* alternative = avahi_alternative_service_name(name.c_str());
            name = alternative;
            avahi_free(alternative);
            commit();
            return;
        }
        if (error < 0) {
            warning(std::string("the service cannot be announced: ") + avahi_strerror(error));
            return;
        }
        // Acceptance comes before the network has been probed for the name. A conflict found later
        // reaches groupCallback, which renames and commits again.
        if (avahi_entry_group_commit(group) >= 0) published = name;
    }
};

ServicePublisher::ServicePublisher(std::function<void(const std::string&)> warn) : m_impl(std::make_unique<Impl>())
{
    // Stored before the client is created, whose callback may already warn.
    m_impl->warn = std::move(warn);
    m_impl->poll = avahi_threaded_poll_new();
    if (!m_impl->poll) return;
    int error = 0;
    // No-fail: without a daemon the client waits for one instead of failing.
    m_impl->client = avahi_client_new(avahi_threaded_poll_get(m_impl->poll), AVAHI_CLIENT_NO_FAIL,
                                      Impl::clientCallback, m_impl.get(), &error);
    if (!m_impl->client) {
        m_impl->warning(std::string("the service cannot be announced: ") + avahi_strerror(error));
        m_impl->warned = true;
    } else if (avahi_client_get_state(m_impl->client) == AVAHI_CLIENT_CONNECTING) {
        m_impl->warning("no Avahi daemon answers; the service is announced once one runs");
        m_impl->warned = true;
    }
    // Until this call no other thread touches the state, so the constructor works without the
    // lock.
    avahi_threaded_poll_start(m_impl->poll);
}

ServicePublisher::~ServicePublisher()
{
    if (!m_impl->poll) return;
    // Once the thread has stopped no callback can run, and the objects can be freed without the
    // lock. The poll goes last because the client still uses it.
    avahi_threaded_poll_stop(m_impl->poll);
    if (m_impl->group) avahi_entry_group_free(m_impl->group);
    if (m_impl->client) avahi_client_free(m_impl->client);
    avahi_threaded_poll_free(m_impl->poll);
}

void ServicePublisher::publish(const std::string& name, const std::string& type, std::uint16_t port,
                               const std::vector<std::string>& txt)
{
    if (!m_impl->poll) return;
    avahi_threaded_poll_lock(m_impl->poll);
    m_impl->wanted = true;
    m_impl->name = name;
    m_impl->type = type;
    m_impl->port = port;
    m_impl->txt = txt;
    // Takes effect at once when the client is running; otherwise the stored values wait for that
    // state.
    m_impl->commit();
    avahi_threaded_poll_unlock(m_impl->poll);
}

void ServicePublisher::withdraw()
{
    if (!m_impl->poll) return;
    avahi_threaded_poll_lock(m_impl->poll);
    // Cleared so that a later running state does not announce the service again. The empty group
    // is kept for the next publish.
    m_impl->wanted = false;
    if (m_impl->group) avahi_entry_group_reset(m_impl->group);
    m_impl->published.clear();
    avahi_threaded_poll_unlock(m_impl->poll);
}

std::string ServicePublisher::publishedName() const
{
    if (!m_impl->poll) return {};
    avahi_threaded_poll_lock(m_impl->poll);
    // Copied under the lock, since Avahi's thread may change the name during a rename.
    std::string name = m_impl->published;
    avahi_threaded_poll_unlock(m_impl->poll);
    return name;
}

namespace {

// Looks at the first byte to be dropped and steps back while it is a UTF-8 continuation byte
// (10xxxxxx). With a limit of 63 and an "é" in bytes 62 and 63, byte 63 is a continuation and byte
// 62 is not, so the text is cut to 62 bytes and the character goes whole.
std::string cutOnCharacter(std::string text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string localHostDisplayName()
{
    std::ifstream info("/etc/machine-info");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("PRETTY_HOSTNAME=", 0) != 0) continue;
        // 16 is the length of "PRETTY_HOSTNAME=".
        std::string value = line.substr(16);
        // Strips one matching pair of quotes, so "Living Room" loses both marks. The size check
        // keeps a lone quote from counting as its own partner; escapes inside are left as they
        // are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty value does not count as a name, and the search goes on. A missing file ends the
        // loop at once, which leads to gethostname.
        if (!value.empty()) return cutOnCharacter(value, 63);
    }
    char host[256] = {};
    // The last byte is held back and stays zero, because a truncated host name may come without a
    // terminator.
    if (gethostname(host, sizeof host - 1) != 0) return "localhost";
    return cutOnCharacter(host, 63);
}

}  // namespace Corvelane::Platform
