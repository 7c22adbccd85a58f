// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramLibrary.h"

#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "platform/rapidjson/JsonParse.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/ProgramStacks.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

namespace Corvelane::Testing {

namespace {

// The pause between two looks of a wait for the program's state, as the sessions' waits pause.
constexpr auto kLookPause = std::chrono::milliseconds(50);

// Asks `look` again, a pause between two looks, until it is true or `seconds` have passed.
bool lookUntil(const std::function<bool()>& look, int seconds)
{
    // A steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Looking comes before the check of the time, so `look` is asked at least once even with 0
        // seconds, and once more after the last pause.
        if (look()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kLookPause);
    }
}

// A companion app's request, sent from this process: the form's fields URL-encoded in the body.
struct Reply {
    // Stays 0 when no reply came, so a comparison with 200 or 204 also catches a failed
    // connection.
    int status = 0;
    rapidjson::Document json;
    std::string body;
};

// A form field's name or value as curl's --data-urlencode writes it.
std::string formEncoded(const std::string& text)
{
    Platform::ensureCurlInitialised();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    // "a b&c" becomes "a%20b%26c". An empty text passes length 0, for which libcurl measures the
    // string itself and again finds it empty. The result belongs to libcurl and goes back through
    // curl_free, which accepts null.
    char* escaped = handle ? curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size())) : nullptr;
    const std::string encoded = escaped ? escaped : "";
    curl_free(escaped);
    return encoded;
}

// Sends one request to the program's remote on the loopback address. The form {uuid: tables-1,
// name: Tables} becomes "uuid=tables-1&name=Tables"; a token, when given, travels in the
// X-App-Auth header.
Reply request(const std::string& method, const std::string& port, const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& form, const std::string& token = {})
{
    std::string fields;
    for (const auto& [name, value] : form)
        fields += (fields.empty() ? "" : "&") + formEncoded(name) + "=" + formEncoded(value);
    std::vector<std::string> arguments = {"-X", method};
    // A POST gets a body even when its form is empty; other methods get one only when they have
    // fields, as the DELETE of a folder does.
    if (method == "POST" || !form.empty()) arguments.insert(arguments.end(), {"--data", fields});
    if (!token.empty()) arguments.insert(arguments.end(), {"-H", "X-App-Auth: " + token});
    arguments.push_back("http://127.0.0.1:" + port + path);
    const CurlReply sent = runCurl(arguments);
    Reply reply;
    reply.status = sent.status;
    reply.body = sent.body;
    // A body that is not JSON leaves a null document, which `text` and the IsObject checks treat
    // as having no members, so callers need no separate parse error.
    if (!Platform::parseJsonText(reply.json, sent.body)) reply.json.SetNull();
    return reply;
}

Reply post(const std::string& port, const std::string& path,
           const std::vector<std::pair<std::string, std::string>>& form, const std::string& token = {})
{
    return request("POST", port, path, form, token);
}

// Reads a member as text whether it is a string or a whole number, so 7 and "7" both give "7" and
// ids can be put back into a form. A missing member or another kind of value gives an empty
// string.
std::string text(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject() || !object.HasMember(name)) return {};
    const rapidjson::Value& value = object[name];
    if (value.IsString()) return value.GetString();
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    return {};
}

// The pairing code the program shows on its terminal for a companion app ("    12 34 56"),
// the last one shown; empty before it shows.
std::string pairingCode(const std::string& terminal)
{
    // The code must stand alone on its line after four spaces, with a line ending before and after
    // it; "    12 34 56" gives "123456".
    static const std::regex shown("\n    (\\d\\d) (\\d\\d) (\\d\\d)\n");
    const std::string output = readFile(terminal);
    std::string code;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), shown); it != std::sregex_iterator(); ++it)
        code = (*it)[1].str() + (*it)[2].str() + (*it)[3].str();
    return code;
}

// Pairs as the companion app "Tables" and logs in: the session's token, or empty with what
// went wrong in `failed`.
std::string companionToken(const std::string& port, const std::string& terminal, std::string& failed)
{
    // Gives the reason to the caller and returns the empty token that callers test for, so each
    // failing step can leave in one statement.
    const auto refused = [&failed](const std::string& why) {
        failed = "no login: " + why + "\n";
        return std::string();
    };
    const std::string uuid = "tables-1";
    // The program logs that it started a moment before its remote takes pairings (503 until then).
    if (!lookUntil([&] { return text(request("GET", port, "/startup/phase", {}).json, "startupPhase") == "started"; }, 30))
        return refused("the remote never reported the started phase");
    if (const Reply initiated = post(port, "/remote/pairing", {{"command", "initiate"}, {"uuid", uuid}, {"name", "Tables"}});
        initiated.status != 204)
        return refused("pairing initiate status " + std::to_string(initiated.status));
    std::string code;
    // The look itself stores the code, so `code` holds what the successful look read. The terminal
    // file is written by another process and may lag behind the reply to the initiate request.
    if (!lookUntil([&] { return !(code = pairingCode(terminal)).empty(); }, 30))
        return refused("no pairing code on the terminal");
    // The code is sent as a number, so leading zeros are dropped: "012345" goes out as 12345.
    const Reply paired = post(port, "/remote/pairing",
                              {{"command", "request"}, {"uuid", uuid}, {"userkey", std::to_string(std::stoi(code))}});
    const std::string key = text(paired.json, "key");
    if (paired.status != 200 || key.empty()) return refused("pairing refused: " + paired.body);
    const Reply login = post(port, "/remote/login", {{"uuid", uuid}, {"key", key}});
    const std::string token = text(login.json, "token");
    if (login.status != 200 || token.empty()) return refused("no token: " + login.body);
    return token;
}

