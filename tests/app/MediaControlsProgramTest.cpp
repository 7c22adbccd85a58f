// SPDX-License-Identifier: GPL-3.0-or-later
// The program on a private session bus, driven the way desktop media keys and widgets drive
// it (through playerctl), with a stand-in login manager (python3-dbusmock's logind template)
// answering as the system bus.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace TestFile_app_MediaControlsProgramTest {

using namespace Corvelane;

namespace {

// Two 30-second tracks, an ALSA configuration whose default device is a file, and a shell
// script run under its own session bus. `steps` may use `expect COMMAND VALUE NAME`, which
// waits a bounded while for COMMAND to print VALUE and prints NAME=<last value>, `$p`
// (playerctl for this player) and `$pid` (the program).
struct BusSession {
    Testing::TempHome home;
    Testing::TempDir dir;
    std::unique_ptr<Testing::ScopedEnv> alsa;

    BusSession()
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \""
               << dir.file("out.raw") << "\"\n format \"raw\"\n}\n";
        alsa = std::make_unique<Testing::ScopedEnv>("ALSA_CONFIG_PATH", dir.file("asound.conf"));
        for (const auto& [name, tone] : {std::pair{"one", 440}, std::pair{"two", 660}, std::pair{"three", 880}})
            EXPECT_EQ(Testing::makeFixtureFile(dir.file(std::string(name) + ".wav"),
                                               Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 30, tone, "0.3")),
                      0);
    }

    // Starts the program with `files` (names of the tracks made above, or file names in the
    // folder) on its command line; `beforeStart` runs just before it (`$logind` is the
    // stand-in login manager's process).
    std::string run(const std::string& steps, bool withLogind, const std::vector<std::string>& files = {"one", "two"},
                    const std::string& beforeStart = {})
    {
        const std::string script = dir.file("drive.sh");
        {
            std::ofstream out(script);
            out << "p='playerctl -p corvelane'\n"
                   // A query of the player that playerctl follows waits for the player's change
                   // itself (one playerctl prints the value, then each change), where a poll
                   // started one every twentieth of a second; positions and pipelines are polled.
                   "follow() { local v= line fd follower; exec {fd}< <(eval \"exec timeout ${3:-15} $1 --follow\" 2>/dev/null); "
                   "follower=$!; while IFS= read -r -u \"$fd\" line; do v=$line; [ \"$v\" = \"$2\" ] && break; done; "
                   "kill \"$follower\" 2>/dev/null; exec {fd}<&-; printf '%s' \"$v\"; }\n"
                   "expect() { case \"$1\" in *'|'*|*';'*|*position*) ;; \"$p \"*) v=$(follow \"$1\" \"$2\"); "
                   "echo \"$3=$v\"; return ;; esac; "
                   "for i in $(seq 1 200); do v=$(eval \"$1\" 2>/dev/null); [ \"$v\" = \"$2\" ] && break; "
                   "pause 0.05; done; echo \"$3=$v\"; }\n"
                   // The pause between two polls is a read that nothing answers, on a pipe the
                   // script holds both ends of: a sleep started for each round cost more than
                   // the round's question.
                   "exec {pausing}<> <(:)\n"
                   "pause() { read -r -t \"$1\" -u \"$pausing\" _ || true; }\n"
                   // The desktop shows a start under way as playing; its position moves once the
                   // sound began (a digit other than 0), and only then do next and previous act.
                   "started() { local v; v=$($p position); [ -n \"${v//[.0]/}\" ] && echo yes; }\n";
            if (withLogind)
                out << "export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS\n"
                       "/usr/bin/python3 -m dbusmock --template logind >/dev/null 2>&1 &\n"
                       "logind=$!\n"
                       // One gdbus waits for the stand-in's name, where a poll started one a round.
                       "expect 'gdbus wait --system --timeout 15 org.freedesktop.login1 && "
                       "gdbus introspect --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
                       ">/dev/null && echo up' up logind\n"
                       "inhibitors() { gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
                       "-m org.freedesktop.login1.Manager.ListInhibitors | grep -o \"'Corvelane Forge'\" | wc -l; }\n";
            out << beforeStart << "'" << Testing::programPath() << "'";
            for (const auto& name : files)
                out << " '" << dir.file(name.find('.') == std::string::npos ? name + ".wav" : name) << "'";
            // What the program writes on its terminal (a pairing's code) goes to a file.
            out << " >'" << terminal() << "' 2>&1 &\npid=$!\n" << steps;
        }
        std::string output;
        EXPECT_EQ(Testing::runCommand("dbus-run-session -- bash '" + script + "' 2>/dev/null", &output), 0) << output;
        return output;
    }

    std::string logPath() const { return home.dataHome() + "/Corvelane/corvelane_forge.log"; }
    std::string programLog() const { return Testing::readFile(logPath()); }
    std::string terminal() const { return dir.file("terminal.txt"); }

    // Steps that pair a companion app with the program and write each info line it is sent,
    // as "line TEXT", to `lines`: without windows the program's words go there.
    std::string companionSteps(const std::string& lines) const
    {
        return "/usr/bin/python3 '" + Testing::sourceDir() + "/tests/app/companion_lines.py' '" + logPath() + "' '" +
               terminal() + "' '" + lines + "' &\ncompanion=$!\n"
               // A start on a loaded machine may take longer than `expect`'s bound.
               "for i in $(seq 1 600); do grep -q '^ready$' '" + lines + "' && break; pause 0.05; done\n"
               "echo companion=$(grep -c '^ready$' '" + lines + "')\n";
    }
};

bool peersPresent()
{
    return Testing::runCommand("command -v playerctl >/dev/null && command -v dbus-run-session >/dev/null && "
                               "command -v gdbus >/dev/null") == 0;
}

// `log`, the program's own, shown with a missing line when given.
void expectLines(const std::string& output, const std::vector<std::string>& lines, const std::string& log = {})
{
    for (const auto& line : lines)
        EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output << log;
}

}  // namespace

