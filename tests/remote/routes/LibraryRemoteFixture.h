// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote server over a real library file, with scripted streaming clients and a radio
// directory that answer on threads of their own, and a host that records what the routes
// asked of the desktop. An event client (python3-websockets) can watch the events.

#include "library/playlists/Playlist.h"
#include "remote/routes/RemoteStreamingClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/SourceTree.h"

#include <future>
#include <thread>

namespace Corvelane::Testing {

// Answers every call on a new thread with `outcome`, or drops the completion unanswered.
class ScriptedService {
public:
    // `drop` differs from `fail` in that the completion is never called, as when a service gives
    // no answer.
    enum class Outcome { succeed, fail, drop };
    explicit ScriptedService(std::function<void(const std::string&)> record) : m_record(std::move(record)) {}
    // A std::thread destroyed while still joinable ends the program, so the threads are joined
    // first. The members of a derived class are already gone at this point, so completions that
    // use them must be settled earlier, as the fixture's TearDown does.
    ~ScriptedService() { settle(); }
    // `always`: succeeds whatever the script says.
    void answer(const std::string& call, std::function<void(bool)> done, bool always = false)
    {
        // Recorded before the script is consulted, so a dropped call still shows up in the record.
        m_record(call);
        std::lock_guard lock(m_mutex);
        if (outcome == Outcome::drop && !always) return;
        // The result is fixed when the call is made: changing `outcome` afterwards does not alter
        // an answer already on its way.
        m_threads.emplace_back([done = std::move(done), ok = always || outcome == Outcome::succeed] { done(ok); });
    }
    // Waits for the answers under way.
    void settle()
    {
        // The list is swapped out so that joining happens without the lock. A completion may
        // itself call answer(), which needs the same mutex, and joining under the lock would then
        // never end. A thread started that way lands in the emptied list and is left for the next
        // settle().
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& thread : threads) thread.join();
    }
    Outcome outcome = Outcome::succeed;

private:
    std::function<void(const std::string&)> m_record;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// Records each call as the service word, the method name and the arguments, then answers as the
// script says. Apart from the playlist cache and `entries`, calls leave no trace but the record.
class FakeStreamingClient : public Remote::RemoteStreamingClient, public ScriptedService {
public:
    FakeStreamingClient(Streaming::Service service, std::function<void(const std::string&)> record)
        : ScriptedService(std::move(record)), m_service(service), m_word(Streaming::serviceWord(service))
    {
    }
    Streaming::Service service() const override { return m_service; }
    bool isLoggedIn() const override { return loggedIn; }
    void createFavoriteTrack(const std::string& id, Completion done) override { call("createFavoriteTrack " + id, done); }
    void deleteFavoriteTrack(const std::string& id, Completion done) override { call("deleteFavoriteTrack " + id, done); }
    void createFavoriteAlbum(const std::string& id, Completion done) override { call("createFavoriteAlbum " + id, done); }
    void deleteFavoriteAlbum(const std::string& id, Completion done) override { call("deleteFavoriteAlbum " + id, done); }
    void createFavoriteArtist(std::int64_t id, Completion done) override
    {
        call("createFavoriteArtist " + std::to_string(id), done);
    }
    void deleteFavoriteArtist(std::int64_t id, Completion done) override
    {
        call("deleteFavoriteArtist " + std::to_string(id), done);
    }
    void subscribePlaylist(const std::string& id, Completion done) override { call("subscribePlaylist " + id, done); }
    void unsubscribePlaylist(const std::string& id, Completion done) override
    {
        call("unsubscribePlaylist " + id, done);
    }
    void retrieveInCacheUserPlaylists(Completion done) override
    {
        {
            std::lock_guard lock(m_cacheMutex);
            // The cache is replaced before the answer starts, so a completion that reads
            // cachedUserPlaylists() finds the refreshed list.
            m_cache = onService;
        }
        // The refresh itself always answers, whatever the script says of the edits.
        answer(std::string(m_word) + " retrieveInCacheUserPlaylists", done, true);
    }
    // Returns a copy made under the lock, so the caller can go through it while another thread
    // refreshes the cache.
    std::vector<Data::Playlist> cachedUserPlaylists() const override
    {
        std::lock_guard lock(m_cacheMutex);
        return m_cache;
    }
    // Lets a test start with a cache that differs from `onService`; the next refresh overwrites
    // it.
    void setCache(std::vector<Data::Playlist> playlists)
    {
        std::lock_guard lock(m_cacheMutex);
        m_cache = std::move(playlists);
    }

