// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/stream/StreamServer.h"

#include <filesystem>
#include <thread>

#include "tests/support/TempDir.h"

namespace Corvelane::Testing {

// Serves test files over loopback HTTP in two ways: from an in-memory map with controllable
// headers, ranges and length, and from a Python child process. For the first, put() and
// putFolder() fill the map by path, and the server's handler looks each request up there and
// builds the reply; the request log stays in the loopback server, where rangesOf() and paths()
// read it. For the second, the constructor starts the process and learns its port from its first
// output line, so running() should be checked before url() is used.
std::string contentTypeOfName(const std::string& name)
{
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    static const std::map<std::string, std::string> types = {
        {"m3u8", "application/vnd.apple.mpegurl"}, {"ts", "video/mp2t"}, {"aac", "audio/aac"},
        {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"mp4", "audio/mp4"}, {"m4s", "audio/mp4"},
        {"mpd", "application/dash+xml"}};
    // The lookup is exact: a name without a dot, an unknown extension or one in upper case such as
    // "MP3" gets the generic type.
    const auto found = types.find(ext);
    return found == types.end() ? "application/octet-stream" : found->second;
}

StreamServer::StreamServer(bool ignoreRange) : m_ignoreRange(ignoreRange)
{
    // The handler reaches the map and its mutex through this object. The server is created in the
    // body, when those members already exist.
    m_server = std::make_unique<LoopbackHttpServer>([this](const LoopbackRequest& request) { return m_answer(request); });
}

void StreamServer::put(const std::string& path, File file)
{
    std::lock_guard lock(m_mutex);
    // Putting a path again replaces its file; requests answered later get the new one.
    m_files[path] = std::move(file);
}

void StreamServer::put(const std::string& path, const std::string& body, const std::string& contentType)
{
    File file;
    file.body = body;
    file.contentType = contentType;
    put(path, std::move(file));
}

void StreamServer::putFolder(const std::string& folder, const std::string& prefix)
{
    // Only the folder's direct entries are visited. With prefix "hls", a file "a.ts" is served as
    // "/hls/a.ts".
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        put("/" + prefix + "/" + name, readFile(entry.path().string()), contentTypeOfName(name));
    }
}

std::vector<std::string> StreamServer::rangesOf(const std::string& path) const
{
    std::vector<std::string> ranges;
    for (const auto& request : m_server->requests()) {
        // Targets are compared whole, so a query string would make a different path.
        if (request.target != path)
            continue;
        const auto found = request.headers.find("range");
        ranges.push_back(found == request.headers.end() ? "" : found->second);
    }
    return ranges;
}

std::vector<std::string> StreamServer::paths() const
{
    std::vector<std::string> paths;
    for (const auto& request : m_server->requests())
        paths.push_back(request.target);
    return paths;
}

LoopbackReply StreamServer::m_answer(const LoopbackRequest& request)
{
    File file;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.find(request.target);
        if (found == m_files.end())
            return LoopbackReply::make(404, "not here", "text/plain");
        // The file is copied under the lock, so the reply can be built without holding it and a
        // put() meanwhile cannot change the body halfway.
        file = found->second;
    }
    const std::string& body = file.body;
    const auto range = request.headers.find("range");
    if (!m_ignoreRange && range != request.headers.end() && range->second.rfind("bytes=", 0) == 0) {
        const std::string spec = range->second.substr(6);
        const auto dash = spec.find('-');
        const std::uint64_t first = std::stoull(spec.substr(0, dash));
        std::uint64_t last = body.empty() ? 0 : body.size() - 1;
        // An open range such as "bytes=900-" keeps the last byte of the body as its end. A given
        // end is clipped: for 1000 bytes, "bytes=900-2000" ends at 999 and yields 100 bytes,
        // labelled "bytes 900-999/1000".
        if (dash + 1 < spec.size())
            last = std::min<std::uint64_t>(last, std::stoull(spec.substr(dash + 1)));
        if (first >= body.size())
            return LoopbackReply::make(416, "", "text/plain",
                                       "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n");
        LoopbackReply reply = LoopbackReply::make(
            206, body.substr(first, last - first + 1), file.contentType,
            "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(body.size()) + "\r\n" + file.extraHeaders);
        return reply;
    }
    // Reached only when no range was served. The head is written by hand without Content-Length,
    // so the client learns the end of the body from the closed connection.
    if (!file.sendLength) {
        LoopbackReply reply;
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: " + file.contentType + "\r\nConnection: close\r\n" + file.extraHeaders;
        reply.body = body;
        return reply;
    }
    return LoopbackReply::make(200, body, file.contentType, file.extraHeaders);
}

}  // namespace Corvelane::Testing

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace Corvelane::Testing {

PythonHttpServer::PythonHttpServer(const std::string& folder)
{
    int out[2];
    // On an early return the port stays 0, so running() is false, and the pid stays -1, so the
    // destructor has nothing to stop.
    if (::pipe(out) != 0)
        return;
    m_pid = ::fork();
    // The child sends both its output and its errors into the pipe. If python3 cannot be started
    // it exits with 127, since returning from here would run the test program twice.
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (m_pid < 0) {
        ::close(out[0]);
        return;
    }
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..." names the port it bound.
    std::string line;
    char c;
    // Blocks until the server has printed its first line. The parent has closed its own write end,
    // so a child that dies early ends the loop and does not hang it.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const auto at = line.find(" port ");
    // " port " is six characters long, so this points at the first digit, and atoi() stops at the
    // space after the number.
    if (at != std::string::npos)
        m_port = std::atoi(line.c_str() + at + 6);
    // Its request log keeps coming: a thread of its own reads it so the server never blocks.
    std::thread([fd = out[0]] {
        char buffer[4096];
        // Ends when the child is gone and the pipe's write end closes. The thread owns the
        // descriptor and uses nothing of this object, so it may outlive it.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }).detach();
}

PythonHttpServer::~PythonHttpServer()
{
    // The check matters because kill() with a pid of -1 would signal every process it may reach.
    // Waiting afterwards reaps the child so that no zombie is left.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string PythonHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace Corvelane::Testing