TEST(MediaControlsProgram, PlayerctlReportsAndControlsThePlayer)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    const std::string output = session.run("expect \"$p status\" Playing status\n"
                                           "expect \"$p metadata --format '{{title}}|{{mpris:length}}'\" 'one|30000000' meta\n"
                                           "$p pause; expect \"$p status\" Paused paused\n"
                                           "$p play-pause; expect \"$p status\" Playing resumed\n"
                                           "$p position 12; expect \"$p position | cut -d. -f1\" 12 position\n"
                                           // The file device has no mixer: the software volume
                                           // stands in for the device's from the first start.
                                           "$p volume 0.25; expect \"$p volume\" 0.250000 volume\n"
                                           "$p loop Playlist; expect \"$p loop\" Playlist loop\n"
                                           "$p shuffle On; expect \"$p shuffle\" On shuffle\n"
                                           "$p next; expect \"$p metadata --format '{{title}}'\" two next\n"
                                           "$p previous; expect \"$p metadata --format '{{title}}'\" one previous\n"
                                           "$p stop; expect \"$p status\" Stopped stopped\n"
                                           "kill -TERM $pid; wait $pid; echo exit=$?\n",
                                           false);
    expectLines(output, {"status=Playing", "meta=one|30000000", "paused=Paused", "resumed=Playing", "position=12",
                         "volume=0.250000", "loop=Playlist", "shuffle=On", "next=two", "previous=one",
                         "stopped=Stopped", "exit=0"});
}

// "UseMediaKeys" 0: the player stays on the bus for what plays, but the desktop's controls
// are offered as unavailable and do nothing. The script's own Pause, queued on the main queue
// after the ignored Next, shows when that Next had its turn. The desktop shows a player that is
// still starting as playing, while a script's Pause acts only once it plays: the script waits
// for its own object to say playing before it sends the Next and the Pause.
TEST(MediaControlsProgram, WithoutMediaKeysThePlayerIsShownButNotControlled)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "playerctl, gdbus, busctl or dbus-run-session missing";
    BusSession session;
    Util::UserDefaults::setInteger("UseMediaKeys", 0);
    const std::string output = session.run(
        "player='gdbus call --session -d org.mpris.MediaPlayer2.corvelane -o /org/mpris/MediaPlayer2'\n"
        "get=\"$player -m org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player\"\n"
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "expect \"$p status\" Playing status\n"
        "expect 'busctl --user get-property $o PlayingTrackTitle' 's \"one\"' title\n"
        "expect 'busctl --user get-property $o PlayerState' 'u 1800426320' playing\n"
        "for can in CanGoNext CanGoPrevious CanPlay CanPause CanSeek; do echo \"$can=$($get $can)\"; done\n"
        "$player -m org.mpris.MediaPlayer2.Player.Next >/dev/null\n"
        "busctl --user call $o Pause\n"
        "expect 'busctl --user get-property $o PlayerState' 'u 1800426352' paused\n"
        "echo after=$(busctl --user get-property $o PlayingTrackTitle)\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false);
    expectLines(output, {"status=Playing", "title=s \"one\"", "playing=u 1800426320", "CanGoNext=(<false>,)", "CanGoPrevious=(<false>,)",
                         "CanPlay=(<false>,)", "CanPause=(<false>,)", "CanSeek=(<false>,)", "paused=u 1800426352",
                         "after=s \"one\"", "exit=0"});
}

// The desktop's "Quit" takes the ordinary quit (the queue saved, status 0); without a window
// there is nothing to raise.
TEST(MediaControlsProgram, TheDesktopsQuitSavesAndEndsAndNothingIsRaisedWithoutAWindow)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    const std::string output = session.run(
        "root='gdbus call --session -d org.mpris.MediaPlayer2.corvelane -o /org/mpris/MediaPlayer2'\n"
        "get=\"$root -m org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2\"\n"
        "expect \"$p status\" Playing status\n"
        "expect \"$get CanQuit\" '(<true>,)' canquit\n"
        "echo \"canraise=$($get CanRaise)\"\n"
        "echo \"entry=$($get DesktopEntry)\"\n"
        "$root -m org.mpris.MediaPlayer2.Quit >/dev/null\n"
        "expect \"kill -0 $pid 2>/dev/null || echo gone\" gone ended\n"
        "kill -KILL $pid 2>/dev/null; wait $pid; echo exit=$?\n"
        "echo queue=$(sqlite3 \"$XDG_DATA_HOME/Corvelane/CorvelaneDatabase.sqlite\" "
        "\"SELECT json_array_length(value) FROM preferences WHERE name = 'SavedPlayQueue'\")\n",
        false);
    expectLines(output, {"status=Playing", "canquit=(<true>,)", "canraise=(<false>,)", "entry=(<'corvelane-forge'>,)",
                         "ended=gone", "exit=0", "queue=2"});
}

TEST(MediaControlsProgram, TheLoginManagerSeesOneInhibitorOnlyWhilePlaying)
{
    if (!peersPresent() || Testing::runCommand("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
        FAIL() << "python3-dbusmock missing";
    BusSession session;
    const std::string output = session.run("expect \"$p status\" Playing status\n"
                                           "expect inhibitors 1 playing\n"
                                           "$p stop; expect inhibitors 0 stopped\n"
                                           "$p play; expect inhibitors 1 again\n"
                                           "expect started yes started\n"
                                           "$p next; expect \"$p metadata --format '{{title}}'\" two next\n"
                                           "expect inhibitors 1 still\n"
                                           "kill -TERM $pid; wait $pid; echo exit=$?\n"
                                           "expect inhibitors 0 quit\n",
                                           true);
    expectLines(output, {"logind=up", "status=Playing", "playing=1", "stopped=0", "again=1", "started=yes", "next=two",
                         "still=1", "exit=0", "quit=0"});
}

// The scripting object on the same private bus: state codes, commands, the position and a
// track replaced by a FLAC file that the test makes with flac.
TEST(MediaControlsProgram, ScriptsDriveThePlayerThroughItsOwnObject)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null && command -v flac >/dev/null") != 0)
        FAIL() << "busctl or flac missing";
    BusSession session;
    const std::string three = session.dir.file("three.flac");
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + session.dir.file("three.wav") +
                                  "' synth 20 sine 880 vol 0.3 && flac --silent -o '" +
                                  three + "' '" + session.dir.file("three.wav") + "'"),
              0);
    const std::string output = session.run(
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "get() { busctl --user get-property $o $1; }\n"
        "call() { busctl --user call $o \"$@\"; }\n"
        "expect 'get PlayerState' 'u 1800426320' playing\n"
        "expect 'get PlayingTrackTitle' 's \"one\"' title\n"
        "call Pause; expect 'get PlayerState' 'u 1800426352' paused\n"
        "call Pause; sleep 0.3; echo still=$(get PlayerState)\n"
        "call Resume; expect 'get PlayerState' 'u 1800426320' resumed\n"
        "busctl --user set-property $o PlayerPosition d 12; expect \"get PlayerPosition | cut -d' ' -f2 | cut -d. -f1\" 12 position\n"
        "busctl --user -- set-property $o PlayerPosition d -3 2>/dev/null; echo negative=$?\n"
        "busctl --user set-property $o PlayerPosition d nan 2>/dev/null; echo nan=$?\n"
        "busctl --user set-property $o EventTypesReported u 42; echo events=$(get EventTypesReported)\n"
        "busctl --user set-property $o EventTypesReported u 1799714384; echo events=$(get EventTypesReported)\n"
        "call SetPlayingTrack 'a{sv}' 2 Type u 1800685164 URL s 'file://" + three + "'\n"
        "expect 'get PlayingTrackTitle' 's \"three\"' replaced\n"
        "expect 'get PlayingTrackUrl' 's \"file://" + three + "\"' url\n"
        "expect 'get PlayerState' 'u 1800426320' playsit\n"
        "call SetPlayingTrack 'a{sv}' 1 URL s 'file://" + three + "'; echo notype=$?\n"
        "call Stop; expect 'get PlayerState' 'u 1800426323' stopped\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false);
    expectLines(output, {"playing=u 1800426320", "title=s \"one\"", "paused=u 1800426352", "still=u 1800426352",
                         "resumed=u 1800426320", "position=12", "negative=1", "nan=1", "events=u 1799714382",
                         "events=u 1799714384", "replaced=s \"three\"", "url=s \"file://" + three + "\"",
                         "playsit=u 1800426320", "notype=1", "stopped=u 1800426323",
                         "exit=0"});
}

