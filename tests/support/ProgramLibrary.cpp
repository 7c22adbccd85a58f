// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramLibrary.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace Corvelane::Testing {

namespace {

// Adds the folder through the remote ("-": none) and waits until the tracks page lists `count`.
ProgramStep musicFolderStep(const std::string& folder, std::size_t count)
{
    return [folder, count](const std::string& port, const std::string& terminal) {
        const PeerResult run = runPeer({"/usr/bin/python3", sourceDir() + "/tests/app/add_music_folder.py", port,
                                        terminal, folder, std::to_string(count)});
        return run.exitStatus == 0 ? std::string() : run.output + run.errors;
    };
}

}  // namespace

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
        const std::size_t index = static_cast<std::size_t>(number);
        const std::string flac = music + "/" + std::to_string(++number) + ".flac";
        const std::string album = index < albums.size() ? albums[index] : "Record";
        std::vector<std::string> tags = {"TITLE=" + title, "ARTIST=Band", "ALBUM=" + album,
                                         "TRACKNUMBER=" + std::to_string(++onAlbum[album])};
        if (index < dates.size()) tags.push_back("DATE=" + dates[index]);
        if (makeTaggedFlac(flac, wav, tags) != 0)
            return "flac failed for " + title;
        if (retag)
            if (std::string failed = retag(flac, index); !failed.empty()) return failed;
    }
    return whileProgramRuns(home, musicFolderStep(music, titles.size()));
}

std::string programTracksAfterStart(const TempHome& home, std::size_t count)
{
    return whileProgramRuns(home, musicFolderStep("-", count));
}

std::string whileProgramRuns(const TempHome& home, const ProgramStep& step)
{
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
            const std::string all = readFile(logPath);
            const std::string log = all.size() > logged ? all.substr(logged) : std::string();
            port = remoteStartedPort(log);
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));
    std::string failed;
    if (ready)
        failed = step(port, terminal);
    ::kill(pid, SIGTERM);
    // A program that never ends on the signal is killed and said so, rather than holding the
    // test until CTest ends it without a word.
    int waited = 0;
    const bool ended = Dispatch::MainQueue::instance().runUntil(
        [&] { return waitpid(pid, &waited, WNOHANG) == pid; }, std::chrono::seconds(60));
    if (!ended) {
        ::kill(pid, SIGKILL);
        Platform::waitForProgram(pid);
        return "the program did not end within 60 s of the quit signal\n" + readFile(logPath);
    }
    if (!WIFEXITED(waited) || WEXITSTATUS(waited) != 0)
        return "the program did not quit with 0\n" + readFile(logPath);
    if (!ready) return "the program never finished starting\n" + readFile(terminal);
    if (!failed.empty()) return failed + readFile(logPath);
    return {};
}

std::string nullAlsaConfig(const TempHome& home)
{
    const std::string path = home.dir().file("asound.conf");
    std::ofstream(path) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    return path;
}

void startOnLibraryTracks(const std::string& database)
{
    sqliteShell(database, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')");
}

}  // namespace Corvelane::Testing
