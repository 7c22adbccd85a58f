// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/avahi/ServiceBrowser.h"

#include "platform/dispatch/Dispatch.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/thread-watch.h>

#include <avahi-common/malloc.h>

#include <net/if.h>

#include <map>
#include <set>

namespace Corvelane::Platform {

// Runs an Avahi browser on a threaded poll and passes what it learns to the handlers on the main
// queue. The client's state drives it: the running state starts browsing, while connecting or
// failure forgets every known name and reports a failure once. Browser events are counted per
// service name, so found and removed fire on the first and last instance, and new instances are
// resolved when a resolved handler was given. The callbacks run on Avahi's thread, or inside the
// constructor before that thread starts, so their shared state has no lock of its own. Results
// leave through post, which stops delivering once the destructor has reset the handlers.
struct ServiceBrowser::Impl {
    std::string type;
    // Read on the main queue only; the posted calls hold it weakly so that a destroyed
    // browser's late events fall on the floor.
    std::shared_ptr<Handlers> handlers;

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // Instances (interface × protocol) of each name seen; Avahi's thread only.
    std::map<std::string, int> instances;
    // Set when the daemon has sent its first full listing and cleared by forgetAll. Until then
    // found is told that more names are coming.
    bool listedOnce = false;
    // Keeps repeated state changes from reporting the same failure again; a browser that starts
    // successfully clears it.
    bool failureReported = false;
    bool wantsResolution = false;
    // Resolutions in progress; Avahi's thread only.
    std::set<AvahiServiceResolver*> resolvers;

    void post(std::function<void(Handlers&)> call) const
    {
        // The pointer is copied on the calling thread and locked only when the call runs. The lock
        // also keeps the handlers alive through a call that itself destroys the browser.
        std::weak_ptr<Handlers> weak = handlers;
        Dispatch::runOnMain([weak, call = std::move(call)] {
            if (auto h = weak.lock()) call(*h);
        });
    }

    void reportFailure()
    {
        if (failureReported) return;
        failureReported = true;
        post([](Handlers& h) {
            if (h.failed) h.failed();
        });
    }

    // Every name known goes when the daemon does: nothing vouches for it any more.
    void forgetAll()
    {
        // The names are posted as copies, because the map is emptied before the main queue needs
        // them.
        for (const auto& [name, count] : instances)
            post([name = name](Handlers& h) {
                if (h.removed) h.removed(name);
            });
        instances.clear();
        // A later browser begins a new listing, so its first names must again be marked as having
        // more to come.
        listedOnce = false;
        freeResolvers();
        if (browser) {
            avahi_service_browser_free(browser);
            browser = nullptr;
        }
    }

    void freeResolvers()
    {
        for (auto* resolver : resolvers) avahi_service_resolver_free(resolver);
        resolvers.clear();
    }

