// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/remote/core/RemoteFixture.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SourceTree.h"
#include "remote/events/RemoteEvents.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace TestFile_remote_core_RemoteEventChannelTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Runs a live server on loopback and checks which connections receive which events, in what order,
// and when the server closes a connection. Some tests write a Steps script, hand it to the Python
// client through startClient, raise events on the test thread and compare the lines that finish
// returns. Others use handshake, readFrame and sendTextFrame on a raw socket, where the frame
// bytes or the source address matter. Before raising events, a test waits for a connection count,
// a first frame or a call recorded by the host, since an event sent earlier could miss its client.
const std::string kStarted = "A{\"startupPhase\":\"started\"}";

// Encodes a value for a form-style message such as "event=U&content=...". ASCII letters, digits,
// '-', '_' and '.' pass through and other bytes become %XX, so '&' and '=' inside the JSON can't
// split the field: '{' is 0x7B and becomes %7B.
std::string percentEncode(const std::string& text)
{
    std::string out;
    static const char* digits = "0123456789ABCDEF";
    // Unsigned matters here: where char is signed, a byte such as 0xC3 would be negative, which
    // isalnum doesn't accept and which would make c >> 4 a negative index into digits.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Escapes quote, backslash and newline only, so the text passed in must hold no other control
// character, or the client's step list stops being valid JSON.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Steps for the Python client, written as its JSON list.
struct Steps {
    std::vector<std::string> items;
    // Like the other builders, returns the object itself so that steps chain. Chained on a
    // temporary, the reference is good only until the end of the full expression.
    Steps& send(const std::string& text) { return add("{\"send\":" + jsonString(text) + "}"); }
    // The count covers the whole run, not the time since the previous step: a script that waits
    // for one start-up event and later for two ends after two in all.
    Steps& until(const std::string& text, int count) {
        return add("{\"until\":" + jsonString(text) + ",\"count\":" + std::to_string(count) + "}");
    }
    Steps& close(int code, const std::string& reason = "") {
        return add("{\"close\":" + std::to_string(code) + ",\"reason\":" + jsonString(reason) + "}");
    }
    // std::to_string writes a double with six decimals, so 3 becomes 3.000000, which is still a
    // JSON number.
    Steps& stall(double seconds) { return add("{\"stall\":" + std::to_string(seconds) + "}"); }
    Steps& add(const std::string& item) {
        items.push_back(item);
        return *this;
    }
    std::string json() const {
        std::string out = "[";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
        return out + "]";
    }
};

// The client's received messages (decoded from its JSON lines) and its last line.
std::vector<std::string> receivedLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // A line in quotes is a received message. Anything else, such as DONE or a line starting
        // with CLOSED, is the client's own report and is kept as it stands.
        if (line.size() >= 2 && line.front() == '"') {
            std::string text;
            for (std::size_t i = 1; i + 1 < line.size(); ++i) {
                // Index i + 2 must still be inside the line, so that the character after the
                // backslash is never the closing quote.
                if (line[i] == '\\' && i + 2 < line.size()) {
                    const char next = line[++i];
                    if (next == 'n') text += '\n';
                    else if (next == 'u') { text += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16)); i += 4; }
                    else text += next;
                } else {
                    text += line[i];
                }
            }
            lines.push_back(text);
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

class EventChannelTest : public RemoteFixture {
protected:
    std::future<PeerResult> startClient(const std::string& token, const Steps& steps)
    {
        const std::string script = Corvelane::Testing::sourceDir() + "/tests/remote/event_client.py";
        const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
        // Captures by copy, because callers pass a temporary Steps that is gone before the thread
        // has finished with it. The future comes from std::async, so its destructor waits for the
        // client to end, even when a failed ASSERT leaves the test early.
        return std::async(std::launch::async, [=] {
            // An empty token is passed as "-", so the client still gets its arguments in fixed
            // positions.
            return runPeer({"/usr/bin/python3", script, address, token.empty() ? "-" : token, steps.json()});
        });
    }
    // Ends a client's run and gives its lines. It uses up the future, so call it once per client.
    std::vector<std::string> finish(std::future<PeerResult>& client)
    {
        // Pumps instead of blocking in get(), so that work the server puts on the main queue still
        // runs while the client finishes. After the pump's time bound, get() waits without
        // pumping.
        pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const auto result = client.get();
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        return receivedLines(result.output);
    }
    // Waits for exactly this count, not for at least it. It needs a running server, as
    // currentServer() is null once the server has stopped.
    bool waitForConnections(std::size_t count)
    {
        return pumpUntil([&] { return control->currentServer()->connectionCount() == count; });
    }
};

