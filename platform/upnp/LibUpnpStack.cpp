// SPDX-License-Identifier: GPL-3.0-or-later
// The one file that includes libupnp's headers: they leak macros (offsetof among them).
#include "platform/upnp/UpnpStack.h"
#include "platform/upnp/SoapExchange.h"
#include "platform/upnp/UpnpListenerGate.h"
#include "platform/upnp/UpnpServedFileServer.h"

#include <upnp.h>
#include <upnptools.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

namespace {

// How long a quit waits for the library to end its subscriptions and stop: it tells each
// renderer it subscribed to, one after the other, waiting 30 s for every one that took the
// connection and does not answer.
constexpr std::chrono::milliseconds kLibUpnpTeardownBound{700};

// The library's unregistration (and then its finish) on a thread of its own, so that a quit
// waits for it only a bounded time; the rest ends with the process.
struct LibUpnpTeardown {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int code = 0;

    bool waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return ended.wait_until(lock, deadline, [this] { return done; });
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
};

// A device's document (its description, a service's) larger than this is none: the largest
// renderers' descriptions are some tens of kilobytes.
constexpr std::size_t kUpnpMaxDocumentBytes = 1u << 20;
// How long one document may take, from the connection to its last byte.
constexpr std::chrono::milliseconds kUpnpDocumentDeadline{10000};

// The library calls back through plain functions with no per-request cookie, so the one
// stack's listener and files live here, behind a lock: a callback that runs while they are
// replaced sees either the old or the new one, never a half-written pointer.
struct LibUpnpCallbackTargets {
    std::mutex mutex;
    std::weak_ptr<UpnpClientListener> listener;
    std::weak_ptr<UpnpWebFiles> files;
};

LibUpnpCallbackTargets& libUpnpTargets()
{
    static LibUpnpCallbackTargets targets;
    return targets;
}

std::shared_ptr<UpnpClientListener> libUpnpListener()
{
    auto& t = libUpnpTargets();
    std::lock_guard lock(t.mutex);
    return t.listener.lock();
}

std::shared_ptr<UpnpWebFiles> libUpnpFiles()
{
    auto& t = libUpnpTargets();
    std::lock_guard lock(t.mutex);
    return t.files.lock();
}

const std::string kUpnpDefaultContentType = "application/octet-stream";

std::string libUpnpText(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string libUpnpSenderHost(const struct sockaddr_storage* address)
{
    if (!address)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address->ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            return text;
    } else if (address->ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
            return text;
    }
    return {};
}

int libUpnpClientCallback(Upnp_EventType type, const void* event, void* /*cookie*/)
{
    const auto listener = libUpnpListener();
    if (!listener || !event)
        return -1;
    switch (type) {
    case UPNP_DISCOVERY_ADVERTISEMENT_ALIVE:
    case UPNP_DISCOVERY_SEARCH_RESULT:
    case UPNP_DISCOVERY_ADVERTISEMENT_BYEBYE: {
        const auto* d = static_cast<const UpnpDiscovery*>(event);
        UpnpDiscoveryInfo info;
        info.kind = type == UPNP_DISCOVERY_ADVERTISEMENT_BYEBYE ? UpnpDiscoveryKind::byeBye
                    : type == UPNP_DISCOVERY_ADVERTISEMENT_ALIVE ? UpnpDiscoveryKind::alive
                                                                 : UpnpDiscoveryKind::searchResult;
        info.errorCode = UpnpDiscovery_get_ErrCode(d);
        info.deviceId = libUpnpText(UpnpDiscovery_get_DeviceID_cstr(d));
        info.deviceType = libUpnpText(UpnpDiscovery_get_DeviceType_cstr(d));
        info.serviceType = libUpnpText(UpnpDiscovery_get_ServiceType_cstr(d));
        info.location = libUpnpText(UpnpDiscovery_get_Location_cstr(d));
        info.senderHost = libUpnpSenderHost(UpnpDiscovery_get_DestAddr(d));
        listener->onDiscovery(info);
        return 0;
    }
    case UPNP_EVENT_RECEIVED: {
        const auto* e = static_cast<const UpnpEvent*>(event);
        const IxmlDocument changed = IxmlDocument::borrow(UpnpEvent_get_ChangedVariables(e));
        listener->onEvent(libUpnpText(UpnpEvent_get_SID_cstr(e)), UpnpEvent_get_EventKey(e), changed);
        return 0;
    }
    case UPNP_EVENT_AUTORENEWAL_FAILED:
    case UPNP_EVENT_SUBSCRIPTION_EXPIRED: {
        const auto* s = static_cast<const UpnpEventSubscribe*>(event);
        listener->onSubscriptionLost(libUpnpText(UpnpEventSubscribe_get_SID_cstr(s)),
                                     libUpnpText(UpnpEventSubscribe_get_PublisherUrl_cstr(s)));
        return 0;
    }
    default:
        return 0;
    }
}

std::uint64_t libUpnpHandleOf(UpnpWebFileHandle handle)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

// Any failure here makes the library answer 404. On success it reads every field below
// without checking, the content type as a C string: each is set, never left empty.
int libUpnpFillFileInfo(UpnpWebFiles& files, const char* filename, ::UpnpFileInfo* info)
{
    const auto answer = files.fileInfo(filename);
    if (!answer)
        return -1;
    UpnpFileInfo_set_FileLength(info, static_cast<off_t>(answer->length));
    UpnpFileInfo_set_LastModified(info, time(nullptr));
    UpnpFileInfo_set_IsDirectory(info, 0);
    UpnpFileInfo_set_IsReadable(info, 1);
    const std::string& type = answer->contentType.empty() ? kUpnpDefaultContentType : answer->contentType;
    // The library frees the DOMString it holds and takes its own copy of ours.
    DOMString copy = ixmlCloneDOMString(type.c_str());
    if (!copy)
        return -1;
    const int set = UpnpFileInfo_set_ContentType(info, copy);
    ixmlFreeDOMString(copy);
    return set ? 0 : -1;
}

int libUpnpGetInfo(const char* filename, ::UpnpFileInfo* info, const void* /*cookie*/)
{
    const auto files = libUpnpFiles();
    if (!files || !filename || !info)
        return -1;
    return libUpnpFillFileInfo(*files, filename, info);
}

UpnpWebFileHandle libUpnpOpen(const char* filename, enum UpnpOpenFileMode mode, const void* /*cookie*/)
{
    const auto files = libUpnpFiles();
    if (!files || !filename || mode != UPNP_READ)
        return nullptr;
    return reinterpret_cast<UpnpWebFileHandle>(static_cast<std::uintptr_t>(files->openFile(filename)));
}

int libUpnpRead(UpnpWebFileHandle handle, char* buffer, size_t size, const void* /*cookie*/)
{
    const auto files = libUpnpFiles();
    if (!files || !buffer)
        return -1;
    return files->readFile(libUpnpHandleOf(handle), reinterpret_cast<std::uint8_t*>(buffer), size);
}

int libUpnpWrite(UpnpWebFileHandle, char*, size_t, const void*)
{
    return -1;
}

int libUpnpSeek(UpnpWebFileHandle handle, off_t offset, int origin, const void* /*cookie*/)
{
    const auto files = libUpnpFiles();
    if (!files)
        return -1;
    return files->seekFile(libUpnpHandleOf(handle), static_cast<std::int64_t>(offset), origin);
}

int libUpnpClose(UpnpWebFileHandle handle, const void* /*cookie*/)
{
    if (const auto files = libUpnpFiles())
        files->closeFile(libUpnpHandleOf(handle));
    return 0;
}

// The library takes any port below this one, 0 among them, as this one.
constexpr int kLibUpnpFirstPort = 49152;
constexpr int kLibUpnpLastPort = 65535;

// Whether a TCP socket of `family` binds `port` on every address; nullopt when the family
// is not there. A dual-stack IPv6 socket answers for both families.
std::optional<bool> libUpnpPortFreeIn(int family, std::uint16_t port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    int bound = -1;
    if (family == AF_INET6) {
        const int dual = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &dual, sizeof dual);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    } else {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }
    const int error = bound == 0 ? 0 : errno;
    ::close(fd);
    if (bound == 0)
        return true;
    if (error == EADDRINUSE)
        return false;
    return std::nullopt;
}

