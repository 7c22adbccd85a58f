// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UPnP library as the renderer output uses it: one control point with its SSDP search,
// SOAP actions, GENA subscriptions and description downloads, and the embedded web server
// with one virtual directory answered by six file operations. One implementation runs
// libupnp; tests use a scripted one. The library is process-wide: one stack at a time.
//
// Threads: every call may block (actions wait for the peer at most the deadline given,
// downloads at most 10 s, subscriptions the library's fixed 30 s; unregisterClient ends the
// actions and downloads in flight at once). Listener and web-file calls
// arrive on the library's own threads, several at once.

#include "platform/upnp/IxmlDocument.h"
#include "platform/upnp/NetworkInterfaces.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

// The library's codes that callers tell apart.
inline constexpr int kUpnpSuccess = 0;
inline constexpr int kUpnpInvalidParam = -101;
inline constexpr int kUpnpBadResponse = -113;
inline constexpr int kUpnpBadRequest = -114;
inline constexpr int kUpnpInvalidAction = -115;
inline constexpr int kUpnpInvalidInterface = -121;
inline constexpr int kUpnpSocketBind = -203;
inline constexpr int kUpnpSocketConnect = -204;
inline constexpr int kUpnpTimedOut = -207;
inline constexpr int kUpnpInvalidArgument = -501;
inline constexpr int kUpnpOutOfBounds = -506;

enum class UpnpDiscoveryKind { alive, searchResult, byeBye };

struct UpnpDiscoveryInfo {
    UpnpDiscoveryKind kind = UpnpDiscoveryKind::searchResult;
    int errorCode = 0;
    std::string deviceId;
    std::string deviceType;
    std::string serviceType;
    std::string location;
    // The numeric host the SSDP message came from ("127.0.0.2", "fe80::1"); empty when unknown.
    std::string senderHost;
};

class UpnpClientListener {
public:
    virtual ~UpnpClientListener() = default;
    virtual void onDiscovery(const UpnpDiscoveryInfo& info) = 0;
    // A GENA event with its sequence number (SEQ: 0 for a subscription's first, then counting
    // up); the document (the property set) lives only during the call.
    virtual void onEvent(const std::string& sid, std::int64_t eventKey, const IxmlDocument& changedVariables) = 0;
    // A subscription lapsed or could not be renewed.
    virtual void onSubscriptionLost(const std::string& sid, const std::string& publisherUrl) = 0;
};

struct UpnpServedFileInfo {
    // -1: not given (no Content-Length; the library closes the connection at the end).
    std::int64_t length = -1;
    std::string contentType;
};

// The virtual directory's files. Handles are this side's own numbers, 0 for none; each open
// has its own handle, so two connections to one name never share a read position.
class UpnpWebFiles {
public:
    virtual ~UpnpWebFiles() = default;
    // `path` is the requested path ("/corvelane/audio_f_3.wav"). Empty optional: refused.
    virtual std::optional<UpnpServedFileInfo> fileInfo(const std::string& path) = 0;
    virtual std::uint64_t openFile(const std::string& path) = 0;
    // Bytes written into `buffer`, 0 at the end, -1 on failure.
    virtual int readFile(std::uint64_t handle, std::uint8_t* buffer, std::size_t size) = 0;
    // whence 0 from the start, 1 from the current position, 2 from the end. 0 or -1.
    virtual int seekFile(std::uint64_t handle, std::int64_t offset, int whence) = 0;
    virtual void closeFile(std::uint64_t handle) = 0;
};

struct UpnpActionReply {
    int code = 0;
    IxmlDocument response;
    // A fault's description as the renderer gave it ("Illegal MIME-type"); empty otherwise.
    std::string faultText;
};

// How long an action may wait for its answer: a renderer that took the request and says
// nothing for this long has stopped answering (a healthy one answers within a fraction).
inline constexpr std::chrono::milliseconds kUpnpActionDeadline{3000};
// How long an action that starts or changes playback may wait for its answer: TVs and
// receivers waking from standby take the connection at once and answer their first track's
// address many seconds later. The connection itself still gets kUpnpActionDeadline.
inline constexpr std::chrono::milliseconds kUpnpPlaybackActionDeadline{15000};

struct UpnpSubscription {
    int code = 0;
    std::string sid;
    int timeoutSeconds = 0;
};

