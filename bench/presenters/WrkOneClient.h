// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A route of the program's own remote server measured by wrk from one client (-t1 -c1, 3 s;
// CVL_BENCH_WRK_SECONDS changes the length), optionally POSTing a form body. The main queue
// is pumped while a peer runs, since pages are built there.

#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>

namespace Corvelane::Bench {

// What a command writes to standard output and standard error.
inline std::string peerOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// The peer runs on another thread while this one serves the main queue.
inline std::string peerOutputWhilePumping(const std::string& command)
{
    auto peer = std::async(std::launch::async, [command] { return peerOutput(command); });
    Dispatch::MainQueue::instance().runUntil(
        [&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::minutes(10));
    return peer.get();
}

struct OneClientRate {
    double requestsPerSecond = 0;
    long failed = 0;
};

// GET `url`, or POST `body` to it when not empty, with the token's header when one is given;
// the wrk script goes into `folder`.
inline OneClientRate wrkOneClient(const std::string& url, const std::string& token, const std::string& body,
                                  const std::filesystem::path& folder)
{
    const char* seconds = std::getenv("CVL_BENCH_WRK_SECONDS");
    std::string command = std::string("wrk -t1 -c1 -d") + (seconds ? seconds : "3") + "s";
    if (!token.empty()) command += " -H 'X-App-Auth: " + token + "'";
    if (!body.empty()) {
        const auto script = folder / "post.lua";
        std::ofstream(script) << "wrk.method = \"POST\"\nwrk.body = \"" << body
                              << "\"\nwrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
        command += " -s " + script.string();
    }
    const std::string output = peerOutputWhilePumping(command + " " + url);
    OneClientRate rate;
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        rate.requestsPerSecond = std::stod(match[1]);
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))")))
        rate.failed = std::stol(match[1]);
    return rate;
}

}  // namespace Corvelane::Bench