// The first port from `from` up to the library's last that no socket holds now, on every
// address of both families where IPv6 is on; 0 when none is or the system makes no socket.
// Not the system's own pick of a free port: for about half its usual range that lies below
// the library's first, which the library turns back into its first, the one held.
std::uint16_t libUpnpFreePort(int from)
{
    for (int port = std::max(from, kLibUpnpFirstPort); port <= kLibUpnpLastPort; ++port) {
        const auto candidate = static_cast<std::uint16_t>(port);
        auto free = libUpnpPortFreeIn(AF_INET6, candidate);
        if (!free)
            free = libUpnpPortFreeIn(AF_INET, candidate);
        if (!free)
            return 0;
        if (*free)
            return candidate;
    }
    return 0;
}

// The gate in front of the library's listeners while it runs (the library is process-wide).
struct LibUpnpGateHolder {
    std::mutex mutex;
    std::unique_ptr<UpnpListenerGate> gate;
};

LibUpnpGateHolder& libUpnpGate()
{
    static LibUpnpGateHolder holder;
    return holder;
}

// Puts the gate in front of the listeners the library just made; false when it cannot, and
// the library must then not run: its own reads take any message whole.
bool libUpnpGateTheListeners(const std::vector<int>& before)
{
    std::vector<std::uint16_t> ports;
    for (const unsigned short port : {UpnpGetServerPort(), UpnpGetServerPort6()})
        if (port != 0)
            ports.push_back(port);
    // Its listeners: those it made now, on its ports (one per family and address).
    std::vector<int> made;
    for (const int fd : listeningTcpSockets(ports))
        if (std::find(before.begin(), before.end(), fd) == before.end())
            made.push_back(fd);
    auto& holder = libUpnpGate();
    std::lock_guard lock(holder.mutex);
    holder.gate.reset();
    try {
        holder.gate = std::make_unique<UpnpListenerGate>(made);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Closes the gate's listeners and connections, and ends the requests it was passing on, at once.
void libUpnpCloseGate()
{
    std::unique_ptr<UpnpListenerGate> gate;
    {
        auto& holder = libUpnpGate();
        std::lock_guard lock(holder.mutex);
        gate = std::move(holder.gate);
    }
    if (gate)
        gate->stop();
}

// Ends the library, the gate in front of it first.
int libUpnpFinish()
{
    libUpnpCloseGate();
    return UpnpFinish();
}

int libUpnpStartOn(const std::string& interfaceName)
{
    const char* name = interfaceName.empty() ? nullptr : interfaceName.c_str();
    // Asked for port 0, the library binds its one fixed port (49152), which another copy of
    // the program on this machine (another user's) may hold: then the next port found free,
    // again past it if another process took it in between. SSDP's port is shared by all copies.
    int code = UpnpInit2(name, 0);
    int from = kLibUpnpFirstPort + 1;
    for (int attempt = 0; code == UPNP_E_SOCKET_BIND && attempt < 8; ++attempt) {
        const std::uint16_t port = libUpnpFreePort(from);
        if (port == 0)
            break;
        code = UpnpInit2(name, port);
        from = port + 1;
    }
    return code;
}

int libUpnpInit(const std::string& interfaceName)
{
    const std::vector<int> before = listeningTcpSockets({});
    const int code = libUpnpStartOn(interfaceName);
    if (code != UPNP_E_SUCCESS)
        return code;
    if (!libUpnpGateTheListeners(before)) {
        libUpnpFinish();
        return UPNP_E_SOCKET_ERROR;
    }
    return UPNP_E_SUCCESS;
}

// The start made ahead by startLibUpnpAhead until a stack's init or finishLibUpnpAhead takes it.
struct AheadStart {
    std::string interfaceName;
    std::future<int> code;
};

struct AheadStarts {
    std::mutex mutex;
    std::optional<AheadStart> pending;
    // The start's thread has not ended yet; what waits for it.
    bool running = false;
    std::vector<std::function<void()>> waiting;
};

AheadStarts& aheadStarts()
{
    static AheadStarts starts;
    return starts;
}

std::optional<AheadStart> takeAheadStart()
{
    auto& starts = aheadStarts();
    std::lock_guard lock(starts.mutex);
    return std::exchange(starts.pending, std::nullopt);
}

class LibUpnpStack final : public UpnpStack {
public:
    LibUpnpStack() : m_abort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~LibUpnpStack() override
    {
        if (m_abort >= 0)
            ::close(m_abort);
    }

    int init(const std::string& interfaceName) override
    {
        // A teardown still under way ends before the library starts again.
        if (const auto previous = std::exchange(m_teardown, nullptr))
            previous->wait();
        if (m_abort >= 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(m_abort, &count, sizeof count);
        }
        if (auto ahead = takeAheadStart()) {
            const int code = ahead->code.get();
            if (ahead->interfaceName == interfaceName)
                return code;
            if (code == UPNP_E_SUCCESS)
                libUpnpFinish();
        }
        return libUpnpInit(interfaceName);
    }

    std::string errorMessage(int code) const override { return libUpnpText(UpnpGetErrorMessage(code)); }

    void setMaxContentLength(std::size_t bytes) override { UpnpSetMaxContentLength(bytes); }

    // The 1.8 library's request pool is fixed when it is built, with no call to change it;
    // eleven requests run at once there (measured: a twelfth waits for one of them to end).
    // The served files' request threads (the library's own answer only events now).
    int concurrentRequests() const override { return UpnpServedFileConfig{}.requestThreads; }

    int registerClient(std::weak_ptr<UpnpClientListener> listener) override
    {
        {
            auto& t = libUpnpTargets();
            std::lock_guard lock(t.mutex);
            t.listener = std::move(listener);
        }
        return UpnpRegisterClient(libUpnpClientCallback, nullptr, &m_handle);
    }

    int searchAsync(int maxWaitSeconds, const std::string& target) override
    {
        return UpnpSearchAsync(m_handle, maxWaitSeconds, target.c_str(), nullptr);
    }

    // Our own sender: the library's waits a fixed 30 s for an answer and drops a fault's
    // description.
    UpnpActionReply sendAction(const std::string& controlUrl, const std::string& serviceType, const std::string& action,
                               const std::vector<std::pair<std::string, std::string>>& arguments,
                               std::chrono::milliseconds deadline) override
    {
        return sendSoapAction(controlUrl, serviceType, action, arguments, deadline, m_abort, kUpnpActionDeadline);
    }

    UpnpSubscription subscribe(const std::string& eventUrl, int timeoutSeconds) override
    {
        UpnpSubscription out;
        Upnp_SID sid = {};
        int timeout = timeoutSeconds;
        out.code = UpnpSubscribe(m_handle, eventUrl.c_str(), &timeout, sid);
        sid[sizeof(Upnp_SID) - 1] = '\0';
        out.sid = sid;
        out.timeoutSeconds = timeout;
        return out;
    }

    int unsubscribe(const std::string& sid) override
    {
        Upnp_SID copy = {};
        std::strncpy(copy, sid.c_str(), sizeof(Upnp_SID) - 1);
        return UpnpUnSubscribe(m_handle, copy);
    }

    // Our own reader: the library's reads a description of any size whole, waiting 30 s for
    // each of its reads, and nothing ends it early.
    std::pair<int, IxmlDocument> downloadXml(const std::string& url) override
    {
        DeviceDocument fetched = fetchDeviceDocument(url, kUpnpDocumentDeadline, m_abort, kUpnpMaxDocumentBytes);
        if (fetched.code != 0)
            return {fetched.code, IxmlDocument()};
        int code = 0;
        IxmlDocument document = IxmlDocument::parseWellFormed(fetched.body, &code);
        if (!document.valid())
            return {code != 0 ? code : kUpnpBadResponse, IxmlDocument()};
        return {0, std::move(document)};
    }

    std::optional<std::string> resolveUrl(const std::string& base, const std::string& relative) const override
    {
        char* out = nullptr;
        if (UpnpResolveURL2(base.c_str(), relative.c_str(), &out) != UPNP_E_SUCCESS || !out) {
            std::free(out);
            return std::nullopt;
        }
        std::string resolved(out);
        std::free(out);
        return resolved;
    }

    std::string serverIpv4() const override { return libUpnpText(UpnpGetServerIpAddress()); }
    std::uint16_t serverPort() const override { return UpnpGetServerPort(); }
    std::string serverIpv6() const override { return libUpnpText(UpnpGetServerIp6Address()); }
    std::uint16_t serverPort6() const override { return UpnpGetServerPort6(); }
    std::uint16_t servedFilePort() const override { return m_served ? m_served->port() : 0; }

    int enableWebServer(bool enable) override
    {
        if (enable) {
            UpnpVirtualDir_set_GetInfoCallback(libUpnpGetInfo);
            UpnpVirtualDir_set_OpenCallback(libUpnpOpen);
            UpnpVirtualDir_set_ReadCallback(libUpnpRead);
            UpnpVirtualDir_set_WriteCallback(libUpnpWrite);
            UpnpVirtualDir_set_SeekCallback(libUpnpSeek);
            UpnpVirtualDir_set_CloseCallback(libUpnpClose);
        }
        return UpnpEnableWebserver(enable ? 1 : 0);
    }

    // The library's web server gives each connection a thread and bounds only each read, so
    // a few peers trickling request heads would hold every thread: the files are served by
    // our own server instead, on a port of its own, every interface.
    int addVirtualDirectory(const std::string& directory, std::weak_ptr<UpnpWebFiles> files) override
    {
        try {
            auto served = std::make_unique<UpnpServedFileServer>(directory, std::move(files));
            served->start();
            m_served = std::move(served);
        } catch (const std::exception&) {
            return UPNP_E_SOCKET_BIND;
        }
        return UPNP_E_SUCCESS;
    }

    void removeVirtualDirectories() override
    {
        if (m_served)
            m_served->stop();
        m_served.reset();
    }

    int unregisterClient() override
    {
        {
            auto& t = libUpnpTargets();
            std::lock_guard lock(t.mutex);
            t.listener.reset();
        }
        // Whatever still waits for a renderer gives up: the program is leaving it.
        m_abortActions();
        const auto deadline = std::chrono::steady_clock::now() + kLibUpnpTeardownBound;
        auto teardown = std::make_shared<LibUpnpTeardown>();
        m_teardown = teardown;
        m_teardownDeadline = deadline;
        // Not the dispatcher's pool: this may outlive every other task, up to the process's end.
        std::thread([teardown, handle = m_handle] {
            const int code = UpnpUnRegisterClient(handle);
            std::lock_guard lock(teardown->mutex);
            teardown->code = code;
            teardown->done = true;
            teardown->ended.notify_all();
        }).detach();
        if (!teardown->waitUntil(deadline))
            return UPNP_E_SUCCESS;
        std::lock_guard lock(teardown->mutex);
        return teardown->code;
    }

    int finish() override
    {
        m_abortActions();
        // No peer is heard from any more, however long the library takes to end.
        libUpnpCloseGate();
        const auto teardown = m_teardown;
        if (teardown && !teardown->waitUntil(m_teardownDeadline)) {
            // A renderer that does not answer holds the unregistration: the library is
            // finished after it, or not at all when the process ends first.
            std::thread([teardown] {
                teardown->wait();
                libUpnpFinish();
            }).detach();
            return UPNP_E_SUCCESS;
        }
        m_teardown.reset();
        return libUpnpFinish();
    }

private:
    void m_abortActions()
    {
        if (m_abort >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto n = ::write(m_abort, &one, sizeof one);
        }
    }

    UpnpClient_Handle m_handle = -1;
    std::unique_ptr<UpnpServedFileServer> m_served;
    // Readable once the actions in flight are to give up (the stack is leaving).
    int m_abort = -1;
    std::shared_ptr<LibUpnpTeardown> m_teardown;
    std::chrono::steady_clock::time_point m_teardownDeadline;
};

}  // namespace

std::shared_ptr<UpnpStack> makeLibUpnpStack()
{
    return std::make_shared<LibUpnpStack>();
}

void startLibUpnpAhead(const std::string& interfaceName)
{
    auto& starts = aheadStarts();
    std::lock_guard lock(starts.mutex);
    if (starts.pending || starts.running)
        return;
    starts.running = true;
    starts.pending = AheadStart{interfaceName, std::async(std::launch::async, [interfaceName] {
                                    const int code = libUpnpInit(interfaceName);
                                    auto& own = aheadStarts();
                                    std::vector<std::function<void()>> waiting;
                                    {
                                        std::lock_guard ended(own.mutex);
                                        own.running = false;
                                        waiting.swap(own.waiting);
                                    }
                                    for (auto& ready : waiting) ready();
                                    return code;
                                })};
}

void whenLibUpnpAheadReady(std::function<void()> ready)
{
    {
        auto& starts = aheadStarts();
        std::lock_guard lock(starts.mutex);
        if (starts.running) {
            starts.waiting.push_back(std::move(ready));
            return;
        }
    }
    ready();
}

void finishLibUpnpAhead()
{
    if (auto ahead = takeAheadStart(); ahead && ahead->code.get() == UPNP_E_SUCCESS)
        libUpnpFinish();
}

UpnpServedRequest serveThroughLibUpnpCallbacks(const std::shared_ptr<UpnpWebFiles>& files, const std::string& path,
                                               std::size_t readSize, int maxReads)
{
    // The library's callbacks take C strings: a path with a NUL would reach them cut short.
    if (path.find('\0') != std::string::npos) return {};
    auto& t = libUpnpTargets();
    std::weak_ptr<UpnpWebFiles> before;
    {
        std::lock_guard lock(t.mutex);
        before = std::exchange(t.files, files);
    }
    UpnpServedRequest out;
    ::UpnpFileInfo* info = UpnpFileInfo_new();
    if (info && libUpnpGetInfo(path.c_str(), info, nullptr) == 0) {
        out.served = true;
        out.length = static_cast<std::int64_t>(UpnpFileInfo_get_FileLength(info));
        const char* type = UpnpFileInfo_get_ContentType(info);
        out.contentType = type ? type : "";
        if (UpnpWebFileHandle handle = libUpnpOpen(path.c_str(), UPNP_READ, nullptr)) {
            std::vector<char> buffer(std::max<std::size_t>(readSize, 1));
            for (int i = 0; i < maxReads; ++i) {
                const int n = libUpnpRead(handle, buffer.data(), buffer.size(), nullptr);
                if (n <= 0)
                    break;
                out.bytes += static_cast<std::size_t>(n);
            }
            libUpnpSeek(handle, 0, SEEK_SET, nullptr);
            libUpnpClose(handle, nullptr);
        }
    }
    if (info)
        UpnpFileInfo_delete(info);
    std::lock_guard lock(t.mutex);
    t.files = before;
    return out;
}

}  // namespace Corvelane::Platform
