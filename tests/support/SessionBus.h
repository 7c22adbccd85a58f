// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A session bus of its own (dbus-run-session) for a command whose output a test reads line by
// line. Its daemon writes some lines in pieces (run as root where the file limit cannot be
// raised, the warning of that came in two), and a line the command printed meanwhile landed
// between them, where the test looking for that line on its own never found it. So the daemon
// and the services it starts write what they say to a file, kept out of the command's output
// and shown in the test's log.

#include <string>

namespace Corvelane::Testing {

class SessionBus {
public:
    // `file` takes what the bus says; it is emptied first and may be in the command's home.
    explicit SessionBus(std::string file);
    // What the bus said, led by "[session bus] ", to the standard error: the test's log.
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The start of a shell command that runs the rest under this bus, in place of
    // "dbus-run-session --".
    std::string run() const;
    // What the bus has said so far.
    std::string words() const;

private:
    std::string m_file;
};

}  // namespace Corvelane::Testing
