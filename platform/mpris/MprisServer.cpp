// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mpris/MprisServer.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/SessionBusConnection.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace Corvelane::Platform {

namespace {

// Serves the player on the session bus by keeping the last published state under a mutex and
// answering property reads from it. publish() and seeked() store values and mark the connection
// dirty; emitChanges() later collects what piled up and sends it as PropertiesChanged and Seeked.
// In the other direction, the sd-bus callbacks read their arguments, post a copied handler to the
// main queue and reply without waiting for it to run. Reading Position is the exception, since it
// waits briefly for the main queue. start() must fill in the Impl and register both tables before
// the connection starts calling back.
constexpr std::chrono::milliseconds kSignalSpacing{250};
// How long a read of the position waits for the main queue's answer before the published
// position answers it: a main thread held up by other work must not hold up every client of
// the bus (a panel reads all properties at once).
constexpr std::chrono::milliseconds kPositionWait{100};


// The path and both interface names are laid down by MPRIS, and clients look for exactly these;
// only the end of the bus name varies, added in start().
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

void logProblem(const std::string& text)
{
    // The platform layer has no logger of its own: the caller logs a missing server.
    (void)text;
}

// The signalled properties whose values differ between two states.
std::vector<std::string> changedNames(const MprisState& before, const MprisState& after)
{
    // Each name must be spelled as in kPlayerTable and carry kChange there, because sd-bus looks
    // it up to build the signal. positionUs is left out since Position is not signalled, and
    // canSetVolume since no property shows it.
    std::vector<std::string> names;
    if (after.playbackStatus != before.playbackStatus)
        names.emplace_back("PlaybackStatus");
    if (after.loopStatus != before.loopStatus)
        names.emplace_back("LoopStatus");
    if (after.shuffle != before.shuffle)
        names.emplace_back("Shuffle");
    if (after.volume != before.volume)
        names.emplace_back("Volume");
    // Six fields share one property, so a change of the title alone sends the whole Metadata map
    // again, and a new track that differs in all six still adds the name once.
    if (after.trackId != before.trackId || after.title != before.title || after.album != before.album ||
        after.artists != before.artists || after.lengthUs != before.lengthUs || after.url != before.url)
        names.emplace_back("Metadata");
    if (after.canGoNext != before.canGoNext)
        names.emplace_back("CanGoNext");
    if (after.canGoPrevious != before.canGoPrevious)
        names.emplace_back("CanGoPrevious");
    if (after.canPlay != before.canPlay)
        names.emplace_back("CanPlay");
    if (after.canPause != before.canPause)
        names.emplace_back("CanPause");
    if (after.canSeek != before.canSeek)
        names.emplace_back("CanSeek");
    if (after.canControl != before.canControl)
        names.emplace_back("CanControl");
    return names;
}

}  // namespace

// Shared by the publishing threads and the bus thread. The connection, identity and handlers are
// set in start() before the bus runs and are not replaced afterwards, so they are read without the
// mutex; the commands, states and pending signals need it.
struct MprisServer::Impl {
    // Being declared first, it would by default be destroyed last, after the mutex and the states
    // its callbacks use; this is why the destructor resets it by hand.
    std::unique_ptr<SessionBusConnection> connection;
    std::string identity;
    MprisHandlers handlers;

    std::mutex mutex;
    // Under `mutex`; empty until the application gives them.
    std::function<void()> raise;
    // Set and replaced through setApplicationCommands(), even while the bus is running, so
    // callbacks copy it under the lock and run the copy elsewhere.
    std::function<void()> quit;
    MprisState state;
    // The state as of the last emitChanges() run, which compares against it and then moves it
    // forward. It starts equal to `state`, so nothing is signalled before a first change.
    MprisState signalled;
    // Under `mutex`: every property whose value changed since the last signal, even when it
    // came back to the signalled value. A client may have read the value between (a property
    // read is answered from the live state), and a change that only went back would leave it
    // believing that value, a pause for a track that plays, for as long as nothing else changes.
    std::vector<std::string> changedSinceSignal;
    // One slot, not a queue: seeks to 10 s and then 30 s before the next emission give a single
    // Seeked with 30000000.
    bool pendingSeeked = false;
    std::int64_t seekedUs = 0;

    // The bus thread reads the members above: it stops before they go.
    ~Impl() { connection.reset(); }