    // The user's own playlists: each call recorded with its arguments; the one playlist there
    // is lists `entries` (entry ids) with change token 41, and tracks added join its end.
    void createPlaylist(const std::string& title, CreatedPlaylist done) override
    {
        // A success hands out the id "new-7" and a failure an empty one. The new playlist is not
        // added to the cache or to `onService`.
        answer(std::string(m_word) + " createPlaylist " + title, [done](bool ok) { done(ok, ok ? "new-7" : ""); });
    }
    void deletePlaylist(const std::string& id, Completion done) override { call("deletePlaylist " + id, done); }
    void renamePlaylist(const std::string& id, const std::string& title, Completion done) override
    {
        call("renamePlaylist " + id + " " + title, done);
    }
    void setPlaylistDescription(const std::string& id, const std::string& description, Completion done) override
    {
        call("setPlaylistDescription " + id + " " + description, done);
    }
    std::int64_t maxItemCount() const override { return 9999; }
    void getPlaylist(const std::string& id, std::int64_t limit, FetchedPlaylist done) override
    {
        // The body runs on the answering thread, so it sees `entries` as they are then, not as
        // they were at the call. The arguments are captured by value because the caller's may be
        // gone by that time.
        answer(std::string(m_word) + " getPlaylist " + id + " " + std::to_string(limit), [this, id, limit, done](bool ok) {
            if (!ok) return done(false, std::nullopt);
            Data::Playlist playlist(m_service, id);
            playlist.changeToken = 41;
            auto tracks = std::make_shared<std::vector<Data::Track>>();
            {
                std::lock_guard lock(m_cacheMutex);
                // The count covers the whole playlist even when `limit` cuts the list: three
                // entries with a limit of 2 give a count of 3 and two tracks.
                playlist.trackCount = static_cast<int>(entries.size());
                // The index is compared as a signed number, so a limit of zero or below yields no
                // tracks instead of turning into a huge unsigned one.
                for (std::size_t at = 0; at < entries.size() && static_cast<std::int64_t>(at) < limit; ++at) {
                    Data::Track track;
                    track.playlistTrackId = entries[at];
                    tracks->push_back(std::move(track));
                }
            }
            playlist.streamingTracks = std::move(tracks);
            // Called after the lock is released, since the completion may go on to a method that
            // takes m_cacheMutex again.
            done(true, std::move(playlist));
        });
    }
    void addTracksToPlaylist(const std::string& id, const std::vector<std::string>& trackIds, std::int64_t token,
                             Completion done) override
    {
        // Entries grow just for a scripted success, and before the answer starts, so a getPlaylist
        // made from the completion already lists them. The prefix keeps entry ids apart from track
        // ids: track "5" becomes entry "n5".
        if (outcome == Outcome::succeed) {
            std::lock_guard lock(m_cacheMutex);
            for (const auto& track : trackIds) entries.push_back("n" + track);
        }
        call("addTracksToPlaylist " + id + " " + joined(trackIds) + " " + std::to_string(token), done);
    }
    // Recorded only: `entries` keeps its content here, and likewise its order in
    // moveTracksInPlaylist.
    void removeTracksFromPlaylist(const std::string& id, const std::vector<std::string>& entryIds, std::int64_t token,
                                  Completion done) override
    {
        call("removeTracksFromPlaylist " + id + " " + joined(entryIds) + " " + std::to_string(token), done);
    }
    void moveTracksInPlaylist(const std::string& id, const std::vector<std::string>& entryIds, std::int64_t destination,
                              std::int64_t movedAbove, std::int64_t token, Completion done) override
    {
        call("moveTracksInPlaylist " + id + " " + joined(entryIds) + " " + std::to_string(destination) + " " +
                 std::to_string(movedAbove) + " " + std::to_string(token),
             done);
    }