    // Called for every new instance, not once per name, so a service seen over IPv4 and IPv6 gives
    // two answers. A resolver that cannot be created is reported as unresolved at once, since no
    // callback will follow for it.
    void resolve(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type, const char* domain)
    {
        if (!wantsResolution || !browser) return;
        if (auto* resolver = avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
                                                        AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), resolverCallback, this))
            resolvers.insert(resolver);
        else
            post([service = std::string(name ? name : "")](Handlers& h) {
                if (h.unresolved) h.unresolved(service);
            });
    }

    // Each resolver serves for one answer: it leaves the set first, so that freeResolvers cannot
    // free it a second time, and is freed at the end. The name and TXT list come from Avahi, so
    // what the handlers need is copied before that.
    static void resolverCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                                 AvahiResolverEvent event, const char* name, const char*, const char*,
                                 const char* hostName, const AvahiAddress* address, uint16_t port,
                                 AvahiStringList* txt, AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        self->resolvers.erase(resolver);
        const std::string service = name ? name : "";
        if (event == AVAHI_RESOLVER_FOUND && address) {
            ResolvedService found;
            found.name = service;
            found.hostName = hostName ? hostName : "";
            found.port = port;
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            found.address = text;
            // A link-local IPv6 address means nothing without its interface.
            if (address->proto == AVAHI_PROTO_INET6 && found.address.rfind("fe80:", 0) == 0) {
                // An address fe80::1 seen on eth0 becomes "fe80::1%eth0". If the interface has
                // vanished and has no name any more, the address is passed on without the suffix.
                char interfaceName[IF_NAMESIZE];
                if (if_indextoname(static_cast<unsigned>(interface), interfaceName))
                    found.address += std::string("%") + interfaceName;
            }
            for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
                char* key = nullptr;
                char* value = nullptr;
                size_t size = 0;
                // An entry that cannot be split is skipped and the rest are kept. On success key
                // and value are Avahi's allocations, which is why avahi_free releases them below.
                if (avahi_string_list_get_pair(entry, &key, &value, &size) != 0) continue;
                // The value is built from its size, as TXT data may contain zero bytes. It is null
                // for an entry without "=", which gives an empty string.
                found.txt.emplace_back(key ? key : "", value ? std::string(value, size) : std::string());
                avahi_free(key);
                avahi_free(value);
            }
            self->post([found = std::move(found)](Handlers& h) {
                if (h.resolved) h.resolved(found);
            });
        } else {
            self->post([service](Handlers& h) {
                if (h.unresolved) h.unresolved(service);
            });
        }
        avahi_service_resolver_free(resolver);
    }

    // Uses the client passed to the callback, because Avahi may call back before avahi_client_new
    // has returned and the member is set.
    void startBrowsing(AvahiClient* c)
    {
        // The client can return to running after a host name change with its browser still alive.
        // A second browser would count every instance twice, and names would not reach zero when
        // they go.
        if (browser) return;
        browser = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), "local",
                                            AvahiLookupFlags(0), browserCallback, this);
        if (!browser)
            reportFailure();
        else
            failureReported = false;
    }

    static void clientCallback(AvahiClient* c, AvahiClientState state, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->startBrowsing(c);
            break;
        case AVAHI_CLIENT_CONNECTING:
        case AVAHI_CLIENT_FAILURE:
            self->forgetAll();
            self->reportFailure();
            break;
        // Registering and collision concern the daemon's own host name, so browsing goes on
        // undisturbed.
        default:
            break;
        }
    }

    static void browserCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                                AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        const std::string service = name ? name : "";
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->resolve(interface, protocol, name, type, domain);
            // With a name on eth0 over IPv4 and IPv6, the count goes to 1 and posts found, then to
            // 2 and posts nothing. Two removals bring it to 1 silently, then to 0, which posts
            // removed.
            if (++self->instances[service] == 1)
                self->post([service, more = !self->listedOnce](Handlers& h) {
                    if (h.found) h.found(service, more);
                });
            break;
        case AVAHI_BROWSER_REMOVE: {
            auto it = self->instances.find(service);
            // A removal for a name not in the map is ignored, so removed is posted only for names
            // that were counted.
            if (it == self->instances.end()) break;
            if (--it->second <= 0) {
                self->instances.erase(it);
                self->post([service](Handlers& h) {
                    if (h.removed) h.removed(service);
                });
            }
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            self->listedOnce = true;
            self->post([](Handlers& h) {
                if (h.listed) h.listed();
            });
            break;
        case AVAHI_BROWSER_FAILURE:
            self->forgetAll();
            self->reportFailure();
            break;
        default:
            break;
        }
    }
};

ServiceBrowser::ServiceBrowser(const std::string& type, Handlers handlers) : m_impl(std::make_unique<Impl>())
{
    m_impl->type = type;
    // Read before the handlers are moved from on the next line. The handlers must be in place
    // before the client exists, since its first callback may already post.
    m_impl->wantsResolution = static_cast<bool>(handlers.resolved);
    m_impl->handlers = std::make_shared<Handlers>(std::move(handlers));
    m_impl->poll = avahi_threaded_poll_new();
    if (!m_impl->poll) {
        m_impl->reportFailure();
        return;
    }
    int error = 0;
    // No-fail: without a daemon the client waits for one, and browsing starts when it comes.
    avahi_threaded_poll_lock(m_impl->poll);
    m_impl->client = avahi_client_new(avahi_threaded_poll_get(m_impl->poll), AVAHI_CLIENT_NO_FAIL,
                                      Impl::clientCallback, m_impl.get(), &error);
    // Creation can fail even with the no-fail flag, which covers only a daemon that is not
    // running.
    if (!m_impl->client)
        m_impl->reportFailure();
    avahi_threaded_poll_unlock(m_impl->poll);
    // Started last, so everything the constructor wrote is visible to the callbacks on the new
    // thread.
    avahi_threaded_poll_start(m_impl->poll);
}

ServiceBrowser::~ServiceBrowser()
{
    // The thread stops first: it reads the handlers' pointer when it posts an event.
    if (m_impl->poll) avahi_threaded_poll_stop(m_impl->poll);
    // Calls already queued find the weak pointer expired and do nothing. As this runs on the main
    // thread, none of them can be under way elsewhere.
    m_impl->handlers.reset();
    if (!m_impl->poll) return;
    // With the thread stopped no lock is needed. Resolvers and browser belong to the client, and
    // the client uses the poll, so they are freed in that order.
    m_impl->freeResolvers();
    if (m_impl->browser) avahi_service_browser_free(m_impl->browser);
    if (m_impl->client) avahi_client_free(m_impl->client);
    avahi_threaded_poll_free(m_impl->poll);
}

}  // namespace Corvelane::Platform