    // Bus thread: while a PropertiesChanged is built, the state it signals. Its values are
    // read through the same getters as a property read; taken from the live state they could
    // be of a later publish than the one compared, and the change after it, seen as no
    // change, would never be signalled.
    const MprisState* emitting = nullptr;

    MprisState snapshot()
    {
        // `emitting` is set and read on the bus thread alone, so it needs no lock. It is checked
        // first because the getters run inside the emit call and must see the state being
        // signalled.
        if (emitting)
            return *emitting;
        std::lock_guard lock(mutex);
        return state;
    }

    // Hands a command to the main queue; the bus thread never waits for it.
    void post(std::function<void()> job) { Dispatch::runOnMain(std::move(job)); }

    // Bus thread: the position now, asked of the main queue; `published` when it does not
    // answer within kPositionWait.
    std::int64_t livePosition(std::int64_t published)
    {
        const auto now = readOnMainWithin(
            handlers.position ? std::function<double()>([read = handlers.position] { return double(read()); })
                              : std::function<double()>(),
            kPositionWait);
        // The trip through double loses nothing for real positions: whole microseconds stay exact
        // up to 2^53, about 285 years.
        return now ? static_cast<std::int64_t>(*now) : published;
    }

    // Runs on the bus thread. It takes everything pending in one locked step, then builds the
    // messages unlocked, so publish() is not held up by the bus and the getters may call
    // snapshot().
    void emitChanges(sd_bus* bus)
    {
        MprisState now;
        MprisState before;
        bool seekedNow = false;
        std::int64_t seekedAt = 0;
        std::vector<std::string> taken;
        {
            std::lock_guard lock(mutex);
            now = state;
            before = signalled;
            signalled = state;
            // The swap leaves the shared list empty, so a change published from here on counts
            // towards the next signal.
            taken.swap(changedSinceSignal);
            seekedNow = std::exchange(pendingSeeked, false);
            seekedAt = seekedUs;
        }
        // Joins the net difference with the names collected in between. If Playing goes to Paused
        // and back before this run, the comparison finds nothing, but `taken` holds
        // PlaybackStatus, so Playing is signalled again.
        std::vector<std::string> names = changedNames(before, now);
        for (auto& name : taken)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        if (!names.empty()) {
            // sd-bus wants a null-terminated array of char pointers. They point into the strings
            // of `names`, which must not change or go away until the emit call returns.
            std::vector<char*> list;
            for (auto& name : names)
                list.push_back(name.data());
            list.push_back(nullptr);
            emitting = &now;
            // sd-bus calls playerGet for each listed name before this returns, which is why a
            // pointer to the local `now` is enough and is cleared straight afterwards.
            sd_bus_emit_properties_changed_strv(bus, kObjectPath, kPlayerInterface, list.data());
            emitting = nullptr;
        }
        // Sent after the properties, so when a track change and a jump fall together, a client
        // learns of the new track before the position within it.
        if (seekedNow)
            sd_bus_emit_signal(bus, kObjectPath, kPlayerInterface, "Seeked", "x", static_cast<int64_t>(seekedAt));
    }
};

