// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A music daemon as a peer: mpd on a private configuration in a temporary folder, with a
// socket there and a null output, asked through mpc.

#include "tests/support/PeerProgram.h"

#include <string>

namespace Corvelane::Testing {

// True when mpd and mpc are installed.
bool mpdAvailable();

class MpdPeer {
public:
    // Starts mpd over `musicFolder` and `playlistFolder`, its own files in `stateFolder`.
    MpdPeer(const std::string& musicFolder, const std::string& playlistFolder, const std::string& stateFolder);
    ~MpdPeer();
    bool started() const { return m_started; }
    // The daemon's log, for failure messages.
    std::string log() const;
    // Reads the music folder, loads the stored playlist or playlist file `name` into the queue
    // and gives the queue's files, one a line; `loaded` gets mpc's result of the loading (or
    // of the reading, which leaves the queue empty when it fails).
    std::string loadedFiles(const std::string& name, PeerResult* loaded = nullptr);

private:
    std::string m_socket;
    std::string m_config;
    std::string m_log;
    bool m_started = false;
};

}  // namespace Corvelane::Testing
