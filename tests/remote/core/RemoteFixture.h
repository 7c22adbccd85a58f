// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A remote control with its server on 127.0.0.1, a private user-defaults home and secret
// file, and a host that records what the server asked of the application. Peers (curl, the
// Python event client) run on another thread while the test thread pumps the main queue.

#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "remote/core/NetworkRemoteControl.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace Corvelane::Testing {

class RemoteFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::registerUserDefaults();
        Util::UserDefaults::setInteger("PairingCodeRequiredForRemoteDevice", 1);
        secrets = std::make_shared<Platform::OwnerOnlySecretFile>(home.dir().file("secrets.json"));
        startControl();
    }
    // A new control and server, as the next start of the program makes them: the same user
    // defaults and secret file, a port of its own.
    void startControl()
    {
        Remote::RemoteHost host;
        host.secrets = secrets;
        host.preferences = [this] { return preferences; };
        host.answerPopup = [this](int button, bool option) { record("answer " + std::to_string(button) + " " + (option ? "1" : "0")); };
        host.selectPopupModel = [this](int model) { record("model " + std::to_string(model)); };
        host.clientsChanged = [this](bool any, bool position) {
            record(std::string("clients ") + (any ? "1" : "0") + (position ? "1" : "0"));
        };
        host.loadMonitorSubscribed = [this](bool on) { record(std::string("load ") + (on ? "1" : "0")); };
        host.showPairingAlert = [this](const std::string&, const std::string& text, const std::string& code,
                                       std::function<void()> cancel) {
            record("alert " + code);
            std::lock_guard lock(mutex);
            alertText = text;
            alertCancel = std::move(cancel);
        };
        host.closePairingAlert = [this] { record("alert closed"); };
        host.tellOwner = [this](const std::string& text) { record("told " + text); };
        configureHost(host);
        Remote::RemoteServerOptions options;
        options.address = "127.0.0.1";
        options.handlerThreads = 8;
        options.announce = false;
        options.initiateInterval = std::chrono::milliseconds(0);
        configure(options);
        address = options.address;
        control = Remote::NetworkRemoteControl::create(std::move(host), options);
        control->startServer();
        ASSERT_TRUE(control->currentServer());
        port = control->currentServer()->port();
        ASSERT_NE(port, 0);
    }
    void TearDown() override { stopControl(); }
    void stopControl()
    {
        if (control) control->stopServer();
        control.reset();
        Dispatch::MainQueue::instance().runPending();
    }
    virtual void configure(Remote::RemoteServerOptions&) {}
    virtual void configureHost(Remote::RemoteHost&) {}

    void record(const std::string& what)
    {
        std::lock_guard lock(mutex);
        calls.push_back(what);
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool wasRecorded(const std::string& what)
    {
        const auto all = recorded();
        return std::find(all.begin(), all.end(), what) != all.end();
    }
    // Pumps the main queue until `done` holds (or a generous bound passes).
    bool pumpUntil(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }
    template <class F>
    auto pumping(F&& peer)
    {
        auto future = std::async(std::launch::async, std::forward<F>(peer));
        pumpUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return future.get();
    }

    std::string url(const std::string& path) const { return "http://" + address + ":" + std::to_string(port) + path; }
    CurlReply curl(std::vector<std::string> args) { return pumping([args] { return runCurl(args); }); }
    // `from`: the loopback address the request comes from (127.0.0.1 when empty).
    CurlReply post(const std::string& path, const std::string& body, const std::string& token = "",
                   const std::string& from = "")
    {
        std::vector<std::string> args{"--data", body};
        if (!token.empty()) args.insert(args.end(), {"-H", "X-App-Auth: " + token});
        if (!from.empty()) args.insert(args.end(), {"--interface", from});
        args.push_back(url(path));
        return curl(args);
    }

    // Pairs (with the code shown) and logs in; the token.
    std::string pairAndLogin(const std::string& uuid, bool supportsViewReload = false, const std::string& from = "")
    {
        EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=" + uuid + "&name=Phone", "", from).status, 204);
        const int code = control->pendingPairingCode();
        const auto paired =
            post("/remote/pairing", "command=request&uuid=" + uuid + "&userkey=" + std::to_string(code), "", from);
        const std::string keyMark = "\"key\":\"";
        const auto at = paired.body.find(keyMark);
        EXPECT_NE(at, std::string::npos) << paired.body;
        if (at == std::string::npos) return {};
        const std::string key = paired.body.substr(at + keyMark.size(), 19);
        pairedKey = key;
        const auto login = post("/remote/login",
                                "uuid=" + uuid + "&key=" + key + (supportsViewReload ? "&supportsViewReload=True" : ""),
                                "", from);
        EXPECT_EQ(login.status, 200);
        return login.body.substr(10, 16);
    }

    TempHome home;
    std::shared_ptr<Platform::OwnerOnlySecretFile> secrets;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::uint16_t port = 0;
    // The loopback address the server listens on.
    std::string address;
    // The key the last pairing gave.
    std::string pairedKey;
    std::function<void()> alertCancel;
    // The text of the last pairing alert shown.
    std::string alertText;
    std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace Corvelane::Testing