// The tracks the library's tracks page lists, as the remote reads it (at most `limit`), or
// nothing when the page did not answer.
std::optional<std::size_t> listedTracks(const std::string& port, const std::string& token, std::size_t limit)
{
    // Two requests are needed: the first opens the tracks list and answers with its views, the
    // second asks for the items of the first view, using the ids that view carries.
    const Reply stack = post(port, "/view/stack", {{"viewType", "tracksList"}, {"integerId", "-1"}}, token);
    if (stack.status != 200 || !stack.json.IsObject() || !stack.json.HasMember("views") ||
        !stack.json["views"].IsArray() || stack.json["views"].Empty())
        return std::nullopt;
    const rapidjson::Value& view = stack.json["views"][0];
    std::vector<std::pair<std::string, std::string>> form;
    // Only the ids the view really has are sent back; an absent one is left out rather than sent
    // empty.
    for (const char* name : {"viewType", "integerId", "otherIntegerId"})
        if (view.IsObject() && view.HasMember(name)) form.emplace_back(name, text(view, name));
    form.insert(form.end(), {{"offset", "0"}, {"limit", std::to_string(limit)}});
    const Reply items = post(port, "/view/item", form, token);
    if (items.status != 200 || !items.json.IsObject() || !items.json.HasMember("items") || !items.json["items"].IsArray())
        return std::nullopt;
    // This is the size of one page, never the library's total beyond `limit`: a caller must ask
    // for at least as many as it expects.
    return items.json["items"].Size();
}

// What tests/app/add_music_folder.py does, from this process: pairs as the companion app
// "Tables", adds `folder` through the remote ("-": none) and waits until the library's tracks
// page lists `count` tracks. Empty when it does, else what went wrong. A python started for
// it cost each library more CPU than the program's answers.
std::string addMusicFolder(const std::string& port, const std::string& terminal, const std::string& folder,
                           std::size_t count, bool waitForTracks = true)
{
    std::string failed;
    const std::string token = companionToken(port, terminal, failed);
    if (token.empty()) return failed;
    // "-" skips the adding, for a library whose folder an earlier run already stored.
    if (folder != "-")
        if (const Reply added = post(port, "/settings/local/addfolder", {{"folder", folder}}, token); added.status != 204)
            return "addfolder status " + std::to_string(added.status) + "\n";
    if (!waitForTracks)
        return {};
    std::size_t listed = 0;
    // A page that did not answer counts as 0 and is asked again. More tracks than `count` pass
    // too: for 3 the limit is 20 and 5 listed tracks are enough, while for 50 the limit is 50.
    const bool held = lookUntil(
        [&] {
            // Enough items to count every track of the folder.
            listed = listedTracks(port, token, std::max<std::size_t>(20, count)).value_or(0);
            return listed >= count;
        },
        60);
    return held ? std::string() : "the tracks page listed " + std::to_string(listed) + " of " + std::to_string(count) + "\n";
}

// Adds the folder through the remote ("-": none) and waits until the tracks page lists `count`.
ProgramStep musicFolderStep(const std::string& folder, std::size_t count)
{
    // Captured by value, because the step runs after this function has returned.
    return [folder, count](const std::string& port, const std::string& terminal) {
        return addMusicFolder(port, terminal, folder, count);
    };
}

}  // namespace