namespace {

using Impl = MprisServer::Impl;

// The pointer is the impl.get() that start() registers with both tables; it stays valid because
// the Impl lives on the heap and does not move when its unique_ptr does.
Impl& self(void* userdata)
{
    return *static_cast<Impl*>(userdata);
}

int appendString(sd_bus_message* reply, const std::string& text)
{
    return sd_bus_message_append(reply, "s", text.c_str());
}

// --- org.mpris.MediaPlayer2 ---

int rootGet(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
            sd_bus_error*)
{
    if (!std::strcmp(property, "Identity"))
        return appendString(reply, self(userdata).identity);
    if (!std::strcmp(property, "DesktopEntry"))
        return appendString(reply, "corvelane-forge");
    // A null list is appended as an empty array, in keeping with OpenUri, which refuses every
    // address.
    if (!std::strcmp(property, "SupportedUriSchemes") || !std::strcmp(property, "SupportedMimeTypes"))
        return sd_bus_message_append_strv(reply, nullptr);
    Impl& impl = self(userdata);
    std::lock_guard lock(impl.mutex);
    // sd-bus reads a "b" argument as an int, so booleans are passed as 0 or 1. Whether the command
    // is set is the answer itself; no separate flag has to be kept in step.
    if (!std::strcmp(property, "CanQuit"))
        return sd_bus_message_append(reply, "b", impl.quit ? 1 : 0);
    if (!std::strcmp(property, "CanRaise"))
        return sd_bus_message_append(reply, "b", impl.raise ? 1 : 0);
    return sd_bus_message_append(reply, "b", 0);  // HasTrackList
}

// Serves both Raise and Quit, told apart by the member name. The caller gets an empty success
// reply even when no command is set.
int applicationMethod(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Impl& impl = self(userdata);
    std::function<void()> command;
    {
        std::lock_guard lock(impl.mutex);
        // Copied under the lock, so setApplicationCommands() may replace the original while this
        // copy waits on the main queue.
        command = std::strcmp(sd_bus_message_get_member(message), "Quit") == 0 ? impl.quit : impl.raise;
    }
    if (command)
        impl.post(std::move(command));
    return sd_bus_reply_method_return(message, "");
}

// --- org.mpris.MediaPlayer2.Player ---

int appendMetadata(sd_bus_message* reply, const MprisState& state)
{
    // Builds an a{sv} map. `r` carries the first error through the remaining steps, each of which
    // is skipped once it is negative, and the caller returns it to sd-bus.
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0)
        return r;
    r = appendVariant(reply, "mpris:trackid", "o", state.trackId.c_str());
    // A length of zero or less, like an empty title, album, address or artist list, leaves its key
    // out instead of sending an empty value. The track id is the one key that is sent regardless.
    if (r >= 0 && state.lengthUs > 0) {
        const int64_t length = state.lengthUs;
        r = appendVariant(reply, "mpris:length", "x", &length);
    }
    if (r >= 0 && !state.title.empty())
        r = appendVariant(reply, "xesam:title", "s", state.title.c_str());
    if (r >= 0 && !state.album.empty())
        r = appendVariant(reply, "xesam:album", "s", state.album.c_str());
    if (r >= 0 && !state.url.empty())
        r = appendVariant(reply, "xesam:url", "s", state.url.c_str());
    if (r >= 0 && !state.artists.empty()) {
        // The artists are a list inside the variant, so the entry is built by hand: entry, key,
        // variant of "as", strings. The two closes that follow end the variant and then the entry;
        // the last one ends the whole map.
        r = sd_bus_message_open_container(reply, 'e', "sv");
        if (r >= 0)
            r = sd_bus_message_append(reply, "s", "xesam:artist");
        if (r >= 0)
            r = sd_bus_message_open_container(reply, 'v', "as");
        if (r >= 0) {
            std::vector<char*> list;
            // The array needs writable char pointers and `state` is const, so copies are made;
            // they must outlive the append call below.
            std::vector<std::string> copies = state.artists;
            for (auto& artist : copies)
                list.push_back(artist.data());
            list.push_back(nullptr);
            r = sd_bus_message_append_strv(reply, list.data());
        }
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    return r;
}

int playerGet(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
              sd_bus_error*)
{
    Impl& impl = self(userdata);
    // A copy, with the lock already released. Position may then wait for the main queue; holding
    // the mutex meanwhile would block a publish() made there, and the answer could not arrive in
    // time.
    const MprisState state = impl.snapshot();
    const std::string name = property;
    if (name == "PlaybackStatus")
        return appendString(reply, state.playbackStatus);
    if (name == "LoopStatus")
        return appendString(reply, state.loopStatus);
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate")
        return sd_bus_message_append(reply, "d", 1.0);
    if (name == "Shuffle")
        return sd_bus_message_append(reply, "b", static_cast<int>(state.shuffle));
    if (name == "Metadata")
        return appendMetadata(reply, state);
    if (name == "Volume")
        return sd_bus_message_append(reply, "d", state.volume);
    if (name == "Position")
        return sd_bus_message_append(reply, "x", static_cast<int64_t>(impl.livePosition(state.positionUs)));
    // The last branch takes any name not matched above, so a new boolean property in kPlayerTable
    // needs its own branch here or it would answer with canControl.
    const bool value = name == "CanGoNext"       ? state.canGoNext
                       : name == "CanGoPrevious" ? state.canGoPrevious
                       : name == "CanPlay"       ? state.canPlay
                       : name == "CanPause"      ? state.canPause
                       : name == "CanSeek"       ? state.canSeek
                                                 : state.canControl;
    return sd_bus_message_append(reply, "b", static_cast<int>(value));
}

// A set does not touch the stored state: it checks the value and posts it to the handler. Clients
// see the new value once the application publishes it. Returning 0 reports success, a negative
// value an error.
int playerSet(sd_bus*, const char*, const char*, const char* property, sd_bus_message* value, void* userdata,
              sd_bus_error* error)
{
    Impl& impl = self(userdata);
    const std::string name = property;
    if (name == "LoopStatus") {
        const char* text = nullptr;
        int r = sd_bus_message_read(value, "s", &text);
        if (r < 0)
            return r;
        const std::string status = text ? text : "";
        if (status != "None" && status != "Track" && status != "Playlist")
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "LoopStatus is None, Track or Playlist");
        // The handler is copied into the job, so the job does not depend on the Impl when it runs.
        // The text is copied too, since `text` points into the message.
        impl.post([handler = impl.handlers.setLoopStatus, status] { handler(status); });
        return 0;
    }
    if (name == "Shuffle") {
        int on = 0;
        int r = sd_bus_message_read(value, "b", &on);
        if (r < 0)
            return r;
        impl.post([handler = impl.handlers.setShuffle, on] { handler(on != 0); });
        return 0;
    }
    if (name == "Volume") {
        double volume = 0;
        int r = sd_bus_message_read(value, "d", &volume);
        if (r < 0)
            return r;
        // NaN and infinity are legal D-Bus doubles and are stopped here; a finite value is passed
        // on as received.
        if (!std::isfinite(volume))
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Volume must be a finite number");
        if (!impl.snapshot().canSetVolume)
            return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED,
                                    "The output device has no volume control and the software volume is off");
        impl.post([handler = impl.handlers.setVolume, volume] { handler(volume); });
        return 0;
    }
    if (name == "Rate") {
        // The value is read whatever it is: a set whose value is left unread is never answered.
        double rate = 0;
        int r = sd_bus_message_read(value, "d", &rate);
        if (r < 0)
            return r;
        if (rate != 1.0)
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The rate is 1.0, the minimum and maximum rate");
        return 0;
    }
    return sd_bus_error_set(error, SD_BUS_ERROR_PROPERTY_READ_ONLY, "The property cannot be set");
}

