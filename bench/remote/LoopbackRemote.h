#pragma once
// A remote server for a benchmark: on 127.0.0.1, not announced, in phase 3, with one device
// logged in. The host's secrets live in `secretsFile`.

#include "platform/secrets/OwnerOnlySecretFile.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"

#include <memory>
#include <string>
#include <utility>

namespace Corvelane::Bench {

struct LoopbackRemote {
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::string token;  // the logged-in device's
    std::string base;   // "http://127.0.0.1:<port>"
};

inline LoopbackRemote startLoopbackRemote(Remote::RemoteHost host, const std::string& secretsFile,
                                          const std::string& deviceName)
{
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>(secretsFile);
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    LoopbackRemote remote;
    remote.control = Remote::NetworkRemoteControl::create(std::move(host), options);
    remote.control->startServer();
    remote.control->setStartupPhase(3);
    remote.token = remote.control->currentServer()->login(deviceName, false);
    remote.base = "http://127.0.0.1:" + std::to_string(remote.control->currentServer()->port());
    return remote;
}

}  // namespace Corvelane::Bench
