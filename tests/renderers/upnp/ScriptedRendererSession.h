// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted renderer program in the test's network namespace with the output's control
// point beside it, and the readings of what the renderer said.

#include "foundation/defaults/UserDefaults.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Corvelane::Renderers::Testing {

inline constexpr const char* kScriptedUdn = "uuid:5c1e2b3a-0000-4000-8000-00000000a0a0";

inline std::vector<std::uint8_t> scriptedFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t scriptedCount(const std::string& text, const std::string& line)
{
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// The capture file of the renderer's fetch number `index`, once its "fetched" line is out.
inline std::string scriptedFetchedFile(const std::string& output, int index)
{
    const std::string head = "fetched " + std::to_string(index) + " ";
    const auto at = output.find(head);
    if (at == std::string::npos)
        return {};
    std::istringstream line(output.substr(at + head.size(), output.find('\n', at) - at - head.size()));
    std::string bytes, path;
    line >> bytes >> path;
    return path;
}

// The scripted renderer in the test's namespace, with the output's control point beside it.
class ScriptedRendererSession {
public:
    bool start(std::vector<std::string> script)
    {
        std::vector<std::string> argv{::Corvelane::Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kScriptedUdn, "--capture",
                                      dir.path().string()};
        argv.insert(argv.end(), script.begin(), script.end());
        renderer = std::make_unique<::Corvelane::Testing::BackgroundPeer>(argv);
        if (!renderer->waitForLine("ready ", 30000))
            return false;
        // The program's own default (the test programs register none): DSD up to 128 x 44.1 kHz.
        Util::UserDefaults::setInteger("UpnpMaxDsdRate", 128);
        session.start();
        return true;
    }
    ~ScriptedRendererSession()
    {
        session.finish();
        Util::UserDefaults::removeValue("UpnpMaxDsdRate");
        if (renderer)
            renderer->stop();
    }
    // `udn`: what the search finds, the root device's UDN.
    bool selectAndAcquire(const std::string& udn = kScriptedUdn)
    {
        return session.discovered(udn) && session.select(udn) && session.acquire();
    }
    // What the renderer's own remote control does: SIGUSR1 pauses, SIGUSR2 plays.
    void pressRemote(bool pause) { ::kill(renderer->pid(), pause ? SIGUSR1 : SIGUSR2); }
    std::string output() const { return renderer ? renderer->output() : std::string(); }
    bool waitFetched(int index)
    {
        return pumpUntil([&] { return !scriptedFetchedFile(output(), index).empty(); }, 30);
    }

    // A settings store of its own: tests running beside it set and remove the same keys.
    ::Corvelane::Testing::TempHome home;
    ::Corvelane::Testing::TempDir dir;
    std::unique_ptr<::Corvelane::Testing::BackgroundPeer> renderer;
    Testing::RendererPeerSession session;
};

}  // namespace Corvelane::Renderers::Testing