// Six methods without arguments share this callback. Previous is the fallback branch, so another
// method bound to it in kPlayerTable needs a branch of its own.
int transport(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Impl& impl = self(userdata);
    const std::string member = sd_bus_message_get_member(message);
    const MprisHandlers& h = impl.handlers;
    std::function<void()> job = member == "Play"        ? h.play
                                : member == "Pause"     ? h.pause
                                : member == "PlayPause" ? h.playPause
                                : member == "Stop"      ? h.stop
                                : member == "Next"      ? h.next
                                                        : h.previous;
    impl.post(std::move(job));
    return sd_bus_reply_method_return(message, "");
}

int seekMethod(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Impl& impl = self(userdata);
    int64_t offset = 0;
    int r = sd_bus_message_read(message, "x", &offset);
    if (r < 0)
        return r;
    // The offset is relative and signed: -5000000 asks for five seconds back. It is handed on
    // without being checked against the track's length.
    impl.post([handler = impl.handlers.seek, offset] { handler(offset); });
    return sd_bus_reply_method_return(message, "");
}

int setPositionMethod(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Impl& impl = self(userdata);
    const char* track = nullptr;
    int64_t position = 0;
    int r = sd_bus_message_read(message, "ox", &track, &position);
    if (r < 0)
        return r;
    // The id is copied out of the message and handed on with the position, not compared with the
    // published trackId here. The handler gets both and can tell a request meant for an earlier
    // track.
    impl.post([handler = impl.handlers.setPosition, id = std::string(track ? track : ""), position] {
        handler(id, position);
    });
    return sd_bus_reply_method_return(message, "");
}

int openUri(sd_bus_message*, void*, sd_bus_error* error)
{
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "Opening addresses is not supported");
}