bool readExactly(int fd, std::string& into, std::size_t count)
{
    into.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // A stream socket may deliver less than asked, so the loop goes on from the bytes already
        // read. Zero means the peer closed and a negative value is an error; both give false, with
        // the rest of the buffer left as zeros.
        const ssize_t n = recv(fd, into.data() + done, count - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The handshake reply's status line, or empty when the server closed without one.
std::string handshake(int fd, const std::string& path, const std::string& token)
{
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    // An empty token leaves the header out altogether, which is how the raw tests open a
    // connection without a token.
    if (!token.empty()) request += "X-App-Auth: " + token + "\r\n";
    request += "\r\n";
    send(fd, request.data(), request.size(), 0);
    std::string head;
    char c = 0;
    // Reads one byte at a time to stop exactly after the blank line. A larger read could swallow
    // the start of the first event frame, which readFrame expects to find in the socket.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (recv(fd, &c, 1, 0) != 1) return {};
        head += c;
    }
    return head.substr(0, head.find("\r\n"));
}

// The first byte carries the FIN bit and the opcode together: 0x81 is FIN (0x80) plus text (1), a
// whole message in one frame.
struct Frame {
    unsigned char first = 0;
    std::string payload;
};

// Reads one unmasked frame, as a server sends it, and blocks until it is complete; false means
// that the connection ended first. Control frames aren't skipped, so a close frame comes back as a
// frame too, told apart by its first byte.
bool readFrame(int fd, Frame& frame)
{
    std::string head;
    if (!readExactly(fd, head, 2)) return false;
    frame.first = static_cast<unsigned char>(head[0]);
    // The low seven bits are the length itself up to 125. The value 126 means that two more bytes
    // hold it and 127 that eight do, high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
    std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7F;
    std::string extended;
    if (length == 126) {
        if (!readExactly(fd, extended, 2)) return false;
        length = (std::uint64_t(static_cast<unsigned char>(extended[0])) << 8) | static_cast<unsigned char>(extended[1]);
    } else if (length == 127) {
        if (!readExactly(fd, extended, 8)) return false;
        length = 0;
        for (const char c : extended) length = (length << 8) | static_cast<unsigned char>(c);
    }
    return readExactly(fd, frame.payload, length);
}

}  // namespace

