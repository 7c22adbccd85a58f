// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a peer program (curl, python3, avahi-browse) with an argument vector and collects
// its exit status and output, for tests that check our servers from the outside.

#include <string>
#include <vector>

namespace Corvelane::Testing {

struct PeerResult {
    int exitStatus = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs argv to its end. Any thread.
PeerResult runPeer(const std::vector<std::string>& argv, const std::string& standardInput = {});

// curl against a local server: "-s" (silent), "--max-time 30", the status through
// -w "%{http_code}". `status` is 0 when curl got no reply; `exitStatus` is curl's.
struct CurlReply {
    int exitStatus = -1;
    int status = 0;
    std::string body;
    std::string headers;  // as -D wrote them
};
// A command line of -X, -H, --data, --interface and a plain http URL is sent by libcurl in
// this process, as the program would send it; any other runs the program. Any thread.
CurlReply runCurl(const std::vector<std::string>& arguments);
// Always the curl program itself.
CurlReply runCurlProgram(const std::vector<std::string>& arguments);

// The port the program's log says its remote started on; empty before that line.
std::string remoteStartedPort(const std::string& log);

// The last line of a peer's output, without its line ending: where a session prints its
// summary after whatever the programs it ran printed.
std::string lastOutputLine(std::string output);

}  // namespace Corvelane::Testing