// The status and position broadcasts, as dbus-monitor sees them: nothing until a client asks
// through "notificationMode", then the status (and, with 2, the position), each naming the
// playing item by a stable address, never by where its audio is read from.
TEST(MediaControlsProgram, StatusAndPositionSignalsFollowTheNotificationMode)
{
    if (!peersPresent() ||
        Testing::runCommand("command -v busctl >/dev/null && command -v dbus-monitor >/dev/null") != 0)
        FAIL() << "busctl or dbus-monitor missing";
    BusSession session;
    const std::string log = session.dir.file("monitor.log");
    const std::string output = session.run(
        "m=com.corvelane.corvelane_ultra; o=\"$m /com/corvelane/corvelane_ultra $m\"\n"
        "signals() { grep -c \"member=$1\" '" + log + "'; }\n"
        "expect \"$p status\" Playing status\n"
        "echo mode=$(busctl --user get-property $o notificationMode)\n"
        "dbus-monitor --session \"type='signal',interface='$m'\" > '" + log + "' 2>/dev/null &\n"
        "mon=$!\n"
        "expect \"dbus-send --session --type=signal /probe $m.probe; signals probe | grep -v '^0$' >/dev/null && echo up\" "
        "up monitor\n"
        "$p pause; expect \"$p status\" Paused paused0; $p play; expect \"$p status\" Playing playing0\n"
        "sleep 1.5; echo quiet=$(signals player)\n"
        "busctl --user set-property $o notificationMode i 1; echo mode=$(busctl --user get-property $o notificationMode)\n"
        "$p play; $p pause; expect \"$p status\" Paused paused1\n"
        "$p pause; $p play; expect \"$p status\" Playing playing1\n"
        "sleep 2.5; echo positions1=$(signals playerPosition)\n"
        "busctl --user set-property $o notificationMode i 2\n"
        "expect \"signals playerPosition | grep -v '^0$' >/dev/null && echo yes\" yes positions2\n"
        "$p next; expect \"$p metadata --format '{{title}}'\" two next\n"
        "expect \"grep -c 'corvelane:queue:1' '" + log + "' | grep -v '^0$' >/dev/null && echo yes\" yes nextitem\n"
        "$p stop; expect \"$p status\" Stopped stopped\n"
        "expect \"grep -c Stopped '" + log + "'\" 1 stopsignal\n"
        "busctl --user set-property $o notificationMode i 0; before=$(signals player)\n"
        "$p play; expect \"$p status\" Playing playing3; sleep 1.5; echo silent=$(( $(signals player) - before ))\n"
        "busctl --user -- set-property $o notificationMode i 3 2>/dev/null; echo refused=$?\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n"
        "kill $mon\n",
        false);
    expectLines(output, {"status=Playing", "mode=i 0", "monitor=up", "quiet=0", "mode=i 1", "paused1=Paused",
                         "playing1=Playing", "positions1=0", "positions2=yes", "next=two", "nextitem=yes",
                         "stopped=Stopped", "stopsignal=1", "silent=0", "refused=1", "exit=0"});

    // The status signals in order: status and item address.
    std::ifstream in(log);
    std::vector<std::string> statuses;
    std::string line, all;
    bool inStatus = false;
    while (std::getline(in, line)) {
        all += line + "\n";
        if (line.find("member=") != std::string::npos) {
            inStatus = line.find("member=playerStatus") != std::string::npos;
            if (inStatus)
                statuses.emplace_back();
            continue;
        }
        const auto quote = line.find("variant");
        if (inStatus && quote != std::string::npos && line.find("string \"") != std::string::npos) {
            const auto start = line.find('"') + 1;
            statuses.back() += (statuses.back().empty() ? "" : " ") + line.substr(start, line.rfind('"') - start);
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"Paused corvelane:queue:0", "Playing corvelane:queue:0",
                                                  "Playing corvelane:queue:1", "Stopped"}));
    EXPECT_EQ(all.find(".wav"), std::string::npos) << "no signal carries where the audio is read from";
    EXPECT_NE(all.find("\"posInSec\""), std::string::npos);
}