TEST_F(EventChannelTest, EachEventReachesItsAudienceInOrder)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-1");
    // Shown before anyone connects, so the subscriber must get the open popup directly after its
    // first start-up event.
    control->showPopup(Remote::PopupType::Alert, "Title", "Text \"quoted\"", {"OK"}, false, "");

    auto subscriber = startClient(token, Steps().until(kStarted, 1).send("event=P&subscribe=1").until(kStarted, 2));
    auto stranger = startClient("", Steps().until(kStarted, 2));
    ASSERT_TRUE(waitForConnections(2));
    // The second 1 reports the position subscription. Without this wait the position event below
    // could be sent before the subscription is handled, and the expected list would lack it.
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 11"); }));

    const auto server = control->currentServer();
    server->sendInfoLine("info \xC3\xA9 cut \xC3");  // ends inside a character
    server->sendPlaybackPosition(83);
    server->sendPlayQueueChanged(false, 2, 3, 1.5);
    control->sendPlayStatus(1, true, 1, 63);
    server->sendVolume(true, false, 0.5, 0.5, -12.0);
    server->sendStackViewType(4);
    server->sendBackgroundTaskProgress("", std::nullopt);
    // JSON can't express NaN, so the percentage must arrive as null, just like the absent one in
    // the event before.
    server->sendSignalAuditProgress(true, std::numeric_limits<double>::quiet_NaN());
    server->sendSourceListReload();
    server->sendViewReload(token, 7);
    // Addressed to another token, so it must not show up: the expected list has id 7 and no id 8.
    server->sendViewReload("someone-else", 8);
    server->sendSettingsReload(0, 5u, "");
    // The total comes first and the current value second: 10 and 4 arrive as progressTotal 10 and
    // progressCurrent 4.
    control->updatePopupProgress(10, 4, "step");
    control->setPopupButtons({"OK (3)"});
    control->updatePopupText("copying \"b\"");
    control->endPopupProgress({"", "done", ""});
    control->sendOverlayMessage("Undone: Rename");
    control->closePopup();
    // Repeating the phase sends the second start-up event, on which both scripts end. As it comes
    // last, an event wrongly sent to the stranger would already be among its lines.
    control->setStartupPhase(3);

    const std::vector<std::string> expected = {
        kStarted,
        "U{\"event\":\"show\",\"popupType\":\"alert\",\"text\":\"Text \\\"quoted\\\"\",\"title\":\"Title\",\"buttons\":[\"OK\"]}",
        "L{\"event\":\"infoline\",\"text\":\"info \xC3\xA9 cut \xEF\xBF\xBD\"}",
        "P{\"position\":83}",
        "Q{\"reload\":true,\"indexOfPlayingTrack\":2,\"nbRemainingTracksToPlay\":3,\"remainingTimeToPlay\":1.5}",
        "S{\"playStatus\":\"playing\",\"shuffle\":true,\"loopMode\":\"all\",\"allowedActions\":[\"stop\",\"play\",\"pause\",\"prev\",\"next\",\"seek\"]}",
        "V{\"hasVolumeControl\":true,\"userSetValue\":0.5,\"value\":0.5,\"dbValue\":-12.0,\"mute\":false}",
        "F{\"type\":\"podcast\",\"stackViewType\":\"radiosFavorites\"}",
        "M{\"type\":\"backgroundTask\",\"name\":\"\",\"percent\":null}",
        "M{\"type\":\"signalAudit\",\"computing\":true,\"percent\":null}",
        "R{\"type\":\"sourcelist\"}",
        "R{\"type\":\"view\",\n\"id\":7}",
        "R{\"type\":\"settings\",\n\"page\":\"audio/dacVolume\"}",
        "U{\"event\":\"updateProgress\",\"progressOperationCompleted\":false,\"progressCurrent\":4,\"progressTotal\":10,\"progressText\":\"step\"}",
        "U{\"event\":\"setButtons\",\"buttons\":[\"OK (3)\"]}",
        "U{\"event\":\"updateText\",\"text\":\"copying \\\"b\\\"\"}",
        "U{\"event\":\"endProgress\",\"progressOperationCompleted\":true,\"aboveText\":\"\",\"resultText\":\"done\",\"bottomText\":\"\"}",
        "L{\"event\":\"overlayMessage\",\"text\":\"Undone: Rename\"}",
        "U{\"event\":\"close\"}",
        kStarted,
        "DONE",
    };
    EXPECT_EQ(finish(subscriber), expected);
    // A connection without a token hears the start-up phase and nothing else.
    EXPECT_EQ(finish(stranger), (std::vector<std::string>{kStarted, kStarted, "DONE"}));
}

// A popup open while a device logs in over the channel is shown to it once: to a device that
// came without a token, at its login; to one that came with it and logs in again, not a second
// time. Its closing follows.
TEST_F(EventChannelTest, APopupOpenAtALoginIsShownOnce)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-popup-once");
    for (const bool tokenAtConnect : {false, true}) {
        SCOPED_TRACE(tokenAtConnect ? "logged in at the connection and again" : "logged in over the channel");
        control->showPopup(Remote::PopupType::Alert, "Title", "Text", {"OK"}, false, "");
        // The record keeps growing over both rounds, so a round looks for one more "load 1" than
        // it started with rather than for its mere presence.
        const auto loadStarts = [&] {
            const auto all = recorded();
            return std::count(all.begin(), all.end(), "load 1");
        };
        const auto startsBefore = loadStarts();
        // The subscription after the login tells this test that the login was handled.
        auto client = startClient(tokenAtConnect ? token : "", Steps()
                                                                 .until(kStarted, 1)
                                                                 .send("event=A&token=" + token)
                                                                 .send("event=C&subscribe=1")
                                                                 .until("U{\"event\":\"close\"}", 1)
                                                                 .until(kStarted, 2));
        ASSERT_TRUE(pumpUntil([&] { return loadStarts() > startsBefore; }));
        // Closed only after the login was handled. Closed earlier, the popup would no longer be
        // open at the login and there would be nothing to show.
        control->closePopup();
        control->setStartupPhase(3);
        const auto lines = finish(client);
        // Compares only the start of each line, so a popup shown twice is counted whatever its
        // texts are.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("U{\"event\":\"show\"", 0) == 0; }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "DONE");
        // The first round's subscriber has to be gone before the next round, because the load
        // monitor starts only for the first subscription and "load 1" would not be recorded again.
        ASSERT_TRUE(waitForConnections(0));
    }
}

