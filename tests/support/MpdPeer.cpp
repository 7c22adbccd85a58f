// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MpdPeer.h"

#include <fstream>
#include <sstream>

namespace Corvelane::Testing {

// Runs mpd and mpc as outside programs through runPeer and judges them by exit status. The
// constructor writes a configuration that puts the socket, database, pid file and log in one state
// folder, then starts the daemon from it; the destructor stops the daemon through the same file.
// In between, loadedFiles reaches the daemon over that socket. The state folder must exist before
// construction, since nothing here creates it, and must outlast the object.
bool mpdAvailable()
{
    return runPeer({"sh", "-c", "command -v mpd && command -v mpc"}).exitStatus == 0;
}

MpdPeer::MpdPeer(const std::string& musicFolder, const std::string& playlistFolder, const std::string& stateFolder)
    : m_socket(stateFolder + "/mpd.socket"), m_config(stateFolder + "/mpd.conf"), m_log(stateFolder + "/mpd.log")
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before mpd reads it.
    std::ofstream(m_config) << "music_directory \"" << musicFolder << "\"\n"
                            << "playlist_directory \"" << playlistFolder << "\"\n"
                            << "db_file \"" << stateFolder << "/mpd.db\"\n"
                            << "pid_file \"" << stateFolder << "/mpd.pid\"\n"
                            << "log_file \"" << m_log << "\"\n"
                            << "bind_to_address \"" << m_socket << "\"\n"
                            << "zeroconf_enabled \"no\"\n"
                            << "audio_output {\n type \"null\"\n name \"none\"\n}\n";
    // mpd puts itself in the background once it is set up, so runPeer returns while the daemon
    // keeps running.
    m_started = runPeer({"mpd", m_config}).exitStatus == 0;
}

MpdPeer::~MpdPeer()
{
    // --kill finds the process through this configuration's pid_file, so another mpd on the
    // machine is left alone.
    if (m_started) runPeer({"mpd", "--kill", m_config});
}

std::string MpdPeer::log() const
{
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MpdPeer::loadedFiles(const std::string& name, PeerResult* loaded)
{
    // --wait holds mpc until the update has ended; without it the load could run before the
    // database knows the music files.
    const auto update = runPeer({"mpc", "-q", "-h", m_socket, "--wait", "update"});
    if (update.exitStatus != 0) {
        if (loaded) *loaded = update;
        return std::string();
    }
    const auto result = runPeer({"mpc", "-q", "-h", m_socket, "load", name});
    if (loaded) *loaded = result;
    // The queue is listed even after a failed load, so `loaded` is what tells a failure from an
    // empty playlist. mpc's load appends: a second call on the same daemon lists the earlier files
    // too.
    return runPeer({"mpc", "-h", m_socket, "-f", "%file%", "playlist"}).output;
}

}  // namespace Corvelane::Testing
