// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mpris/ScriptingServer.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/SessionBusConnection.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

namespace {

// Serves a D-Bus object through which scripts control the player and read its state. Method calls
// and property writes arrive on the bus thread, which checks them and queues the matching handler
// for the main queue; transport commands are replied to at once, while track and popup calls are
// kept open until an answer comes back through LateReplies. In the other direction publish()
// stores a new state and marks the connection dirty, and the bus thread compares it with the last
// one it handled to decide which signals to send. One mutex guards the state and the event choice,
// another the open replies.
constexpr const char* kObjectPath = "/org/corvelane/Forge";
// How long a read of the position waits for the main queue before the published one answers.
constexpr std::chrono::milliseconds kPositionWait{100};
constexpr const char* kInterface = "org.corvelane.Forge.Scripting";

}  // namespace

// Calls answered after the main queue has decided: the main thread leaves the answer here
// and wakes the bus thread, which sends it (sd-bus is used from its own thread only).
struct LateReplies {
    std::mutex mutex;
    SessionBusConnection* connection = nullptr;  // null once the server goes
    // Each call in here owns one reference, taken when the method was accepted and given up in
    // send() or close().
    std::vector<std::pair<sd_bus_message*, std::string>> answers;  // call, error text or empty

    // Takes over the caller's reference to the call. The mutex is held through markDirty(), so
    // close() cannot return, and the connection cannot be destroyed, while it is being used here.
    void answer(sd_bus_message* call, std::string error)
    {
        std::lock_guard lock(mutex);
        if (!connection) {
            sd_bus_message_unref(call);
            return;
        }
        answers.emplace_back(call, std::move(error));
        connection->markDirty();
    }

    void send()
    {
        std::vector<std::pair<sd_bus_message*, std::string>> ready;
        {
            std::lock_guard lock(mutex);
            // Swapped out under the lock, so the main thread can leave further answers while these
            // are sent.
            ready.swap(answers);
        }
        for (auto& [call, error] : ready) {
            // Empty text means success and gives a reply without values. Other text goes through
            // "%s", so a percent sign in it, as in "50% read", is not taken for a format.
            if (error.empty())
                sd_bus_reply_method_return(call, "");
            else
                sd_bus_reply_method_errorf(call, SD_BUS_ERROR_FAILED, "%s", error.c_str());
            sd_bus_message_unref(call);
        }
    }

    // After this, late answers only release their call. Tasks still queued on the main queue may
    // hold this object longer than the server lives, which is why it is shared and keeps a pointer
    // it can clear.
    void close()
    {
        std::lock_guard lock(mutex);
        connection = nullptr;
        for (auto& answer : answers) sd_bus_message_unref(answer.first);
        answers.clear();
    }
};

struct ScriptingServer::Impl {
    std::unique_ptr<SessionBusConnection> connection;
    std::shared_ptr<LateReplies> late = std::make_shared<LateReplies>();
    ScriptingHandlers handlers;
    mutable std::mutex mutex;
    ScriptingState state;
    // The state as of the last flush or the last write of the event choice; emitChanges() compares
    // against it.
    ScriptingState signalled;
    std::uint32_t eventTypes = kScriptEventsNone;

    // The bus thread reads the members above: it stops before they go.
    ~Impl()
    {
        // Closed before the connection is destroyed: an answer arriving from another thread
        // between the two would otherwise mark a connection that is gone.
        late->close();
        connection.reset();
    }

    ScriptingState snapshot() const
    {
        std::lock_guard lock(mutex);
        return state;
    }

    // Runs on the bus thread at each flush. Only the newest state counts: if positions 10, 11 and
    // 12 are published before one flush, a single signal with 12 goes out.
    void emitChanges(sd_bus* bus)
    {
        // Ahead of the event check, because open calls need their reply even when no events are
        // chosen.
        late->send();
        ScriptingState now;
        ScriptingState before;
        std::uint32_t events;
        {
            std::lock_guard lock(mutex);
            now = state;
            before = signalled;
            // Moved forward even when no events are chosen, so the next comparison covers only
            // what changed since this flush.
            signalled = state;
            events = eventTypes;
        }
        if (events == kScriptEventsNone) return;
        // A change of artist, album, cover or duration alone sends nothing.
        if (now.playerState != before.playerState || now.url != before.url || now.title != before.title)
            sd_bus_emit_signal(bus, kObjectPath, kInterface, "PlayerStatusChanged", "us", now.playerState,
                               now.title.c_str());
        if (events == kScriptEventsPosition && now.position != before.position)
            sd_bus_emit_signal(bus, kObjectPath, kInterface, "PlayerPositionChanged", "d", now.position);
    }
};

