// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SessionBus.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <iostream>

namespace Corvelane::Testing {

// Builds the start of a shell command that runs under a session bus logging to a file, and prints
// that file to standard error when the object ends. Removing the file first keeps an earlier run's
// words out.
SessionBus::SessionBus(std::string file) : m_file(std::move(file))
{
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

SessionBus::~SessionBus()
{
    const std::string said = words();
    if (!said.empty())
        std::cerr << "[session bus] " << said << (said.back() == '\n' ? "" : "\n") << std::flush;
}

std::string SessionBus::run() const
{
    return "env CORVELANE_SESSION_BUS_LOG=" + shellQuote(m_file) + " dbus-run-session --dbus-daemon=" +
           shellQuote(sourceDir() + "/tests/support/session-bus-daemon.sh") + " --";
}

std::string SessionBus::words() const
{
    // No file yet counts as nothing said.
    return std::filesystem::exists(m_file) ? readFile(m_file) : std::string();
}

}  // namespace Corvelane::Testing