TEST_F(EventChannelTest, BeforeTheStartOnlyThePhaseIsSentAndTokensAreRefused)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-early");
    // The token is obtained in phase 3 and the phase then goes back, so the client connects with a
    // token that was accepted a moment ago.
    control->setStartupPhase(2);
    const std::string starting = "A{\"startupPhase\":\"starting\"}";
    auto client = startClient(token, Steps().until(starting, 1).send("event=P&subscribe=1").until(kStarted, 1));
    ASSERT_TRUE(waitForConnections(1));
    const auto server = control->currentServer();
    // None of these four events may reach the client. The exact list at the end, one phase event
    // before the start and one after, would show any that did.
    server->sendPlayQueueChanged(true, 0, 0, 0);
    server->sendVolume(false, false, 0, 0, 0);
    control->sendPlayStatus(2, false, 0, 0);
    server->sendInfoLine("not authenticated yet");
    control->setStartupPhase(3);
    EXPECT_EQ(finish(client), (std::vector<std::string>{starting, kStarted, "DONE"}));
}

TEST_F(EventChannelTest, PopupAnswersAndLoadSubscriptionsNeedAToken)
{
    control->setStartupPhase(3);
    // Button 9 is used by the stranger alone, so "answer 9 1" in the record could only come from
    // its message.
    const std::string pressed = "event=U&content=" + percentEncode("{\"event\":\"buttonPressed\",\"button\":9,\"option\":true}");
    auto stranger = startClient("", Steps().until(kStarted, 1).send(pressed).send("event=C&subscribe=1").close(1000));
    finish(stranger);
    ASSERT_TRUE(waitForConnections(0));

    const std::string token = pairAndLogin("ev-answers");
    // Plain auto copies the script out of the temporary; a reference would dangle after this
    // statement. The messages mix good and bad content: button 2 gives "answer 2 1", a missing
    // button with a text option gives "answer -1 0", the text index "3" and the array give
    // nothing, and the number 4 gives "model 4".
    const auto steps = Steps()
                           .until(kStarted, 1)
                           .send("event=U&content=" + percentEncode("{\"event\":\"buttonPressed\",\"button\":2,\"option\":true}"))
                           .send("event=U&content=" + percentEncode("{\"event\":\"buttonPressed\",\"option\":\"true\"}"))
                           .send("event=U&content=" + percentEncode("{\"event\":\"modelSelected\",\"modelIndex\":\"3\"}"))
                           .send("event=U&content=" + percentEncode("{\"event\":\"modelSelected\",\"modelIndex\":4}"))
                           .send("event=U&content=" + percentEncode("[1,2]"))
                           .send("event=C&subscribe=1")
                           .send("event=C&subscribe=true")
                           .close(1001, "going away");
    auto client = startClient(token, steps);
    finish(client);
    // "load 0" is recorded when the subscriber leaves, so waiting for it as well as for "model 4"
    // lets the counts below include the whole script.
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("load 0") && wasRecorded("model 4"); }));
    const auto all = recorded();
    EXPECT_EQ(std::count(all.begin(), all.end(), "answer 2 1"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "answer -1 0"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "answer 9 1"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "model 3"), 0);
    // Two subscriptions start the monitor once; the subscriber leaving stops it.
    EXPECT_EQ(std::count(all.begin(), all.end(), "load 1"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "load 0"), 1);
}