namespace {

using Impl = ScriptingServer::Impl;

Impl& self(void* userdata)
{
    return *static_cast<Impl*>(userdata);
}

int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*)
{
    Impl& impl = self(userdata);
    // A copy, so the mutex is free again by the time the event choice locks it below; std::mutex
    // must not be locked twice by one thread.
    const ScriptingState state = impl.snapshot();
    const std::string name = property;
    if (name == "PlayerState") return sd_bus_message_append(reply, "u", state.playerState);
    if (name == "ControlType") return sd_bus_message_append(reply, "i", 0);
    if (name == "EventTypesReported") {
        std::lock_guard lock(impl.mutex);
        return sd_bus_message_append(reply, "u", impl.eventTypes);
    }
    // Blocks the bus thread for up to kPositionWait. Without a position handler, or when the main
    // queue is too slow, the position from the copy is the answer.
    if (name == "PlayerPosition")
        return sd_bus_message_append(reply, "d", readOnMainWithin(impl.handlers.position, kPositionWait).value_or(state.position));
    if (name == "PlayingTrackDuration") return sd_bus_message_append(reply, "d", state.duration);
    if (name == "PlayingTrackCover")
        return sd_bus_message_append_array(reply, 'y', state.cover.data(), state.cover.size());
    // Album is what remains when no other name matches. A string property added to kTable needs
    // its own branch here, or it would answer with the album.
    const std::string& text = name == "Version"             ? state.version
                              : name == "PlayingTrackUrl"   ? state.url
                              : name == "PlayingTrackTitle" ? state.title
                              : name == "PlayingTrackArtist" ? state.artist
                                                             : state.album;
    return sd_bus_message_append(reply, "s", text.c_str());
}

int setProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* value, void* userdata,
                sd_bus_error* error)
{
    Impl& impl = self(userdata);
    const std::string name = property;
    // The value is read only to check its type and then dropped: writing 5 succeeds, and the
    // property still reads 0.
    if (name == "ControlType") {
        std::int32_t ignored = 0;
        return sd_bus_message_read(value, "i", &ignored) < 0 ? -EINVAL : 0;
    }
    if (name == "EventTypesReported") {
        std::uint32_t code = 0;
        if (sd_bus_message_read(value, "u", &code) < 0) return -EINVAL;
        std::lock_guard lock(impl.mutex);
        // Any other code turns the events off. Writing 0, for example, is accepted, and the
        // property then reads back as kScriptEventsNone.
        impl.eventTypes = code == kScriptEventsPosition || code == kScriptEventsTrack ? code : kScriptEventsNone;
        impl.signalled = impl.state;  // events start from the state as it is now
        return 0;
    }
    // PlayerPosition is the one writable property left at this point; another one added to kTable
    // must be handled above.
    double seconds = 0;
    if (sd_bus_message_read(value, "d", &seconds) < 0) return -EINVAL;
    // A position far past the end or before the start would reach the player as a skip.
    if (!std::isfinite(seconds) || seconds < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The position is a finite, non-negative number");
    // The task holds its own copy of the handler, as it may run after the server is gone.
    Dispatch::runOnMain([handler = impl.handlers.setPosition, seconds] { handler(seconds); });
    return 0;
}

// Shared by the transport methods and told apart by the member name. The reply goes out once the
// command is queued, so it does not tell the caller that the command has run.
int command(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Impl& impl = self(userdata);
    std::string member = sd_bus_message_get_member(message);
    // The bus names are capitalised; the commands keep their script names.
    member[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(member[0])));
    if (member == "playPause") member = "playpause";
    Dispatch::runOnMain([handler = impl.handlers.command, member] { handler(member); });
    return sd_bus_reply_method_return(message, "");
}

