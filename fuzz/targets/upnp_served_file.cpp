// SPDX-License-Identifier: GPL-3.0-or-later
// A request for a name in the renderer's virtual directory, as anyone on the network can send
// it to the served-file port, driven through the web-server callbacks the library calls: a
// name is either refused (the library answers 404) or served with every detail the library
// reads set, a content type above all.

#include "fuzz/support/FuzzTarget.h"
#include "audio/output/OutputClient.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"

#include <memory>
#include <string>

using namespace Corvelane;

namespace {

class NoClient final : public Audio::OutputClient {};

struct ServedDevice {
    std::shared_ptr<NoClient> client = std::make_shared<NoClient>();
    std::shared_ptr<Testing::FakeUpnpStack> stack = std::make_shared<Testing::FakeUpnpStack>();
    std::shared_ptr<Renderers::UpnpRendererDevice> device;

    ServedDevice()
    {
        device = std::make_shared<Renderers::UpnpRendererDevice>(client, nullptr, stack);
        device->startControlPoint();
        device->formatMime = "audio/wav";
        device->rawPcmMime = "audio/L";
    }
};

}  // namespace

CORVELANE_FUZZ_TARGET(upnp_served_file)
{
    static ServedDevice served;
    const auto files = served.stack->files.lock();
    if (!files)
        __builtin_trap();
    // The first byte picks the read size, the rest is the name after the directory.
    const std::size_t readSize = size ? std::size_t(data[0]) * 64 + 1 : 1;
    const std::string name = size ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    const auto answer = Platform::serveThroughLibUpnpCallbacks(files, "/corvelane/" + name, readSize, 8);
    if (answer.served && answer.contentType.empty())
        __builtin_trap();
    const auto slash = name.find_last_of('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (answer.served && last.find('.') == std::string::npos)
        __builtin_trap();
    return 0;
}
