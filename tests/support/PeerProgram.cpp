// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PeerProgram.h"

#include "platform/curl/HttpExchange.h"
#include "platform/process/Spawn.h"
#include "tests/support/TempDir.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <optional>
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

// The request of a curl command line made of -X, -H, --data and --interface and one plain
// http URL: what most tests send. Empty for any other option or form (a file read with "@",
// a URL curl would expand as a pattern), which the program itself then runs.
struct PlainRequest {
    std::string url;
    std::optional<std::string> method;
    std::vector<std::string> headers;
    std::optional<std::string> data;
    std::optional<std::string> interface;
};

std::optional<PlainRequest> plainRequest(const std::vector<std::string>& arguments)
{
    PlainRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool valued = argument == "-X" || argument == "-H" || argument == "--data" || argument == "--interface";
        if (valued) {
            if (i + 1 == arguments.size()) return std::nullopt;
            const std::string& value = arguments[++i];
            if (argument == "-X") {
                request.method = value;
            } else if (argument == "-H") {
                if (value.empty() || value[0] == '@') return std::nullopt;
                request.headers.push_back(value);
            } else if (argument == "--data") {
                if (!value.empty() && value[0] == '@') return std::nullopt;
                // Several --data join with '&', as curl joins them.
                request.data = request.data ? *request.data + "&" + value : value;
            } else {
                request.interface = value;
            }
            continue;
        }
        if (argument.rfind("http://", 0) != 0 || !request.url.empty()) return std::nullopt;
        for (const char c : argument)
            if (c <= ' ' || c >= 0x7F || std::string_view("[]{}").find(c) != std::string_view::npos) return std::nullopt;
        request.url = argument;
    }
    if (request.url.empty()) return std::nullopt;
    return request;
}

std::size_t appendTo(char* bytes, std::size_t size, std::size_t count, void* text)
{
    static_cast<std::string*>(text)->append(bytes, size * count);
    return size * count;
}

// What the curl program does with the same command line, in this process: libcurl with the
// options the program sets for it (its user agent, the 30 s limit), the headers as -D writes
// them, the exit status the program would end with.
CurlReply sendInProcess(const PlainRequest& request)
{
    Platform::ensureCurlInitialised();
    CurlReply reply;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return reply;
    CURL* curl = handle.get();
    curl_slist* list = nullptr;
    for (const std::string& header : request.headers) list = curl_slist_append(list, header.c_str());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);
    const std::string agent = std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (request.data) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.data->size()));
    }
    if (request.method) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method->c_str());
    if (request.interface) curl_easy_setopt(curl, CURLOPT_INTERFACE, request.interface->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &appendTo);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    reply.exitStatus = int(curl_easy_perform(curl));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    return reply;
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
    // Started as a program, curl spends 12 ms of CPU loading its libraries for each request,
    // and the remote tests make thousands.
    if (const auto request = plainRequest(arguments)) return sendInProcess(*request);
    return runCurlProgram(arguments);
}

CurlReply runCurlProgram(const std::vector<std::string>& arguments)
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
