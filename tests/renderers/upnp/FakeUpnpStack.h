// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted UPnP stack: records every action with its arguments in order and answers from
// a script (a code and a reply text per action name), with no sockets at all.

#include "platform/upnp/UpnpStack.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

struct RecordedAction {
    std::string controlUrl;
    std::string serviceType;
    std::string action;
    std::vector<std::pair<std::string, std::string>> arguments;
};

class FakeUpnpStack final : public Platform::UpnpStack {
public:
    struct Answer {
        int code = 0;
        std::string reply;  // the response document's text; empty: none
    };

    std::vector<Platform::NetworkInterfaceInfo> interfaces() const override { return {{"v0", "Ethernet (v0)"}}; }
    int init(const std::string& name) override
    {
        {
            std::lock_guard lock(mutex);
            initInterface = name;
        }
        ++initCalls;
        return initCode.load();
    }
    std::string errorMessage(int code) const override { return "code " + std::to_string(code); }
    void setMaxContentLength(std::size_t bytes) override { maxContent = bytes; }
    int registerClient(std::weak_ptr<Platform::UpnpClientListener> l) override
    {
        listener = std::move(l);
        return 0;
    }
    int searchAsync(int mx, const std::string& target) override
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            searches.emplace_back(mx, target);
            searchThreads.push_back(std::this_thread::get_id());
            hook = onSearch;
        }
        // Runs on the searching thread, as the renderers' answers that the search brings.
        if (hook)
            hook();
        return 0;
    }
    Platform::UpnpActionReply sendAction(const std::string& url, const std::string& type, const std::string& action,
                                         const std::vector<std::pair<std::string, std::string>>& args,
                                         std::chrono::milliseconds deadline) override
    {
        {
            std::lock_guard lock(mutex);
            deadlines[action] = deadline;
        }
        Answer answer;
        std::function<void(const RecordedAction&)> hook;
        std::function<std::optional<Answer>(const RecordedAction&)> answerHook;
        {
            std::lock_guard lock(mutex);
            actions.push_back({url, type, action, args});
            hook = onAction;
            answerHook = onAnswer;
            auto it = script.find(action);
            if (it != script.end() && !it->second.empty()) {
                answer = it->second.front();
                if (it->second.size() > 1)
                    it->second.pop_front();
            } else {
                answer.reply = "<u:" + action + "Response xmlns:u=\"" + type + "\"></u:" + action + "Response>";
            }
        }
        // Runs on the sending thread before the answer, as a renderer's event can.
        if (hook)
            hook(RecordedAction{url, type, action, args});
        if (answerHook)
            if (auto replaced = answerHook(RecordedAction{url, type, action, args}))
                answer = std::move(*replaced);
        Platform::UpnpActionReply reply;
        reply.code = answer.code;
        if (!answer.reply.empty())
            reply.response = Platform::IxmlDocument::parse(answer.reply);
        return reply;
    }
    Platform::UpnpSubscription subscribe(const std::string& url, int timeout) override
    {
        std::lock_guard lock(mutex);
        subscriptions.push_back(url);
        return {subscribeCode, subscriptionSid, timeout};
    }
    int unsubscribe(const std::string& sid) override
    {
        std::lock_guard lock(mutex);
        unsubscribed.push_back(sid);
        return 0;
    }
    std::pair<int, Platform::IxmlDocument> downloadXml(const std::string& url) override
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(mutex);
            hook = onDownload;
        }
        // Runs on the fetching thread before the document comes, as a slow renderer's would.
        if (hook)
            hook(url);
        std::lock_guard lock(mutex);
        downloads.push_back(url);
        auto it = documents.find(url);
        if (it == documents.end())
            return {-207, Platform::IxmlDocument()};
        return {0, Platform::IxmlDocument::parse(it->second)};
    }
    std::optional<std::string> resolveUrl(const std::string& base, const std::string& relative) const override
    {
        if (relative.rfind("http://", 0) == 0)
            return relative;
        // As the library: an empty address is the base itself.
        if (relative.empty())
            return base.find("://") == std::string::npos ? std::nullopt : std::optional<std::string>(base);
        const auto scheme = base.find("://");
        if (scheme == std::string::npos)
            return std::nullopt;
        const auto hostEnd = base.find('/', scheme + 3);
        const std::string origin = base.substr(0, hostEnd);
        if (!relative.empty() && relative[0] == '/')
            return origin + relative;
        const auto lastSlash = base.rfind('/');
        return (lastSlash == std::string::npos || lastSlash < scheme + 3 ? origin + "/" : base.substr(0, lastSlash + 1)) + relative;
    }
    std::string serverIpv4() const override { return ipv4; }
    std::uint16_t serverPort() const override { return 49152; }
    std::string serverIpv6() const override { return ipv6; }
    std::uint16_t serverPort6() const override { return 49153; }
    int enableWebServer(bool) override { return 0; }
    int addVirtualDirectory(const std::string&, std::weak_ptr<Platform::UpnpWebFiles> f) override
    {
        files = std::move(f);
        return 0;
    }
    void removeVirtualDirectories() override {}
    int unregisterClient() override { return 0; }
    int finish() override { return 0; }

    std::vector<RecordedAction> actionsCopy()
    {
        std::lock_guard lock(mutex);
        return actions;
    }
    std::vector<RecordedAction> actionsNamed(const std::string& name)
    {
        std::vector<RecordedAction> out;
        for (auto& a : actionsCopy())
            if (a.action == name)
                out.push_back(a);
        return out;
    }
    void answer(const std::string& action, std::deque<Answer> answers)
    {
        std::lock_guard lock(mutex);
        script[action] = std::move(answers);
    }

    std::mutex mutex;
    // Called for every action, outside the lock, before it is answered.
    std::function<void(const RecordedAction&)> onAction;
    // Called after onAction, outside the lock: an answer it gives replaces the scripted one.
    std::function<std::optional<Answer>(const RecordedAction&)> onAnswer;
    // Called for every search sent, outside the lock.
    std::function<void()> onSearch;
    // Called for every description download, outside the lock, before it is answered.
    std::function<void(const std::string&)> onDownload;
    std::map<std::string, std::deque<Answer>> script;
    // The deadline each action was last sent with.
    std::map<std::string, std::chrono::milliseconds> deadlines;
    std::map<std::string, std::string> documents;
    std::vector<RecordedAction> actions;
    std::vector<std::pair<int, std::string>> searches;
    std::vector<std::thread::id> searchThreads;  // the thread each search was sent from
    std::vector<std::string> subscriptions;
    std::vector<std::string> unsubscribed;
    std::vector<std::string> downloads;
    std::weak_ptr<Platform::UpnpClientListener> listener;
    std::weak_ptr<Platform::UpnpWebFiles> files;
    std::string initInterface;
    std::atomic<int> initCode{0};
    std::atomic<int> initCalls{0};
    int subscribeCode = 0;
    std::string subscriptionSid = "uuid:fake-subscription";
    std::size_t maxContent = 0;
    std::string ipv4 = "127.0.0.2";
    std::string ipv6;
};

// Holds the scripted renderer's answers (from the stack's hook) until the test opens it;
// shared with the hook, which may still run after the test body.
struct AnswerGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool reached = false;
    void pass()
    {
        std::unique_lock lock(mutex);
        reached = true;
        opened.notify_all();
        opened.wait(lock, [&] { return open; });
    }
    // Until an answer waits at the gate; false when none came in `seconds`.
    bool awaitReached(int seconds)
    {
        std::unique_lock lock(mutex);
        return opened.wait_for(lock, std::chrono::seconds(seconds), [&] { return reached; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// An AVTransport event as a renderer sends it: `variables` of instance 0, escaped into the
// LastChange value.
inline std::string avTransportEvent(const std::string& variables)
{
    const std::string inner =
        "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\">" + variables + "</InstanceID></Event>";
    std::string escaped;
    for (char c : inner)
        escaped += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : c == '"' ? std::string("&quot;") : std::string(1, c);
    return "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>" + escaped +
           "</LastChange></e:property></e:propertyset>";
}

}  // namespace Corvelane::Testing