// Files opened with the program are queued in path order, whatever order the command line
// gives them in. A next, and a seek past the end, each move to the following file, which then
// plays from its start: its position moves on instead of staying at zero.
TEST(MediaControlsProgram, NextAndASeekPastTheEndPlayTheFollowingFileFromItsStart)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    BusSession session;
    const std::string output = session.run(
        "o='org.mpris.MediaPlayer2.corvelane /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player'\n"
        "pos() { $p position | cut -d. -f1; }\n"
        "moving() { a=$(pos); sleep 1.2; b=$(pos); [ \"$b\" -gt \"$a\" ] && echo yes; }\n"
        "expect \"$p status\" Playing status\n"
        "expect \"$p metadata title\" one first\n"
        "sleep 1\n"
        "$p next; expect \"$p metadata title\" three next\n"
        "echo nextstart=$([ $(pos) -le 1 ] && echo yes)\n"
        "expect moving yes nextmoving\n"
        "echo nextstatus=$($p status)\n"
        "busctl --user call $o Seek x 9223372036854775807; expect \"$p metadata title\" two seekpast\n"
        "echo seekstart=$([ $(pos) -le 1 ] && echo yes)\n"
        "expect moving yes seekmoving\n"
        "echo seekstatus=$($p status)\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"two", "three", "one"});
    expectLines(output, {"status=Playing", "first=one", "next=three", "nextstart=yes", "nextmoving=yes",
                         "nextstatus=Playing", "seekpast=two", "seekstart=yes", "seekmoving=yes",
                         "seekstatus=Playing", "exit=0"});
}

// The queue of two short files played out: the desktop is still shown the last file,
// stopped, and Play plays the queue again from its first file, whose sound reaches the device
// anew.
TEST(MediaControlsProgram, PlayAfterTheQueuePlayedOutPlaysItAgain)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    for (const char* name : {"first", "last"})
        ASSERT_EQ(Testing::makeFixtureFile(session.dir.file(std::string(name) + ".wav"),
                                           "sox -n -r 44100 -b 16 -c 2 {out} synth 2 sine 440 vol 0.3"),
                  0);
    const std::string out = session.dir.file("out.raw");
    const std::string output = session.run(
        "title() { $p metadata title; }\n"
        "expect \"$p status\" Playing status\n"
        "expect \"$p metadata title\" last second\n"
        "expect \"$p status\" Stopped ended\n"
        "echo endtitle=$(title)\n"
        // The device file begins anew when the device opens again.
        "rm -f '" + out + "'\n"
        "$p play; expect \"$p status\" Playing again\n"
        "expect \"$p metadata title\" first againtitle\n"
        "expect \"[ -s '" + out + "' ] && echo yes\" yes sound\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"first.wav", "last.wav"});
    expectLines(output, {"status=Playing", "second=last", "ended=Stopped", "endtitle=last", "again=Playing",
                         "againtitle=first", "sound=yes", "exit=0"},
                session.programLog());
}

// Values no player could act on, and tracks whose files are gone: each has an outcome a
// client can see, and the program goes on answering.
TEST(MediaControlsProgram, OutsideValuesAndMissingFilesHaveClearOutcomes)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    BusSession session;
    // The software volume turned off in the settings: the file device then has no control.
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    const std::string lines = session.dir.file("companion.txt");
    const std::string output = session.run(
        session.companionSteps(lines) +
        "o='org.mpris.MediaPlayer2.corvelane /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player'\n"
        "call() { busctl --user call $o \"$@\" >/dev/null 2>&1; echo $?; }\n"
        "volume() { busctl --user -- set-property $o Volume d \"$1\" >/dev/null 2>&1; echo $?; }\n"
        "pos() { $p position | cut -d. -f1; }\n"
        "expect \"$p status\" Playing status\n"
        // Paused, the position stays where each call left it: a reading after a call that
        // must not move it says so however slowly the machine runs.
        "$p pause; expect \"$p status\" Paused paused\n"
        // A seek is refused until the start's track change has settled (the next track is
        // still being read in), which a loaded machine makes last seconds: ask again until
        // one is taken.
        "expect \"$p position 10; pos\" 10 at10\n"
        "id=$($p metadata mpris:trackid)\n"
        "echo wrongid=$(call SetPosition ox /org/corvelane/Forge/queue/77 20000000) $(pos)\n"
        "echo negative=$(call SetPosition ox $id -- -5000000) $(pos)\n"
        "echo pastend=$(call SetPosition ox $id 31000000) $(pos)\n"
        "$p play; expect \"$p status\" Playing resumed\n"
        "call SetPosition ox $id 20000000 >/dev/null; expect pos 20 setposition\n"
        "call Seek x -- -9223372036854775808 >/dev/null; expect pos 0 seekbefore\n"
        // The queue is one, three, two (path order). three.wav vanishes while one plays, after
        // it was opened as the track that follows: a seek past the end still plays it, and a
        // next then moves on to two.
        "rm '" + session.dir.file("three.wav") + "'\n"
        "echo seekpast=$(call Seek x 9223372036854775807)\n"
        "expect \"$p metadata title\" three seektitle; expect \"$p status\" Playing seekstatus\n"
        "$p next; expect \"$p metadata title\" two vanished; expect \"$p status\" Playing vanishedstatus\n"
        // The file device has no mixer and the software volume is off: a level is refused
        // (1), not numbers alone (nan, inf), and the volume stays full.
        "echo half=$(volume 0.5) $($p volume)\n"
        "echo nan=$(volume nan) $($p volume)\n"
        "echo inf=$(volume inf) $($p volume)\n"
        "echo belowzero=$(volume -3) $($p volume)\n"
        // Nothing of the queue can be read any more: the start, from two, says so and ends
        // stopped.
        "rm '" + session.dir.file("one.wav") + "' '" + session.dir.file("two.wav") + "'\n"
        "$p stop; expect \"$p status\" Stopped stopped\n"
        "$p play; expect \"grep -c '^line \u201ctwo.wav\u201d was skipped: the file is missing.$' '" + lines +
        "'\" 1 twoskipped\n"
        "expect \"$p status\" Stopped nothingloadable\n"
        "kill -TERM $pid; wait $pid; echo exit=$?; wait $companion\n",
        false, {"one", "two", "three"});
    // A position for another item is ignored; one outside the item is refused.
    expectLines(output, {"status=Playing", "paused=Paused", "at10=10", "wrongid=0 10", "negative=1 10", "pastend=1 10",
                         "resumed=Playing", "setposition=20", "seekbefore=0", "seekpast=0", "seektitle=three",
                         "seekstatus=Playing", "vanished=two", "vanishedstatus=Playing",
                         "half=1 1.000000", "nan=1 1.000000", "inf=1 1.000000", "belowzero=1 1.000000",
                         "stopped=Stopped", "twoskipped=1", "nothingloadable=Stopped", "exit=0", "companion=1"},
                Testing::readFile(lines) + session.programLog());
}

