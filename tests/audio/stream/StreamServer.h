// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files served over loopback HTTP for the stream input's tests: "Range" answered with 206 as
// a file server does (or ignored, as simple servers do), every request recorded.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace Corvelane::Testing {

class StreamServer {
public:
    struct File {
        std::string body;
        std::string contentType = "application/octet-stream";
        std::string extraHeaders;  // "Name: value\r\n" lines
        bool sendLength = true;    // false: the body ends when the connection closes
    };

    // With `ignoreRange` every answer is 200 with the whole body.
    explicit StreamServer(bool ignoreRange = false);

    void put(const std::string& path, File file);
    void put(const std::string& path, const std::string& body, const std::string& contentType);
    // Every file of `folder` under "/<prefix>/<name>", typed by extension.
    void putFolder(const std::string& folder, const std::string& prefix);
    std::string url(const std::string& path) const { return m_server->url(path); }
    std::vector<LoopbackRequest> requests() const { return m_server->requests(); }
    // The "range" header of each request for `path`, in order ("" for none).
    std::vector<std::string> rangesOf(const std::string& path) const;
    // The paths asked for, in order.
    std::vector<std::string> paths() const;

private:
    LoopbackReply m_answer(const LoopbackRequest& request);

    bool m_ignoreRange;
    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

// The content type a file server gives an extension.
std::string contentTypeOfName(const std::string& name);

}  // namespace Corvelane::Testing

namespace Corvelane::Testing {

// Debian's `python3 -m http.server` serving a folder on loopback: the peer that ignores
// "Range" and answers every request with the whole file.
class PythonHttpServer {
public:
    explicit PythonHttpServer(const std::string& folder);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    bool running() const { return m_port != 0; }
    std::string url(const std::string& path) const;

private:
    int m_pid = -1;
    int m_port = 0;
};

}  // namespace Corvelane::Testing