// Makes one tone with sox, encodes it once per title as 1.flac, 2.flac and so on, then runs the
// program once to take the folder in. Returns empty on success, else the first failure, leaving
// the files made so far.
std::string makeProgramFlacLibrary(const TempHome& home, const std::string& music,
                                   const std::vector<std::string>& titles, int seconds,
                                   const std::vector<std::string>& albums, const std::vector<std::string>& dates,
                                   const FileRetag& retag)
{
    std::filesystem::create_directories(music);
    const std::string wav = cachedFixtureFile(steadyToneRecipe("-r 44100 -b 16 -c 2", seconds, 440, "0.1"), ".wav");
    if (wav.empty())
        return "sox failed";
    int number = 0;
    std::map<std::string, int> onAlbum;
    for (const std::string& title : titles) {
        // Taken before `number` is raised: file names count from 1, while `albums`, `dates` and
        // `retag` count from 0.
        const std::size_t index = static_cast<std::size_t>(number);
        const std::string flac = music + "/" + std::to_string(++number) + ".flac";
        // A list shorter than `titles` is allowed: later tracks go on the album "Record" and,
        // below, get no date.
        const std::string album = index < albums.size() ? albums[index] : "Record";
        // Track numbers count within each album, so the albums A, B, A give 1, 1, 2.
        std::vector<std::string> tags = {"TITLE=" + title, "ARTIST=Band", "ALBUM=" + album,
                                         "TRACKNUMBER=" + std::to_string(++onAlbum[album])};
        if (index < dates.size()) tags.push_back("DATE=" + dates[index]);
        if (makeTaggedFlac(flac, wav, tags) != 0)
            return "flac failed for " + title;
        // Runs on the finished file before the program has seen it; a text it returns is a failure
        // and ends the making.
        if (retag)
            if (std::string failed = retag(flac, index); !failed.empty()) return failed;
    }
    return whileProgramRuns(home, musicFolderStep(music, titles.size()));
}

ProgramStep addFolderUntilTold(const std::string& folder, const std::string& told, int seconds)
{
    return [folder, told, seconds](const std::string& port, const std::string& terminal) -> std::string {
        // The count of 0 is not used here, since `false` turns off the wait for the tracks page;
        // the terminal's text is the sign of completion instead.
        if (std::string failed = addMusicFolder(port, terminal, folder, 0, false); !failed.empty())
            return failed;
        FileHolds holds(terminal, told);
        if (!lookUntil([&] { return holds(); }, seconds))
            return "the terminal never showed \"" + told + "\"\n" + readFile(terminal);
        return {};
    };
}

ProgramStep untilTold(const std::vector<std::string>& told, int seconds)
{
    // The texts are awaited one after another, each with the full `seconds`: three texts at 10 s
    // may take 30 s in all.
    return [told, seconds](const std::string&, const std::string& terminal) -> std::string {
        for (const auto& text : told) {
            FileHolds holds(terminal, text);
            if (!lookUntil([&] { return holds(); }, seconds))
                return "the terminal never showed \"" + text + "\"\n" + readFile(terminal);
        }
        return {};
    };
}

ProgramStep addFolderUntilListed(const std::string& folder, std::size_t count)
{
    return musicFolderStep(folder, count);
}

std::string companionLogin(const std::string& port, const std::string& terminal, std::string& failed)
{
    return companionToken(port, terminal, failed);
}

std::string untilTracksListed(const std::string& port, const std::string& token, std::size_t count)
{
    std::optional<std::size_t> listed;
    // Here the count must match exactly, unlike in addMusicFolder. The limit lies 20 above it so
    // that surplus tracks show: for 5, a page of 7 fails the comparison. With 0, the page must
    // still answer, since no answer is not equal to 0.
    if (!lookUntil([&] { return (listed = listedTracks(port, token, count + 20)) == count; }, 60))
        return "the tracks page listed " + (listed ? std::to_string(*listed) : std::string("nothing")) + ", not " +
               std::to_string(count) + "\n";
    return {};
}

// `answered` is the status the removal must give, so a refusal can be expected as well. Without a
// `count` the step ends at that answer and does not look at the tracks.
ProgramStep removeFolderUntilListed(const std::string& folder, std::optional<std::size_t> count, int answered)
{
    return [folder, count, answered](const std::string& port, const std::string& terminal) -> std::string {
        std::string failed;
        const std::string token = companionToken(port, terminal, failed);
        if (token.empty()) return failed;
        if (const Reply removed = request("DELETE", port, "/settings/local/folder", {{"folder", folder}}, token);
            removed.status != answered)
            return "removing the folder answered " + std::to_string(removed.status) + " " + removed.body + "\n";
        return count ? untilTracksListed(port, token, *count) : std::string();
    };
}