// Reads one "a{sv}" of arguments. Unknown keys and values of other types are passed over.
int readTrackArguments(sd_bus_message* message, ScriptTrack& track)
{
    int r = sd_bus_message_enter_container(message, 'a', "{sv}");
    if (r < 0) return r;
    // A result of 0 is the end of the array and a negative one an error, told apart after the
    // loop. When a key comes twice, the later value wins.
    while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0) return r;
        const char* contents = nullptr;
        // Entering a variant needs the signature of its contents, which only the message knows.
        // The first letter then decides how to read it: "as" gives 'a', which no branch reads, so
        // the value is skipped.
        if ((r = sd_bus_message_peek_type(message, nullptr, &contents)) < 0) return r;
        if ((r = sd_bus_message_enter_container(message, 'v', contents)) < 0) return r;
        const char type = contents ? contents[0] : 0;
        const std::string name = key ? key : "";
        if (type == 's' && name == "URL") {
            const char* text = nullptr;
            if ((r = sd_bus_message_read_basic(message, 's', &text)) < 0) return r;
            track.url = text ? text : "";
        } else if (std::strchr("yqunixt", type) && type && (name == "Type" || name == "TrackID")) {
            // sd-bus writes exactly as many bytes as the type has, so the value must be read back
            // through the member of that same type.
            union {
                std::uint8_t y;
                std::uint16_t q;
                std::uint32_t u;
                std::int16_t n;
                std::int32_t i;
                std::int64_t x;
                std::uint64_t t;
            } number{};
            if ((r = sd_bus_message_read_basic(message, type, &number)) < 0) return r;
            const std::int64_t value = type == 'y'   ? number.y
                                       : type == 'q' ? number.q
                                       : type == 'u' ? number.u
                                       : type == 'n' ? number.n
                                       : type == 'i' ? number.i
                                       : type == 'x' ? number.x
                                                     : static_cast<std::int64_t>(number.t);
            if (name == "Type")
                track.type = static_cast<std::uint32_t>(value);
            else
                track.trackId = value;
        } else if ((r = sd_bus_message_skip(message, contents)) < 0) {
            return r;
        }
        // The variant sits inside the entry and is left first; both must be left before the next
        // entry can be entered.
        if ((r = sd_bus_message_exit_container(message)) < 0) return r;  // variant
        if ((r = sd_bus_message_exit_container(message)) < 0) return r;  // entry
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(message);
}

// What is wrong with a track command's arguments, or null when it can be acted on: a caller
// learns of a mistake from the reply instead of a silent nothing.
const char* trackArgumentsProblem(const ScriptTrack& track)
{
    if (!track.type) return "Type is missing: kTFl (0x6B54466C) for a file, with URL";
    if (*track.type == kScriptTrackFile) {
        constexpr std::string_view scheme = "file://";
        if (!track.url || track.url->size() <= scheme.size() || track.url->compare(0, scheme.size(), scheme) != 0)
            return "URL is missing or not a file:// address";
        return nullptr;
    }
    // These types need only the presence of an ID; its value is not judged here, and a URL sent
    // along is ignored.
    if (*track.type == kScriptTrackQobuz || *track.type == kScriptTrackHra || *track.type == kScriptTrackTidal)
        return track.trackId ? nullptr : "TrackID is missing";
    return "Type is not a known track type";
}

// Bad arguments are refused at once, before a reference to the call is taken. Otherwise it returns
// 1 without a reply, which tells sd-bus that the call is handled and that the answer follows
// later.
int trackCommand(sd_bus_message* message, void* userdata, sd_bus_error* error)
{
    Impl& impl = self(userdata);
    ScriptTrack track;
    if (readTrackArguments(message, track) < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The arguments are a{sv} with Type, URL, TrackID");
    if (const char* problem = trackArgumentsProblem(track))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, problem);
    // Answered once the track is in place or known not to be: the handler reads the file
    // off the main thread first. An answer the handler drops is still sent, as an error.
    struct Once {
        std::shared_ptr<LateReplies> late;
        sd_bus_message* message;
        std::atomic<bool> sent{false};
        void send(std::string error)
        {
            // The exchange lets one send through, whichever thread comes first. A second would
            // hand over the call again, although its single reference is already given away.
            if (!sent.exchange(true))
                late->answer(message, std::move(error));
        }
        ~Once() { send("The player went away before the track was in place"); }
    };
    // sd-bus drops its own reference when this function returns; this one keeps the call alive
    // until LateReplies has answered it.
    sd_bus_message_ref(message);
    auto once = std::make_shared<Once>();
    once->late = impl.late;
    once->message = message;
    const bool playing = std::strcmp(sd_bus_message_get_member(message), "SetPlayingTrack") == 0;
    auto handler = playing ? impl.handlers.setPlayingTrack : impl.handlers.setNextTrack;
    Dispatch::runOnMain([handler, track, once] {
        handler(track, [once](std::string error) { once->send(std::move(error)); });
    });
    return 1;
}