// CONST tells clients that they may cache the value, so it is set just on properties that stay the
// same while the server runs. CanQuit and CanRaise lack it because they change when the commands
// are given.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", applicationMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", applicationMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", rootGet, 0, 0),
    SD_BUS_PROPERTY("CanRaise", "b", rootGet, 0, 0),
    SD_BUS_PROPERTY("DesktopEntry", "s", rootGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", rootGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", rootGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", rootGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", rootGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Marks a property as announced with its new value in PropertiesChanged. Each name from
// changedNames() needs it in the table below.
constexpr auto kChange = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// Position goes without kChange, so clients read it when they need it and learn of jumps through
// Seeked. The value signatures must match what playerGet appends and playerSet reads.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", transport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", seekMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", setPositionMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", openUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", playerGet, 0, kChange),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", playerGet, playerSet, 0, kChange | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", playerGet, playerSet, 0, kChange | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", playerGet, playerSet, 0, kChange | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Metadata", "a{sv}", playerGet, 0, kChange),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", playerGet, playerSet, 0, kChange | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", playerGet, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", playerGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", playerGet, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", playerGet, 0, kChange),
    SD_BUS_PROPERTY("CanGoPrevious", "b", playerGet, 0, kChange),
    SD_BUS_PROPERTY("CanPlay", "b", playerGet, 0, kChange),
    SD_BUS_PROPERTY("CanPause", "b", playerGet, 0, kChange),
    SD_BUS_PROPERTY("CanSeek", "b", playerGet, 0, kChange),
    SD_BUS_PROPERTY("CanControl", "b", playerGet, 0, kChange),
    SD_BUS_VTABLE_END,
};

}  // namespace

MprisServer::MprisServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defaulted here, where Impl is complete. Destroying the Impl drops the connection first, before
// the members its callbacks use.
MprisServer::~MprisServer() = default;

std::unique_ptr<MprisServer> MprisServer::start(const std::string& name, const std::string& identity,
                                                MprisHandlers handlers)
{
    auto impl = std::make_unique<Impl>();
    impl->identity = identity;
    impl->handlers = std::move(handlers);
    impl->connection = SessionBusConnection::open();
    if (!impl->connection) {
        logProblem("no session bus");
        return nullptr;
    }
    // Both interfaces are registered before the name is requested, so a client that sees the name
    // appear finds the object behind it. If any step fails, returning null destroys the Impl and
    // its connection with it.
    if (!impl->connection->addObject(kObjectPath, kRootInterface, kRootTable, impl.get()) ||
        !impl->connection->addObject(kObjectPath, kPlayerInterface, kPlayerTable, impl.get()) ||
        !impl->connection->requestName("org.mpris.MediaPlayer2." + name))
        return nullptr;
    Impl* raw = impl.get();
    // A renderer's flood of events (thousands a second) would reach every desktop client as
    // as many signals: they are folded into at most four a second, the last state included.
    impl->connection->start([raw](sd_bus* bus) { raw->emitChanges(bus); }, kSignalSpacing);
    return std::unique_ptr<MprisServer>(new MprisServer(std::move(impl)));
}

// Stores the state and leaves the sending to emitChanges(). An equal state returns without waking
// the bus; one that differs only in position is stored for later reads but adds no name to signal.
void MprisServer::publish(const MprisState& state)
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->state == state)
            return;
        auto& changed = m_impl->changedSinceSignal;
        // Compared with the previous publish, not with the last signalled state, so a value that
        // changes and returns is still recorded. Each name is kept once, however often it changes.
        for (auto& name : changedNames(m_impl->state, state))
            if (std::find(changed.begin(), changed.end(), name) == changed.end()) changed.push_back(std::move(name));
        m_impl->state = state;
    }
    // Marked after the state is stored and the lock released, so the emission that follows finds
    // the new values.
    m_impl->connection->markDirty();
}

void MprisServer::seeked(std::int64_t positionUs)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->pendingSeeked = true;
        m_impl->seekedUs = positionUs;
        // The stored position moves as well, so a Position read that falls back to the published
        // value does not give the place before the jump.
        m_impl->state.positionUs = positionUs;
    }
    m_impl->connection->markDirty();
}

// Either function may be empty, which turns its flag false again. Nothing is signalled; clients
// see the change at their next read of CanRaise or CanQuit.
void MprisServer::setApplicationCommands(std::function<void()> raise, std::function<void()> quit)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->raise = std::move(raise);
    m_impl->quit = std::move(quit);
}

}  // namespace Corvelane::Platform
