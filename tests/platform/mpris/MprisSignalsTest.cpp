// SPDX-License-Identifier: GPL-3.0-or-later
// The player's MPRIS object on a private session bus, as a desktop client sees it: a flood of
// changed states (a renderer that reports its state thousands of times a second) reaches the
// bus as a few PropertiesChanged signals a second, and the last state is always signalled.

#include "platform/mpris/MprisServer.h"

#include "tests/support/PrivateLoginManager.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_platform_mpris_MprisSignalsTest {

using namespace Corvelane;
using namespace std::chrono_literals;

namespace {

// What a client heard: the signals counted, and the last value each one carried of the
// status and the volume.
struct Heard {
    int signals = 0;
    std::string status;
    double volume = -1;
    std::string title;
};

// Reads the "a{sv}" of a Metadata value for its title.
void readMetadata(sd_bus_message* m, Heard& heard)
{
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (key && std::string(key) == "xesam:title") {
            const char* title = nullptr;
            if (sd_bus_message_read(m, "v", "s", &title) >= 0 && title) heard.title = title;
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
}

int onPropertiesChanged(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    Heard& heard = *static_cast<Heard*>(userdata);
    const char* interface = nullptr;
    if (sd_bus_message_read(m, "s", &interface) < 0 || std::string(interface) != "org.mpris.MediaPlayer2.Player")
        return 0;
    ++heard.signals;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        sd_bus_message_read(m, "s", &name);
        const std::string key = name ? name : "";
        if (key == "PlaybackStatus") {
            const char* status = nullptr;
            if (sd_bus_message_read(m, "v", "s", &status) >= 0 && status) heard.status = status;
        } else if (key == "Volume") {
            sd_bus_message_read(m, "v", "d", &heard.volume);
        } else if (key == "Metadata" && sd_bus_message_enter_container(m, 'v', "a{sv}") > 0) {
            readMetadata(m, heard);
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return 0;
}

// The value of a property as text (a string, a number, a truth, or the title of a Metadata),
// read from a message placed inside its variant of type `type`.
std::string valueText(sd_bus_message* m, const char* type)
{
    std::string text = "?";
    if (type[0] == 's') {
        const char* value = nullptr;
        if (sd_bus_message_read_basic(m, 's', &value) >= 0 && value) text = value;
    } else if (type[0] == 'd') {
        double value = 0;
        if (sd_bus_message_read_basic(m, 'd', &value) >= 0) text = std::to_string(value);
    } else if (type[0] == 'b') {
        int value = 0;
        if (sd_bus_message_read_basic(m, 'b', &value) >= 0) text = value ? "true" : "false";
    } else if (std::string(type) == "a{sv}") {
        Heard heard;
        readMetadata(m, heard);
        text = heard.title;
    } else {
        sd_bus_message_skip(m, type);
    }
    return text;
}

// Every player property a PropertiesChanged carried, by name, as its last value.
int onAnyPropertyChanged(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    auto& heard = *static_cast<std::map<std::string, std::string>*>(userdata);
    const char* interface = nullptr;
    if (sd_bus_message_read(m, "s", &interface) < 0 || std::string(interface) != "org.mpris.MediaPlayer2.Player")
        return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        char kind = 0;
        const char* type = nullptr;
        if (sd_bus_message_read(m, "s", &name) >= 0 && name && sd_bus_message_peek_type(m, &kind, &type) >= 0 &&
            type && sd_bus_message_enter_container(m, 'v', type) > 0) {
            heard[name] = valueText(m, type);
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return 0;
}

}  // namespace

// Each kind of change a renderer floods the player with, alone and all at once: about 1,500
// changed states in a second and a half. A client hears at most four signals a second (and
// one more at each end), and the last it hears carries the final state.
TEST(MprisSignals, AFloodOfChangesIsFoldedIntoAFewSignalsAndTheLastStateIsSignalled)
{
    if (!Testing::insidePrivateLoginManager()) {
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses("MprisSignals.*", {}, &output), 0) << output;
        return;
    }
    struct Case {
        const char* what;
        std::function<void(Platform::MprisState&, int)> change;
    };
    const std::vector<Case> cases = {
        {"the status flips", [](Platform::MprisState& s, int i) { s.playbackStatus = i % 2 ? "Paused" : "Playing"; }},
        {"the volume moves", [](Platform::MprisState& s, int i) { s.volume = double(i % 100) / 100.0; }},
        {"the track changes", [](Platform::MprisState& s, int i) { s.title = "track " + std::to_string(i); }},
        {"the controls flip", [](Platform::MprisState& s, int i) { s.canGoNext = i % 2; s.canSeek = i % 3; }},
        {"everything at once",
         [](Platform::MprisState& s, int i) {
             s.playbackStatus = i % 2 ? "Paused" : "Playing";
             s.volume = double(i % 100) / 100.0;
             s.title = "track " + std::to_string(i);
             s.canGoNext = i % 2;
         }},
    };
    auto server = Platform::MprisServer::start("corvelane_flood", "Flood", Platform::MprisHandlers{});
    ASSERT_TRUE(server);
    sd_bus* client = nullptr;
    ASSERT_GE(sd_bus_open_user(&client), 0);
    Heard heard;
    ASSERT_GE(sd_bus_match_signal(client, nullptr, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", onPropertiesChanged, &heard),
              0);
    Platform::MprisState state;
    int step = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = heard.signals;
        const auto began = std::chrono::steady_clock::now();
        // The flood: as a renderer's events come, paced by the millisecond.
        for (int i = 0; i < 1500; ++i) {
            c.change(state, ++step);
            server->publish(state);
            std::this_thread::sleep_for(1ms);
        }
        // Then one final state, set apart from every state of the flood.
        state.playbackStatus = "Playing";
        state.volume = 0.37;
        state.title = std::string("final after ") + c.what;
        server->publish(state);
        const auto flood = std::chrono::steady_clock::now() - began;
        // Heard once the last signal carries the final state.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(heard.status == "Playing" && heard.volume == 0.37 && heard.title == state.title) &&
               std::chrono::steady_clock::now() < deadline) {
            while (sd_bus_process(client, nullptr) > 0) {
            }
            sd_bus_wait(client, 100000);
        }
        EXPECT_EQ(heard.status, "Playing");
        EXPECT_EQ(heard.volume, 0.37);
        EXPECT_EQ(heard.title, state.title);
        const int signals = heard.signals - before;
        const int bound = int(std::chrono::duration_cast<std::chrono::milliseconds>(flood).count() / 250) + 2;
        EXPECT_GE(signals, 1);
        EXPECT_LE(signals, bound) << signals << " signals for 1,500 changes in "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(flood).count() << " ms";
    }
    sd_bus_flush_close_unref(client);
}

// A desktop client reads a property while it holds a value that is never signalled: the
// player's state changed and came back within one signal's spacing (a track shown paused for
// the moment before its first sound, then playing). For every signalled property, the client
// that read the passing value is told the value it came back to, and so ends believing what
// the player holds.
TEST(MprisSignals, AClientThatReadAValueBetweenSignalsIsToldTheValueItCameBackTo)
{
    if (!Testing::insidePrivateLoginManager()) {
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses("MprisSignals.AClientThatReadAValueBetweenSignalsIsToldTheValueItCameBackTo",
                                                {}, &output),
                  0)
            << output;
        return;
    }
    struct Case {
        const char* property;
        const char* type;
        // Sets the value the state comes back to (false) or the passing one (true).
        std::function<void(Platform::MprisState&, bool)> set;
        std::string held;
        std::string passing;
    };
    const std::vector<Case> cases = {
        {"PlaybackStatus", "s", [](Platform::MprisState& s, bool p) { s.playbackStatus = p ? "Paused" : "Playing"; },
         "Playing", "Paused"},
        {"LoopStatus", "s", [](Platform::MprisState& s, bool p) { s.loopStatus = p ? "Track" : "Playlist"; },
         "Playlist", "Track"},
        {"Shuffle", "b", [](Platform::MprisState& s, bool p) { s.shuffle = !p; }, "true", "false"},
        {"Volume", "d", [](Platform::MprisState& s, bool p) { s.volume = p ? 0.75 : 0.25; }, std::to_string(0.25),
         std::to_string(0.75)},
        {"Metadata", "a{sv}", [](Platform::MprisState& s, bool p) { s.title = p ? "passing" : "held"; }, "held",
         "passing"},
        {"CanGoNext", "b", [](Platform::MprisState& s, bool p) { s.canGoNext = !p; }, "true", "false"},
        {"CanGoPrevious", "b", [](Platform::MprisState& s, bool p) { s.canGoPrevious = !p; }, "true", "false"},
        {"CanPlay", "b", [](Platform::MprisState& s, bool p) { s.canPlay = !p; }, "true", "false"},
        {"CanPause", "b", [](Platform::MprisState& s, bool p) { s.canPause = !p; }, "true", "false"},
        {"CanSeek", "b", [](Platform::MprisState& s, bool p) { s.canSeek = !p; }, "true", "false"},
        {"CanControl", "b", [](Platform::MprisState& s, bool p) { s.canControl = p; }, "false", "true"},
    };
    auto server = Platform::MprisServer::start("corvelane_between", "Between", Platform::MprisHandlers{});
    ASSERT_TRUE(server);
    sd_bus* client = nullptr;
    ASSERT_GE(sd_bus_open_user(&client), 0);
    std::map<std::string, std::string> heard;
    ASSERT_GE(sd_bus_match_signal(client, nullptr, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", onAnyPropertyChanged, &heard),
              0);
    // Signals are taken until `done` holds, or for at most `limit`.
    const auto hearUntil = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (sd_bus_process(client, nullptr) > 0) {
            }
            if (!done()) sd_bus_wait(client, 100000);
        }
    };
    Platform::MprisState state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // The value the player holds, signalled: the signal's spacing begins.
        c.set(state, false);
        server->publish(state);
        hearUntil([&] { return heard[c.property] == c.held; }, 10s);
        ASSERT_EQ(heard[c.property], c.held);
        // Within the spacing: the value passes, a client reads it, and the value comes back.
        c.set(state, true);
        server->publish(state);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        ASSERT_GE(sd_bus_get_property(client, "org.mpris.MediaPlayer2.corvelane_between", "/org/mpris/MediaPlayer2",
                                      "org.mpris.MediaPlayer2.Player", c.property, &error, &reply, c.type),
                  0)
            << (error.message ? error.message : "");
        std::string believed = valueText(reply, c.type);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        ASSERT_EQ(believed, c.passing) << "a read is answered from the player's state as it is";
        heard.erase(c.property);
        c.set(state, false);
        server->publish(state);
        // What the client believes: what it read, then what each signal since told it.
        hearUntil([&] { return heard.count(c.property) && heard[c.property] == c.held; }, 5s);
        if (heard.count(c.property)) believed = heard[c.property];
        EXPECT_EQ(believed, c.held) << "the client is left believing the passing value";
    }
    sd_bus_flush_close_unref(client);
}

}  // namespace TestFile_platform_mpris_MprisSignalsTest