class UpnpStack {
public:
    virtual ~UpnpStack() = default;

    // The interfaces the library may start on (the system's; a scripted stack its own).
    virtual std::vector<NetworkInterfaceInfo> interfaces() const { return listNetworkInterfaces(); }
    // Starts the library on an interface by name, or the library's default when empty,
    // on any free port. The library code (0 success).
    virtual int init(const std::string& interfaceName) = 0;
    virtual std::string errorMessage(int code) const = 0;
    virtual void setMaxContentLength(std::size_t bytes) = 0;
    // How many web-server requests run at once (the rest queue); 0 when not known.
    virtual int concurrentRequests() const { return 0; }
    // Registers the control point; its events go to `listener` until unregisterClient.
    virtual int registerClient(std::weak_ptr<UpnpClientListener> listener) = 0;
    virtual int searchAsync(int maxWaitSeconds, const std::string& target) = 0;
    // Sends one action: arguments in the given order, values escaped by the library. The
    // answer is waited for until `deadline` (the connection at most kUpnpActionDeadline).
    virtual UpnpActionReply sendAction(const std::string& controlUrl, const std::string& serviceType,
                                       const std::string& action,
                                       const std::vector<std::pair<std::string, std::string>>& arguments,
                                       std::chrono::milliseconds deadline) = 0;
    virtual UpnpSubscription subscribe(const std::string& eventUrl, int timeoutSeconds) = 0;
    virtual int unsubscribe(const std::string& sid) = 0;
    // Reads and parses a device's document; one past its size or time bound is refused.
    virtual std::pair<int, IxmlDocument> downloadXml(const std::string& url) = 0;
    // Resolves a relative address against a base; empty optional when it cannot.
    virtual std::optional<std::string> resolveUrl(const std::string& base, const std::string& relative) const = 0;
    // The web server's address: IPv4 text ("0.0.0.0" when none), IPv6 text ("" when none).
    virtual std::string serverIpv4() const = 0;
    virtual std::uint16_t serverPort() const = 0;
    virtual std::string serverIpv6() const = 0;
    virtual std::uint16_t serverPort6() const = 0;
    // The port the virtual directory's files are served on once added; 0: the web server's.
    virtual std::uint16_t servedFilePort() const { return 0; }
    // Serves `directory` ("/corvelane") through `files` until removeVirtualDirectories.
    virtual int enableWebServer(bool enable) = 0;
    virtual int addVirtualDirectory(const std::string& directory, std::weak_ptr<UpnpWebFiles> files) = 0;
    virtual void removeVirtualDirectories() = 0;
    virtual int unregisterClient() = 0;
    virtual int finish() = 0;
};

// The libupnp stack. Its searches follow the routing table whatever interface it started
// on, so tests run it only inside a network namespace of their own.
std::shared_ptr<UpnpStack> makeLibUpnpStack();

// Starts libupnp on `interfaceName` (its default when empty) on a thread of its own, ahead of
// the next libupnp stack's init, which then takes that start instead of making its own (or,
// asked for another interface, ends it and starts again). The library's start sleeps 50 ms
// whenever its server thread is not yet running when it first looks, which it then does
// beside the rest of a start rather than in it. Nothing happens while one is pending. Any
// thread.
void startLibUpnpAhead(const std::string& interfaceName);
// Calls `ready` once no start made ahead is still running: at once, on this thread, when none
// is; otherwise on that start's thread as it ends. Any thread.
void whenLibUpnpAheadReady(std::function<void()> ready);
// Ends a start made ahead that no stack took (a quit before the renderers were looked for);
// nothing otherwise. Any thread.
void finishLibUpnpAhead();

// What one GET of `path` gives when the library's web-server callbacks are driven the way
// its request threads drive them: the details (refused: `served` false), then open, reads of
// `readSize` bytes until the end or `maxReads`, a seek back to the start, and close. For the
// fuzz target and tests; `files` stands in for the virtual directory's during the call.
struct UpnpServedRequest {
    bool served = false;
    std::int64_t length = 0;
    std::string contentType;  // as the library holds it
    std::size_t bytes = 0;
};
UpnpServedRequest serveThroughLibUpnpCallbacks(const std::shared_ptr<UpnpWebFiles>& files, const std::string& path,
                                               std::size_t readSize, int maxReads);

}  // namespace Corvelane::Platform
