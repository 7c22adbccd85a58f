// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/hra/HraCallFrame.h"

#include <chrono>

namespace Corvelane::Streaming {

// The downcast is unchecked, so weakSelf must belong to an HraClient. The result is weak again, so
// a pending completion that holds it does not keep the client alive.
std::weak_ptr<HraClient> hraWeakClient(const std::weak_ptr<StreamingServiceClient>& weakSelf)
{
    const auto self = weakSelf.lock();
    if (!self) throw std::bad_weak_ptr();
    return std::static_pointer_cast<HraClient>(self);
}

double hraNowSeconds()
{
    // The count is whole microseconds before the division, so 1500000 becomes 1.5.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(micros.count()) / 1e6;
}

// True means only that nothing was thrown. A reply that was read but refused also answers true, so
// callers carry the verdict in variables that `read` captures.
bool hraGuard(const HraClient::LogLine& log, const std::string& name, std::int32_t status,
              const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        log("HRA " + name + " error: " + std::to_string(status) + " exception: " + error.what());
    } catch (...) {
        log("HRA " + name + " error: " + std::to_string(status));
    }
    return false;
}

void hraSendEdit(HraClient& client, const std::string& name, HraEditCheck check, const std::string& path,
                 std::string body, HraEditDone done)
{
    std::weak_ptr<HraClient> weak = hraWeakClient(client.weakSelf);
    client.post(path, std::move(body),
                [weak, name, check, done = std::move(done)](bool ok, std::int32_t status, const Data::JsonValue* root) {
                    const auto self = weak.lock();
                    if (!self) return;
                    if (!ok) {
                        self->logLine("HRA " + name + " error: " + std::to_string(status));
                        done(false, nullptr);
                        return;
                    }
                    // Stays false if the reading below throws, so a reply that cannot be read
                    // reaches `done` as a refusal, with the guard's log line.
                    bool accepted = false;
                    const Data::JsonValue* data = nullptr;
                    hraGuard(self->logger(), name, status, [&] {
                        if (check == HraEditCheck::statusOnly) {
                            accepted = root && hraStatusIsOk(*root);
                            if (!accepted) self->logLine("HRA " + name + " error");
                            return;
                        }
                        // Points into the reply document that HraClient::post keeps for the length
                        // of this completion. `done` must copy whatever it needs beyond its own
                        // return.
                        data = root ? Data::jsonMember(*root, "data") : nullptr;
                        accepted = root && hraStatusBeginsWithOk(*root) && Data::jsonIsObject(data);
                        if (!accepted)
                            self->logLine("HRA " + name + " error: " + (root ? hraText(*root, "message") : std::string()));
                    });
                    done(accepted, accepted ? data : nullptr);
                });
}

}  // namespace Corvelane::Streaming