// Removes a folder while the program is held reading a named pipe, and checks that `goneFirst`
// leaves the settings page before the hold ends. Only after the release does it wait for the
// tracks page to list `count`.
ProgramStep removeFolderWhileHeld(const std::string& folder, const std::string& pipe, const std::string& goneFirst,
                                  std::size_t count)
{
    return [folder, pipe, goneFirst, count](const std::string& port, const std::string& terminal) -> std::string {
        std::string failed;
        const std::string token = companionToken(port, terminal, failed);
        if (token.empty()) return failed;
        // The program opens the pipe for reading once it has come to the held place.
        int writer = -1;
        // Opening a pipe for writing without blocking fails until a reader has it open, so success
        // shows that the program has arrived. Keeping the writer open and silent keeps the reader
        // from meeting an end of file.
        if (!lookUntil([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 60))
            return "the program never came to its held place\n";
        std::string asked;
        // The removal may stay unanswered during the hold, so it is sent from its own thread while
        // this one watches the page. `asked` is read only after the join and needs no lock.
        std::thread asking([&] {
            const Reply removed = request("DELETE", port, "/settings/local/folder", {{"folder", folder}}, token);
            if (removed.status != 204)
                asked = "removing the folder answered " + std::to_string(removed.status) + " " + removed.body + "\n";
        });
        // The settings page lists every watched folder by its path, in quotes.
        std::string page;
        const bool gone = lookUntil(
            [&] {
                const Reply listed = request("GET", port, "/settings/local", {}, token);
                page = listed.body;
                // The quotes make the whole path count: "/m/a" is not found in "/m/ab". Another
                // status than 200 is no proof that the folder is gone.
                return listed.status == 200 && page.find("\"" + goneFirst + "\"") == std::string::npos;
            },
            60);
        ::close(writer);
        // The pipe is closed first, whether or not the folder went: a removal waiting on the held
        // program could otherwise never answer, and the join would not return.
        asking.join();
        if (!gone) return "the settings page kept listing " + goneFirst + ":\n" + page + "\n" + asked;
        return asked.empty() ? untilTracksListed(port, token, count) : asked;
    };
}

std::string programTracksAfterStart(const TempHome& home, std::size_t count)
{
    // No folder is added, so the tracks must come from what an earlier run with this home stored.
    return whileProgramRuns(home, musicFolderStep("-", count));
}

// Starts the program, waits for its remote's port and the end of start-up in the log, runs `step`
// with the port and terminal file, then asks the program to quit. Empty only when start-up, step
// and a quit with status 0 all succeeded.
std::string whileProgramRuns(const TempHome& home, const ProgramStep& step)
{
    // Both variables are changed before the spawn, because a child receives its environment when
    // it starts.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv display("DISPLAY", std::nullopt);
    const std::string terminal = home.dir().file("terminal.out");
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    // A later run continues the log: only what this run wrote counts.
    const std::size_t logged = readFile(logPath).size();
    const pid_t pid = Platform::spawnProgram({programPath()}, {"/dev/null", terminal, terminal});
    if (pid <= 0) return "the program did not start";
    std::string port;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            // With 5000 bytes logged before and 5200 now, only the last 200 are searched. Without
            // the size check, a log shorter than before would make substr throw.
            const std::string all = readFile(logPath);
            const std::string log = all.size() > logged ? all.substr(logged) : std::string();
            port = remoteStartedPort(log);
            // The port alone is not enough: it is logged before start-up has finished.
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));
    std::string failed;
    // The step is skipped when start-up failed, but the program is still told to quit and waited
    // for, so no process is left behind.
    if (ready)
        failed = step(port, terminal);
    ::kill(pid, SIGTERM);
    // A program that never ends on the signal is killed and said so, rather than holding the
    // test until CTest ends it without a word.
    int waited = 0;
    // With WNOHANG, waitpid gives 0 while the program runs and its pid once it has ended. That
    // call also reaps it, so only the killed program below needs waitForProgram.
    const bool ended = Dispatch::MainQueue::instance().runUntil(
        [&] { return waitpid(pid, &waited, WNOHANG) == pid; }, std::chrono::seconds(60));
    if (!ended) {
        // Where it waited, read before it is killed.
        const std::string stacks = threadStacks(pid);
        ::kill(pid, SIGKILL);
        Platform::waitForProgram(pid);
        return "the program did not end within 60 s of the quit signal\n" + readFile(logPath) + stacks;
    }
    // A death by signal fails WIFEXITED. The bad ending is reported ahead of a failed start or
    // step, whose own text is then not returned.
    if (!WIFEXITED(waited) || WEXITSTATUS(waited) != 0)
        return "the program did not quit with 0\n" + readFile(logPath);
    if (!ready) return "the program never finished starting\n" + readFile(terminal);
    if (!failed.empty()) return failed + readFile(logPath);
    return {};
}

std::string nullAlsaConfig(const TempHome& home)
{
    const std::string path = home.dir().file("asound.conf");
    // Loads the system's ALSA settings, then replaces the default device with one that discards
    // sound; the "!" overrides the earlier definition instead of merging with it. The unnamed
    // stream closes at the end of the statement, so the file is complete when its path is
    // returned.
    std::ofstream(path) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    return path;
}

void startOnLibraryTracks(const std::string& database)
{
    // The preferences table must already exist in `database`, as this statement only writes a row.
    sqliteShell(database, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')");
}

}  // namespace Corvelane::Testing