// The 32-bit integer samples in `path` (the file device's output, or a converted source).
std::vector<std::int32_t> deviceSamples(const std::string& path)
{
    const std::string bytes = Testing::readFile(path);
    std::vector<std::int32_t> samples(bytes.size() / sizeof(std::int32_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int32_t));
    return samples;
}

// A volume set on a device without a mixer, the software volume off, is refused: the level
// reads back full and every sample goes out untouched, before the set and after it.
TEST(MediaControlsProgram, AVolumeOnADeviceWithoutAMixerIsRefusedAndTheSamplesStayExact)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    const std::string out = session.dir.file("out.raw");
    // Once refused, two more seconds of sound (44100 stereo 32-bit frames a second) go out.
    const std::string output = session.run(
        "expect \"$p status\" Playing status\n"
        "expect \"[ -s '" + out + "' ] && echo yes\" yes sound\n"
        "$p volume 0.5 >/dev/null 2>&1; echo set=$?\n"
        "echo volume=$($p volume)\n"
        "size=$(stat -c %s '" + out + "')\n"
        "expect \"[ \\$(stat -c %s '" + out + "') -gt $((size + 705600)) ] && echo grown\" grown grown\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"one"});
    expectLines(output, {"status=Playing", "sound=yes", "set=1", "volume=1.000000", "grown=grown", "exit=0"});
    ASSERT_EQ(Testing::runCommand("sox '" + session.dir.file("one.wav") + "' -b 32 -e signed-integer -t raw '" +
                                  session.dir.file("one.s32") + "'"),
              0);
    const auto source = deviceSamples(session.dir.file("one.s32"));
    const auto played = deviceSamples(out);
    // The track begins where the device's silence ends: at the first frame that is not
    // silent, or the one before it (the sine starts at 0). The device's own silence after
    // the kill is left out.
    const auto first = std::find_if(played.begin(), played.end(), [](std::int32_t v) { return v != 0; });
    const auto last = std::find_if(played.rbegin(), played.rend(), [](std::int32_t v) { return v != 0; });
    ASSERT_NE(first, played.end());
    const std::size_t at = static_cast<std::size_t>(first - played.begin()) / 2 * 2;
    const std::size_t end = (played.size() - static_cast<std::size_t>(last - played.rbegin())) / 2 * 2;
    ASSERT_GT(end, at + 4 * 44100) << "two seconds and more went out";
    const auto exactFrom = [&](std::size_t start) {
        return end - start <= source.size() &&
               std::equal(played.begin() + static_cast<std::ptrdiff_t>(start),
                          played.begin() + static_cast<std::ptrdiff_t>(end), source.begin());
    };
    EXPECT_TRUE((at >= 2 && exactFrom(at - 2)) || exactFrom(at)) << "every sample went out untouched";
}

// The position a client of the bus (playerctl, a script) reads while the program plays is where
// the sound is: between the seconds the file device had taken just before the reading and a
// little past those it had taken just after (the output hands it whole periods ahead), at every
// reading; paused, it stays where the sound stopped.
TEST(MediaControlsProgram, ThePositionEveryClientOfTheBusReadsIsWhereTheSoundIs)
{
    // Every way a client on the bus reads the position: the desktop's media controls and the
    // scripting object's property.
    struct Reader {
        const char* name;
        const char* command;
    };
    const Reader readers[] = {
        {"playerctl position", "$p position"},
        {"the scripting object's PlayerPosition",
         "busctl --user get-property org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting "
         "PlayerPosition | cut -d' ' -f2"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        BusSession session;
        const std::string out = session.dir.file("out.raw");
        const std::string size = "$(stat -c %s '" + out + "')";
        const std::string read = reader.command;
        // 44100 stereo 32-bit frames a second: three seconds of sound first.
        const std::string output = session.run(
            "expect \"$p status\" Playing status\n"
            // The size read at each try of the wait, not once when it is asked.
            "expect \"[ \\" + size + " -gt 1058400 ] && echo yes\" yes sound\n"
            "for i in 1 2 3 4; do a=" + size + "; v=$(" + read + "); b=" + size + "; echo \"reading $a $v $b\"; "
            "pause 0.7; done\n"
            "$p pause; expect \"$p status\" Paused paused\n"
            "v=$(" + read + "); pause 1; echo \"paused $v $(" + read + ")\"\n"
            "kill -TERM $pid; wait $pid; echo exit=$?\n",
            false, {"one"});
        expectLines(output, {"status=Playing", "sound=yes", "paused=Paused", "exit=0"});
        // The file device is opened for the track and holds it from its first frame.
        const auto seconds = [](double bytes) { return bytes / 8 / 44100.0; };
        std::istringstream lines(output);
        int readings = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "reading") {
                double before = 0, position = 0, after = 0;
                ASSERT_TRUE(words >> before >> position >> after) << line;
                ++readings;
                // The device's file takes whole periods of what the output handed it: the
                // position may be that little ahead of the file, never behind.
                EXPECT_GE(position, seconds(before) - 0.01) << line << "\n" << output;
                EXPECT_LE(position, seconds(after) + 0.5) << line << "\n" << output;
            } else if (kind == "paused") {
                double atPause = 0, later = 0;
                ASSERT_TRUE(words >> atPause >> later) << line;
                EXPECT_NEAR(later, atPause, 0.01) << "paused, the position stays";
                EXPECT_GT(atPause, 3.0) << line;
            }
        }
        EXPECT_EQ(readings, 4) << output;
    }
}