TEST_F(EventChannelTest, ALoginReplacingATokenClosesItsConnections)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-relogin");
    // Waits for a text that never comes, so only the server's closing can end this client, and its
    // last line then starts with CLOSED.
    auto client = startClient(token, Steps().until(kStarted, 1).until("never sent", 1));
    ASSERT_TRUE(waitForConnections(1));
    control->currentServer()->login("ev-relogin", false);
    const auto lines = finish(client);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("CLOSED", 0), 0u) << lines.back();
    EXPECT_EQ(control->currentServer()->connectionCount(), 0u);
}

TEST_F(EventChannelTest, ALargeEventIsOneTextFrameAndOnlyTheEventPathUpgrades)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-raw");
    // A longer path, a longer name and an ordinary path must each end without a reply head, for
    // which handshake returns an empty string. The event path with a trailing slash, used below,
    // does upgrade.
    for (const std::string path : {"/playbackevents/x", "/playbackeventsx", "/version"}) {
        const int fd = connectLoopback(port);
        EXPECT_EQ(handshake(fd, path, token), "") << path;
        close(fd);
    }
    const int fd = connectLoopback(port);
    ASSERT_EQ(handshake(fd, "/playbackevents/", token), "HTTP/1.1 101 Switching Protocols");
    Frame frame;
    ASSERT_TRUE(readFrame(fd, frame));
    EXPECT_EQ(frame.first, 0x81);
    EXPECT_EQ(frame.payload, kStarted);
    // 70 * 1024 is 71680 bytes, more than the 65535 that a two-byte length can hold, so this also
    // covers the eight-byte form in readFrame.
    const std::string text(70 * 1024, 'x');
    control->currentServer()->sendInfoLine(text);
    ASSERT_TRUE(readFrame(fd, frame));
    EXPECT_EQ(frame.first, 0x81);  // FIN and text: never fragmented
    EXPECT_EQ(frame.payload, Remote::infoLineEvent(text));
    close(fd);
}

namespace {

class StalledClientTest : public EventChannelTest {
protected:
    // Called by the fixture's SetUp before the control is created, so the limit holds from the
    // server's start. 256 KiB equals four of the 64 KiB texts the test sends.
    void configure(Remote::RemoteServerOptions& options) override { options.webSocketQueueLimit = 256 * 1024; }
};

}  // namespace

class AnonymousCapTest : public EventChannelTest {
protected:
    void configure(Remote::RemoteServerOptions& options) override { options.maxAnonymousConnections = 2; }
};

TEST_F(AnonymousCapTest, ConnectionsWithoutATokenAreHeldToTheirCap)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-cap");
    std::vector<int> open;
    // True only when the first event arrives. A connection over the cap still gets its 101 reply
    // and is closed afterwards, so the status line alone can't tell the two apart.
    const auto connectAs = [&](const std::string& as) {
        const int fd = connectLoopback(port);
        open.push_back(fd);
        EXPECT_EQ(handshake(fd, "/playbackevents", as), "HTTP/1.1 101 Switching Protocols");
        Frame frame;
        return readFrame(fd, frame) && frame.payload == kStarted;
    };
    EXPECT_TRUE(connectAs(""));
    EXPECT_TRUE(connectAs(""));
    ASSERT_TRUE(waitForConnections(2));
    EXPECT_FALSE(connectAs(""));  // closed before its first event
    EXPECT_TRUE(connectAs(token));  // a paired device is never turned away
    // Two without a token plus the paired one: the refused connection no longer counts.
    EXPECT_TRUE(waitForConnections(3));
    for (const int fd : open) close(fd);
}