    bool loggedIn = true;
    // What a refresh of the cache fetches.
    std::vector<Data::Playlist> onService;
    // The entry ids of the playlist getPlaylist hands out.
    std::vector<std::string> entries;

private:
    void call(const std::string& what, const Completion& done) { answer(std::string(m_word) + " " + what, done); }
    static std::string joined(const std::vector<std::string>& items)
    {
        std::string text;
        // The comma depends on whether anything was written before: {"a", "b"} gives "a,b". An
        // empty list becomes "-", so the record keeps a visible place for it.
        for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
        return text.empty() ? "-" : text;
    }
    Streaming::Service m_service;
    std::string_view m_word;
    // Guards m_cache and `entries`, which answering threads may read. It is released before
    // answer() is called, so it is never held together with the mutex of ScriptedService. Mutable
    // because the const reader locks it as well.
    mutable std::mutex m_cacheMutex;
    std::vector<Data::Playlist> m_cache;
};

// Its records carry no service word in front: "addRadioFavorite 12".
class FakeRadioDirectory : public Remote::RemoteRadioDirectory, public ScriptedService {
public:
    using ScriptedService::ScriptedService;
    void addRadioFavorite(std::uint64_t id, Completion done) override { answer("addRadioFavorite " + std::to_string(id), done); }
    void removeRadioFavorite(std::uint64_t id, Completion done) override
    {
        answer("removeRadioFavorite " + std::to_string(id), done);
    }
    void addFeedFavorite(std::uint64_t id, Completion done) override { answer("addFeedFavorite " + std::to_string(id), done); }
    void removeFeedFavorite(std::uint64_t id, Completion done) override
    {
        answer("removeFeedFavorite " + std::to_string(id), done);
    }
};

class LibraryRemoteFixture : public RemoteFixture {
protected:
    void SetUp() override
    {
        RemoteFixture::SetUp();
        control->setStartupPhase(3);
        token = pairAndLogin("dev-library");
    }
    void TearDown() override
    {
        // Answers under way may call back into the host and this fixture, so they are waited for
        // before the base class takes its part down.
        for (auto& [service, client] : clients) client->settle();
        if (directory) directory->settle();
        RemoteFixture::TearDown();
        // The preferences refer to the library file, which goes first.
        preferences.reset();
    }
    void configureHost(Remote::RemoteHost& host) override
    {
        // The host's callbacks read the fixture's members at each call, so a test can add a
        // client, set the directory or change what is playing while the server runs.
        host.libraryDatabase = [this] { return database; };
        host.streamingClient = [this](Streaming::Service service) -> std::shared_ptr<Remote::RemoteStreamingClient> {
            // Looked up with find, because operator[] would insert an empty client, which TearDown
            // would then dereference.
            const auto found = clients.find(service);
            return found == clients.end() ? nullptr : found->second;
        };
        host.radioDirectory = [this]() -> std::shared_ptr<Remote::RemoteRadioDirectory> { return directory; };
        host.favoritesChangedOnDesktop = [this](int kind, std::optional<Streaming::Service> service) {
            // "-" takes the place of a missing service, so the text always has the same three
            // parts.
            record("desktop " + std::to_string(kind) + " " +
                   (service ? std::string(Streaming::serviceWord(*service)) : std::string("-")));
        };
        host.currentTrackIdentity = [this] { return playing; };
        host.setTrackFavoriteButton = [this](bool on) { record(std::string("button ") + (on ? "1" : "0")); };
        host.streamingPlaylistsChanged = [this](const std::shared_ptr<Remote::RemoteStreamingClient>& client) {
            record("playlists " + std::string(Streaming::serviceWord(client->service())));
        };
    }
    std::shared_ptr<FakeStreamingClient> addClient(Streaming::Service service)
    {
        auto client = std::make_shared<FakeStreamingClient>(service, [this](const std::string& call) { record(call); });
        // Replaces any earlier client of the same service; TearDown settles just those still in
        // the map.
        clients[service] = client;
        return client;
    }
    CurlReply send(const std::string& method, const std::string& path, const std::string& body)
    {
        // The explicit method overrides the POST that curl assumes with --data, which is how a
        // DELETE can carry a form body.
        return curl({"-X", method, "-H", "X-App-Auth: " + token, "--data", body, url(path)});
    }
    // Runs `action` while an event client watches, until `event` has arrived (or the client
    // gives up); the client's output, one JSON string per message.
    std::string watchEvents(const std::string& event, const std::function<void()>& action)
    {
        // The event becomes part of a JSON string, so its quotes and backslashes need escaping:
        // F{"type" turns into F{\"type\". Control characters are not handled and must not occur in
        // it.
        std::string quoted;
        for (const char c : event) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        const std::string steps = "[{\"until\":\"" + quoted + "\",\"count\":1}]";
        const std::string script = sourceDir() + "/tests/remote/event_client.py";
        const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
        // The client runs on a thread of its own because this one has to keep pumping while the
        // client talks to the server. Everything it needs is captured by value.
        auto client = std::async(std::launch::async, [script, address, token = token, steps] {
            return runPeer({"/usr/bin/python3", script, address, token, steps});
        });
        // An event sent before the client is connected would not reach it, so the action waits.
        // The count must be exactly one: a connection left over from before would upset this.
        pumpUntil([&] { return control->currentServer()->connectionCount() == 1; });
        action();
        // Polls with a zero wait so that pumping goes on; calling get() straight away would block
        // this thread until the client ended.
        pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const auto result = client.get();
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        return result.output;
    }
    // What the routes asked of the services and the desktop since the last look.
    std::vector<std::string> takeRecorded()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> taken;
        // rfind with position 0 matches a prefix only. Entries starting with "clients", "alert" or
        // "load" are left out, while those of the services, "desktop", "button" and "playlists"
        // remain.
        for (auto& call : calls)
            if (call.rfind("clients", 0) != 0 && call.rfind("alert", 0) != 0 && call.rfind("load", 0) != 0)
                taken.push_back(std::move(call));
        // Clears the skipped entries too, so the next look starts from nothing.
        calls.clear();
        return taken;
    }

    // The order of these three members matters: the path is built from the directory and the
    // database from the path, and they are destroyed in reverse.
    TempDir libraryDir;
    std::string libraryPath = libraryDir.file("library.sqlite");
    std::shared_ptr<Data::LibraryDatabase> database = makeNewLibrary(libraryPath);
    std::map<Streaming::Service, std::shared_ptr<FakeStreamingClient>> clients;
    // Empty until a test sets it, and the host then reports that there is no directory.
    std::shared_ptr<FakeRadioDirectory> directory;
    std::optional<std::pair<std::optional<Streaming::Service>, std::string>> playing;
    // Filled in by SetUp and sent with each request and by the event client.
    std::string token;
};

}  // namespace Corvelane::Testing