// A second start with a file while the running copy plays nothing hands the file over, and the
// running copy plays it at once, from its start; a file handed over while one plays follows it
// in the queue, and played, it reaches the device whole.
TEST(MediaControlsProgram, AFileHandedToAnIdleCopyPlaysAndOneHandedWhilePlayingFollows)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    const std::string noise = session.dir.file("noise.wav");
    ASSERT_EQ(Testing::makeFixtureFile(noise, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 whitenoise vol 0.5"), 0);
    const std::string program = "'" + Testing::programPath() + "'";
    const std::string log = session.home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string output = session.run(
        "title() { $p metadata --format '{{title}}'; }\n"
        "handovers() { grep -c 'Another copy handed over' '" + log + "'; }\n"
        "expect \"$p status\" Stopped idle\n" +
            program + " '" + session.dir.file("one.wav") + "' >/dev/null 2>&1; echo handed=$?\n"
            "expect \"$p status\" Playing playing\n"
            "expect \"$p metadata --format '{{title}}'\" one playingtitle\n" +
            program + " '" + noise + "' >/dev/null 2>&1; echo second=$?\n"
            "expect handovers 2 handovers\n"
            "echo still=$(title)\n"
            "$p next; expect \"$p metadata --format '{{title}}'\" noise next\n"
            "expect \"$p status\" Stopped ended\n"
            "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {});
    expectLines(output, {"idle=Stopped", "handed=0", "playing=Playing", "playingtitle=one", "second=0", "handovers=2",
                         "still=one", "next=noise",
                         "ended=Stopped", "exit=0"});
    ASSERT_EQ(Testing::runCommand("sox '" + noise + "' -b 32 -e signed-integer -t raw '" +
                                  session.dir.file("noise.s32") + "'"),
              0);
    const std::string expected = Testing::readFile(session.dir.file("noise.s32"));
    ASSERT_EQ(expected.size(), 3u * 44100 * 8);
    EXPECT_NE(Testing::readFile(session.dir.file("out.raw")).find(expected), std::string::npos)
        << "the handed-over file reached the device whole";
}

// Files opened on the command line join the library only as tracks from outside it, which
// the quit's clean-up removes unless something holds them; the saved queue names them by
// id, so the next start must still find them: shown, silent, and playable on request.
TEST(MediaControlsProgram, OpenedFilesComeBackAfterARestartShownSilentAndPlayable)
{
    if (!peersPresent())
        FAIL() << "playerctl, gdbus or dbus-run-session missing";
    BusSession session;
    const std::string out = session.dir.file("out.raw");
    const std::string output = session.run(
        "title() { $p metadata --format '{{title}}'; }\n"
        "heard() { [ -f '" + out + "' ] && tr -d '\\000' < '" + out + "' | head -c 1 | wc -c || echo 0; }\n"
        "expect \"$p status\" Playing first\n"
        "expect \"$p metadata --format '{{title}}'\" one firsttitle\n"
        "kill -TERM $pid; wait $pid; echo firstexit=$?\n"
        "rm -f '" + out + "'\n"
        "'" + Testing::programPath() + "' >/dev/null 2>&1 &\npid=$!\n"
        "expect \"$p metadata --format '{{title}}'\" one restored\n"
        "sleep 1; echo restoredstatus=$($p status) restoredheard=$(heard)\n"
        "$p play; expect \"$p status\" Playing played\n"
        "expect heard 1 heard\n"
        "echo playingtitle=$(title)\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false);
    expectLines(output, {"first=Playing", "firsttitle=one", "firstexit=0", "restored=one",
                         "restoredstatus=Stopped restoredheard=0", "played=Playing", "heard=1", "playingtitle=one",
                         "exit=0"});
}

// A run killed outright (as a crash ends it) a moment after the user changed the queue (a file
// handed over joins its end, then Next) and the volume: the next start has the same queue, at
// the same track, at the same volume, as the desktop's media controls read them: the second
// of three tracks, and the handed-over file after it.
TEST(MediaControlsProgram, AKilledRunLeavesTheQueueItsPlaceAndTheVolumeToTheNextStart)
{
    if (!peersPresent() || Testing::runCommand("command -v sqlite3 >/dev/null") != 0)
        FAIL() << "playerctl, gdbus, dbus-run-session or sqlite3 missing";
    BusSession session;
    const std::string program = "'" + Testing::programPath() + "'";
    const std::string log = session.home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string library = session.home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string defaults = session.home.configHome() + "/corvelane/defaults.json";
    // What the killed run left on disk, waited for before the kill: the level in the settings
    // file, and the index of the track playing in the library file's bytes (the running program
    // holds the file locked for itself), as the row stores a name and its value side by side.
    const std::string stored = "stored() { grep -q '\"VolumeControlSWValue\": 0.5' '" + defaults +
                               "' 2>/dev/null && grep -aq 'SavedPlayingPosition1' '" + library +
                               "' && echo yes; }\n";
    const std::string output = session.run(
        "title() { $p metadata --format '{{title}}'; }\n"
        "handovers() { grep -c 'Another copy handed over' '" + log + "'; }\n" + stored +
            "expect \"$p status\" Playing first\n" + program + " '" + session.dir.file("three.wav") +
            "' >/dev/null 2>&1; echo handed=$?\n"
            "expect handovers 1 handovers\n"
            "$p next; expect \"$p metadata --format '{{title}}'\" two next\n"
            "$p volume 0.5; expect \"$p volume\" 0.500000 volume\n"
            "expect stored yes stored\n"
            "kill -KILL $pid; wait $pid; echo killed=$?\n" +
            program + " >/dev/null 2>&1 &\npid=$!\n"
            "expect \"$p metadata --format '{{title}}'\" two restored\n"
            "expect \"$p volume\" 0.500000 restoredvolume\n"
            "$p play; expect \"$p status\" Playing played\n"
            "expect started yes started\n"
            "$p next; expect \"$p metadata --format '{{title}}'\" three after\n"
            "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"one", "two"});
    expectLines(output, {"first=Playing", "handed=0", "handovers=1", "next=two", "volume=0.500000", "stored=yes",
                         "killed=137", "restored=two", "restoredvolume=0.500000", "played=Playing", "started=yes",
                         "after=three", "exit=0"},
                session.programLog());
}

// A file opened on the command line is read as the library reads one: the title, artists and
// album of its tag (written here by metaflac) reach the desktop's media controls, not the
// file's name.
TEST(MediaControlsProgram, OpenedFilesShowTheirTags)
{
    if (!peersPresent() || Testing::runCommand("command -v flac >/dev/null && command -v metaflac >/dev/null") != 0)
        FAIL() << "flac or metaflac missing";
    BusSession session;
    const std::string flac = session.dir.file("t1.flac");
    ASSERT_EQ(Testing::runCommand("flac --silent -o '" + flac + "' '" + session.dir.file("one.wav") +
                                  "' && metaflac --set-tag=TITLE='Tagged Title' --set-tag=ARTIST='Tag Artist' "
                                  "--set-tag=ALBUM='Tag Album' '" + flac + "'"),
              0);
    const std::string output = session.run(
        "expect \"$p status\" Playing status\n"
        "expect \"$p metadata --format '{{title}}|{{artist}}|{{album}}'\" 'Tagged Title|Tag Artist|Tag Album' tags\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"t1.flac"});
    expectLines(output, {"status=Playing", "tags=Tagged Title|Tag Artist|Tag Album", "exit=0"});
}

// Every property set and every call is answered: a rate other than 1.0 and track commands
// the player cannot act on get a D-Bus error (busctl exits 1), never a silent OK or no
// answer at all; the player goes on answering afterwards.
TEST(MediaControlsProgram, RateSetsAndBadScriptArgumentsAreAnswered)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    BusSession session;
    const std::string output = session.run(
        "m='org.mpris.MediaPlayer2.corvelane /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player'\n"
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "b() { busctl --user --timeout=10 \"$@\" >/dev/null 2>&1; echo $?; }\n"
        "expect \"$p status\" Playing status\n"
        "echo rate1=$(b set-property $m Rate d 1.0) $(busctl --user get-property $m Rate)\n"
        "echo rate2=$(b set-property $m Rate d 2.0) $(busctl --user get-property $m Rate)\n"
        "echo notype=$(b call $o SetNextTrack 'a{sv}' 1 URL s 'file:///nowhere.flac')\n"
        "echo badtype=$(b call $o SetNextTrack 'a{sv}' 2 Type u 7 URL s 'file:///nowhere.flac')\n"
        "echo nourl=$(b call $o SetPlayingTrack 'a{sv}' 1 Type u 1800685164)\n"
        "echo httpurl=$(b call $o SetPlayingTrack 'a{sv}' 2 Type u 1800685164 URL s 'http://example.com/a.flac')\n"
        "echo noid=$(b call $o SetNextTrack 'a{sv}' 1 Type u 1800687938)\n"
        "echo notdict=$(b call $o SetNextTrack s hello)\n"
        "echo title=$($p metadata title) $($p status)\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false);
    expectLines(output, {"status=Playing", "rate1=0 d 1", "rate2=1 d 1", "notype=1", "badtype=1", "nourl=1",
                         "httpurl=1", "noid=1", "notdict=1", "title=one Playing", "exit=0"});
}

// A track command is answered once the file is read: a missing file and a file that is not
// audio are refused with an error naming why, and a next track that was taken is the one the
// very next "next" plays, with no wait in between.
TEST(MediaControlsProgram, ScriptedTracksAreAnsweredOnceTheFileIsRead)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    BusSession session;
    const std::string output = session.run(
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "call() { busctl --user --timeout=20 call $o \"$@\" 2>&1; echo \" status=$?\"; }\n"
        "expect \"$p status\" Playing status\n"
        "echo missing=$(call SetPlayingTrack 'a{sv}' 2 Type u 1800685164 URL s 'file://" + session.dir.file("gone.flac") + "')\n"
        "echo passwd=$(call SetPlayingTrack 'a{sv}' 2 Type u 1800685164 URL s 'file:///etc/passwd')\n"
        "echo nextmissing=$(call SetNextTrack 'a{sv}' 2 Type u 1800685164 URL s 'file://" + session.dir.file("gone.flac") + "')\n"
        "echo title=$($p metadata title)\n"
        "echo next=$(call SetNextTrack 'a{sv}' 2 Type u 1800685164 URL s 'file://" + session.dir.file("three.wav") + "')\n"
        "$p next\n"
        "expect \"$p metadata title\" three after\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"one"});
    expectLines(output, {"status=Playing",
                         "missing=Call failed: No file or folder at " + session.dir.file("gone.flac") + " status=1",
                         "passwd=Call failed: /etc/passwd holds no audio this player can play status=1",
                         "nextmissing=Call failed: No file or folder at " + session.dir.file("gone.flac") + " status=1",
                         "title=one", "next= status=0", "after=three", "exit=0"});
}

// A script replaces the playing track, then names the next one: that track is where the next
// command goes, and, in a second round, where the end of a short replaced track goes; or the
// call is refused with the documented error. Never an OK that changes nothing.
TEST(MediaControlsProgram, AfterTheScriptReplacedThePlayingTrackItsNextTrackIsWhatNextAndTheEndReach)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    BusSession session;
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + session.dir.file("short.wav") + "' synth 2 sine 330 vol 0.3"),
              0);
    const std::string file = "'a{sv}' 2 Type u 1800685164 URL s 'file://";
    // "ok" or "refused" (the README's "too late"), then the title the player reached.
    const std::string output = session.run(
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "call() { busctl --user --timeout=20 call $o \"$@\" 2>&1; echo \" status=$?\"; }\n"
        "title() { $p metadata title; }\n"
        "answer() { case \"$1\" in *'status=0'*) echo ok ;; *'too late'*) echo refused ;; *) echo \"$1\" ;; esac; }\n"
        "expect \"$p metadata title\" one first\n"
        "echo playing=$(call SetPlayingTrack " + file + session.dir.file("two.wav") + "')\n"
        "expect \"$p metadata title\" two replaced\n"
        "next=$(answer \"$(call SetNextTrack " + file + session.dir.file("three.wav") + "')\")\n"
        "call NextTrack >/dev/null\n"
        "want=three; [ \"$next\" = refused ] && want=two\n"
        "expect \"$p metadata title\" $want afternext\n"
        "echo bynext=$next:$(title)\n"
        "echo short=$(call SetPlayingTrack " + file + session.dir.file("short.wav") + "')\n"
        "expect \"$p metadata title\" short replacedshort\n"
        "next=$(answer \"$(call SetNextTrack " + file + session.dir.file("one.wav") + "')\")\n"
        "follow \"$p metadata title\" one 30 >/dev/null\n"
        "echo byend=$next:$(title)\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n",
        false, {"one", "two"});
    expectLines(output, {"first=one", "playing= status=0", "replaced=two", "short= status=0", "replacedshort=short",
                         "byend=ok:one", "exit=0"},
                session.programLog());
    EXPECT_TRUE(output.find("bynext=ok:three\n") != std::string::npos ||
                output.find("bynext=refused:two\n") != std::string::npos)
        << output;
}

// A next track set by a script: refused with a D-Bus error once the track that follows is
// already in the output's other slot (joined for gapless playback), so the caller never
// hears the old one while believing it set another; taken while nothing follows yet, and
// then it is the track that "next" moves to.
TEST(MediaControlsProgram, ScriptedNextTrackIsRefusedOnceJoinedAndPlaysBefore)
{
    if (!peersPresent() || Testing::runCommand("command -v busctl >/dev/null") != 0)
        FAIL() << "busctl missing";
    // With $ready set, the script first waits until the track that follows is joined: asking
    // to set that same track again is harmless while it is accepted, and refused once joined.
    const std::string steps =
        "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
        "expect \"$p status\" Playing status\n"
        "expect \"busctl --user get-property $o PlayingTrackTitle\" 's \"one\"' title\n"
        "[ -n \"$ready\" ] && expect \"busctl --user --timeout=10 call $o SetNextTrack 'a{sv}' 2 Type u 1800685164 "
        "URL s 'file://$ready' 2>&1 | grep -c 'too late'\" 1 ready\n"
        "busctl --user --timeout=10 call $o SetNextTrack 'a{sv}' 2 Type u 1800685164 URL s \"file://$next\" "
        ">/dev/null 2>$err; echo set=$?\n"
        "echo said=$(cat $err)\n"
        // Once taken, the file is read and loaded behind the playing track: from then on a
        // second call is refused, which tells that it is in place.
        "expect \"busctl --user --timeout=10 call $o SetNextTrack 'a{sv}' 2 Type u 1800685164 URL s "
        "'file://$next' 2>&1 | grep -c 'too late'\" 1 joined\n"
        "$p next\n"
        "expect \"$p metadata title\" \"$want\" after\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n";
    {
        // "two" follows "one" and is loaded beside it at once.
        BusSession session;
        const std::string output =
            session.run("next='" + session.dir.file("three.wav") + "' want=two ready='" + session.dir.file("two.wav") +
                            "' err='" + session.dir.file("err") + "'\n" + steps,
                        false, {"one", "two"});
        expectLines(output, {"status=Playing", "title=s \"one\"", "ready=1", "set=1",
                             "said=Call failed: It is too late to change the next track: it already follows the "
                             "playing one without a gap",
                             "joined=1", "after=two", "exit=0"});
    }
    {
        // Nothing follows "one": the given file becomes the next track.
        BusSession session;
        const std::string output = session.run("next='" + session.dir.file("three.wav") + "' want=three ready= err='" +
                                                   session.dir.file("err") + "'\n" + steps,
                                               false, {"one"});
        expectLines(output, {"status=Playing", "title=s \"one\"", "set=0", "said=", "joined=1", "after=three",
                             "exit=0"});
    }
}

// A login manager that takes the inhibitor request and never answers: playback starts, and
// pause and play take effect while the request is still unanswered, each well within the
// bus's 25-second call time-out that a waiting main thread would sit through.
TEST(MediaControlsProgram, ALoginManagerThatNeverAnswersHoldsNothingUp)
{
    if (!peersPresent() || Testing::runCommand("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
        FAIL() << "python3-dbusmock missing";
    BusSession session;
    const std::string asked = session.dir.file("inhibit-asked");
    // `soon` gives each change 10 seconds of wall time, whatever playerctl's own start costs:
    // a main thread waiting for the login manager would hold it for the bus's 25 seconds.
    const std::string output = session.run(
        "soon() { end=$((SECONDS + 10)); while :; do v=$(eval \"$1\" 2>/dev/null); [ \"$v\" = \"$2\" ] && break; "
        "[ $SECONDS -ge $end ] && break; pause 0.05; done; echo \"$3=$v\"; }\n"
        "expect \"[ -f '" + asked + "' ] && echo yes\" yes asked\n"
        "soon \"$p status\" Playing status\n"
        "$p pause; soon \"$p status\" Paused paused\n"
        "$p play; soon \"$p status\" Playing resumed\n"
        "kill -TERM $pid; wait $pid; echo exit=$?\n"
        "kill $logind\n",
        true, {"one", "two"},
        "gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
        "-m org.freedesktop.DBus.Mock.AddMethod org.freedesktop.login1.Manager Inhibit ssss h "
        "\"open('" + asked + "', 'w').close(); __import__('time').sleep(3600)\" >/dev/null\n");
    expectLines(output, {"logind=up", "asked=yes", "status=Playing", "paused=Paused", "resumed=Playing", "exit=0"});
}

// The inhibitor follows the sound: held while playing, given back on pause, taken again on
// play. Without a login manager the "machine may sleep" line is logged once, not at every
// start.
TEST(MediaControlsProgram, TheInhibitorIsReleasedOnPauseAndItsFailureLoggedOnce)
{
    if (!peersPresent() || Testing::runCommand("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
        FAIL() << "python3-dbusmock missing";
    {
        BusSession session;
        const std::string output = session.run("expect \"$p status\" Playing status\n"
                                               "expect inhibitors 1 playing\n"
                                               "$p pause; expect \"$p status\" Paused paused\n"
                                               "expect inhibitors 0 released\n"
                                               "$p play; expect inhibitors 1 again\n"
                                               "kill -TERM $pid; wait $pid; echo exit=$?\n"
                                               "kill $logind\n",
                                               true);
        expectLines(output, {"logind=up", "status=Playing", "playing=1", "paused=Paused", "released=0", "again=1",
                             "exit=0"});
    }
    BusSession session;
    // No system bus at all: every start fails to take the lock.
    Testing::ScopedEnv noSystemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + session.dir.file("no-bus"));
    const std::string log = session.home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string output = session.run("expect \"$p status\" Playing status\n"
                                           "expect \"grep -c 'machine may sleep' '" + log + "'\" 1 first\n"
                                           "$p stop; expect \"$p status\" Stopped stopped\n"
                                           "$p play; expect \"$p status\" Playing again\n"
                                           "expect started yes started\n"
                                           "$p next; expect \"$p metadata title\" two next\n"
                                           "kill -TERM $pid; wait $pid; echo exit=$?\n",
                                           false);
    expectLines(output, {"status=Playing", "first=1", "stopped=Stopped", "again=Playing", "started=yes", "next=two",
                         "exit=0"});
    const std::string text = Testing::readFile(log);
    std::size_t count = 0;
    for (auto at = text.find("machine may sleep"); at != std::string::npos; at = text.find("machine may sleep", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
}

}  // namespace TestFile_app_MediaControlsProgramTest