namespace {

// One masked text frame, as a client sends it.
bool sendTextFrame(int fd, const std::string& text)
{
    std::string frame;
    frame += static_cast<char>(0x81);
    // Handles texts up to 65535 bytes, as it has no eight-byte length form. The added 0x80 is the
    // mask bit, which a client must set: a 300-byte text is sent with 0x80 | 126, then 0x01 and
    // 0x2C.
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(text.size() >> 8);
        frame += static_cast<char>(text.size() & 0xff);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    // Each byte is XORed with the mask byte at its position modulo four: a leading 'e', 0x65, goes
    // out as 0x65 ^ 0x12 = 0x77.
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
    // test program. A partial send counts as failure too.
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

}  // namespace

// Whoever holds the places of connections without a token, from one address or many, a
// device that opens its connection without one and logs in by message is served.
TEST_F(EventChannelTest, AnonymousConnectionsOfOthersNeverKeepADeviceThatLogsInByMessageOut)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-anon");
    struct Case {
        const char* name;
        std::vector<std::string> others;  // one connection each, the cap's worth in all
        std::string device;               // where the device connects from
    };
    std::vector<std::string> one(16, "127.0.0.2");
    std::vector<std::string> many;
    for (int i = 0; i < 16; ++i) many.push_back("127.0.0." + std::to_string(2 + i));
    const std::vector<Case> cases = {
        {"one other address", one, "127.0.0.1"},
        {"sixteen other addresses", many, "127.0.0.1"},
        {"one other address, the device elsewhere", one, "127.0.0.40"},
        {"sixteen other addresses, the device elsewhere", many, "127.0.0.40"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> held;
        for (const auto& from : c.others) {
            const int fd = connectLoopbackFrom(from, port);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
            // Admitted (its first event comes) or closed, before the next one opens.
            handshake(fd, "/playbackevents", "");
            Frame first;
            readFrame(fd, first);
        }
        const int device = connectLoopbackFrom(c.device, port);
        ASSERT_GE(device, 0);
        ASSERT_EQ(handshake(device, "/playbackevents", ""), "HTTP/1.1 101 Switching Protocols");
        Frame frame;
        ASSERT_TRUE(readFrame(device, frame));
        EXPECT_EQ(frame.payload, kStarted);
        ASSERT_TRUE(sendTextFrame(device, "event=A&token=" + token));
        // Logged in: the next event for logged-in devices reaches it.
        const std::string line = "served " + std::to_string(++round);
        // "clients 10" means a logged-in client without a position subscription. The record spans
        // all rounds, so round n waits for the n-th such entry. An info line sent before the login
        // is handled would not reach the device.
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard lock(mutex);
            return std::count(calls.begin(), calls.end(), "clients 10") >= round;
        }));
        control->currentServer()->sendInfoLine(line);
        // The very next frame must be this round's line; the number in it tells it from the line
        // of an earlier round.
        ASSERT_TRUE(readFrame(device, frame));
        EXPECT_NE(frame.payload.find(line), std::string::npos) << frame.payload;
        close(device);
        for (const int fd : held) close(fd);
        // All places must be free again, or connections left from this round would take part in
        // the next case.
        ASSERT_TRUE(waitForConnections(0));
    }
}

TEST_F(StalledClientTest, AReaderThatStopsIsClosedOnceItsQueueIsFull)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-stall");
    // The client stops reading for three seconds, long enough for data to pile up in the server's
    // queue, and then reads on until it finds the connection closed.
    auto stalled = startClient(token, Steps().until(kStarted, 1).stall(3).until("never sent", 1));
    ASSERT_TRUE(waitForConnections(1));
    const std::string big(64 * 1024, 'y');
    // Far more than the socket buffers hold: the queue passes its cap and the connection goes.
    for (int i = 0; i < 400 && control->currentServer()->connectionCount() == 1; ++i)
        control->currentServer()->sendInfoLine(big);
    ASSERT_TRUE(waitForConnections(0));
    const auto lines = finish(stalled);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("CLOSED", 0), 0u) << lines.back();
}

TEST_F(EventChannelTest, AStalledReaderNeverHoldsAStop)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("ev-stop");
    auto stalled = startClient(token, Steps().until(kStarted, 1).stall(2).until("never sent", 1));
    ASSERT_TRUE(waitForConnections(1));
    const std::string big(64 * 1024, 'z');
    // 12 * 64 KiB is 768 KiB for a client that isn't reading, so data may still be unsent when the
    // stop begins.
    for (int i = 0; i < 12; ++i) control->currentServer()->sendInfoLine(big);
    control->stopServer();
    EXPECT_EQ(control->currentServer(), nullptr);
    const auto lines = finish(stalled);
    ASSERT_FALSE(lines.empty());
    // Only DONE is ruled out: the stop may cut the client off in more than one way, and how its
    // last line reads isn't fixed here.
    EXPECT_NE(lines.back(), "DONE");
    control->startServer();  // TearDown stops it again
}

}  // namespace TestFile_remote_core_RemoteEventChannelTest