int answerPopup(sd_bus_message* message, void* userdata, sd_bus_error* error)
{
    Impl& impl = self(userdata);
    // Both an unreadable argument and a negative number end in the same error; 0 is the first
    // valid button.
    std::int32_t button = -1;
    if (sd_bus_message_read(message, "i", &button) < 0 || button < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The button is a number from 0");
    // Answered once the popup has taken the answer: a script that cancels a pairing and then
    // tries its code must find it refused, not still pending on the main queue.
    sd_bus_message_ref(message);
    Dispatch::runOnMain([handler = impl.handlers.answerPopup, late = impl.late, button, message] {
        handler(button);
        // Runs after the handler on the main queue, so the reply cannot overtake the popup's
        // change. The empty text makes it a success.
        late->answer(message, std::string());
    });
    return 1;
}

constexpr auto kUnprivileged = SD_BUS_VTABLE_UNPRIVILEGED;

// The zero offsets make sd-bus pass the userdata given to addObject() unchanged, which is how each
// callback gets its Impl. An empty result signature matches the replies without values sent above.
const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PlayPause", "", "", command, kUnprivileged),
    SD_BUS_METHOD("Stop", "", "", command, kUnprivileged),
    SD_BUS_METHOD("Pause", "", "", command, kUnprivileged),
    SD_BUS_METHOD("Resume", "", "", command, kUnprivileged),
    SD_BUS_METHOD("NextTrack", "", "", command, kUnprivileged),
    SD_BUS_METHOD("PreviousTrack", "", "", command, kUnprivileged),
    SD_BUS_METHOD("BackTrack", "", "", command, kUnprivileged),
    SD_BUS_METHOD("SetPlayingTrack", "a{sv}", "", trackCommand, kUnprivileged),
    SD_BUS_METHOD("SetNextTrack", "a{sv}", "", trackCommand, kUnprivileged),
    SD_BUS_METHOD("AnswerPopup", "i", "", answerPopup, kUnprivileged),
    SD_BUS_SIGNAL("PlayerStatusChanged", "us", 0),
    SD_BUS_SIGNAL("PlayerPositionChanged", "d", 0),
    SD_BUS_PROPERTY("PlayerState", "u", getProperty, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("ControlType", "i", getProperty, setProperty, 0, kUnprivileged),
    SD_BUS_WRITABLE_PROPERTY("EventTypesReported", "u", getProperty, setProperty, 0, kUnprivileged),
    SD_BUS_WRITABLE_PROPERTY("PlayerPosition", "d", getProperty, setProperty, 0, kUnprivileged),
    SD_BUS_PROPERTY("Version", "s", getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("PlayingTrackUrl", "s", getProperty, 0, 0),
    SD_BUS_PROPERTY("PlayingTrackTitle", "s", getProperty, 0, 0),
    SD_BUS_PROPERTY("PlayingTrackArtist", "s", getProperty, 0, 0),
    SD_BUS_PROPERTY("PlayingTrackAlbum", "s", getProperty, 0, 0),
    SD_BUS_PROPERTY("PlayingTrackDuration", "d", getProperty, 0, 0),
    SD_BUS_PROPERTY("PlayingTrackCover", "ay", getProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

ScriptingServer::ScriptingServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ScriptingServer::~ScriptingServer() = default;

std::unique_ptr<ScriptingServer> ScriptingServer::start(ScriptingHandlers handlers)
{
    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    impl->connection = SessionBusConnection::open();
    // Set before the bus thread exists, so no lock is needed; it is null if opening failed, and
    // start() then returns null.
    impl->late->connection = impl->connection.get();
    if (!impl->connection || !impl->connection->addObject(kObjectPath, kInterface, kTable, impl.get()) ||
        !impl->connection->requestName("org.corvelane.Forge"))
        return nullptr;
    Impl* raw = impl.get();
    impl->connection->start([raw](sd_bus* bus) { raw->emitChanges(bus); });
    return std::unique_ptr<ScriptingServer>(new ScriptingServer(std::move(impl)));
}

void ScriptingServer::publish(const ScriptingState& state)
{
    {
        std::lock_guard lock(m_impl->mutex);
        // An unchanged state does not wake the bus thread, so the owner may publish as often as it
        // likes.
        if (m_impl->state == state) return;
        m_impl->state = state;
    }
    m_impl->connection->markDirty();
}

std::uint32_t ScriptingServer::eventTypes() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->eventTypes;
}

}  // namespace Corvelane::Platform
