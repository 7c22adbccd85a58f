// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PeerProgram.h"

#include "platform/process/Spawn.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace Corvelane::Testing {

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PeerResult runPeer(const std::vector<std::string>& argv, const std::string& standardInput)
{
    TempDir dir;
    Platform::SpawnRedirects redirects;
    redirects.standardOutput = dir.file("out");
    redirects.standardError = dir.file("err");
    redirects.standardInput = dir.file("in");
    {
        std::ofstream in(redirects.standardInput, std::ios::binary);
        in << standardInput;
    }
    PeerResult result;
    const pid_t pid = Platform::spawnProgram(argv, redirects);
    if (pid < 0) return result;
    result.exitStatus = Platform::waitForProgram(pid);
    result.output = readWhole(redirects.standardOutput);
    result.errors = readWhole(redirects.standardError);
    return result;
}

CurlReply runCurl(const std::vector<std::string>& arguments)
{
    TempDir dir;
    std::vector<std::string> argv{"curl", "-s", "--max-time", "30", "-D", dir.file("headers"), "-o", dir.file("body"),
                                  "-w", "%{http_code}"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const PeerResult peer = runPeer(argv);
    CurlReply reply;
    reply.exitStatus = peer.exitStatus;
    try {
        reply.status = std::stoi(peer.output);
    } catch (...) {
        reply.status = 0;
    }
    reply.body = readWhole(dir.file("body"));
    reply.headers = readWhole(dir.file("headers"));
    return reply;
}

std::string remoteStartedPort(const std::string& log)
{
    std::smatch match;
    static const std::regex started("Remote started on port ([0-9]+)");
    return std::regex_search(log, match, started) ? match[1].str() : std::string();
}

std::string lastOutputLine(std::string output)
{
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    const auto end = output.find_last_of('\n');
    return end == std::string::npos ? output : output.substr(end + 1);
}

}  // namespace Corvelane::Testing
