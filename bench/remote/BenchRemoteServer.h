// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A remote server of the benchmarks on 127.0.0.1 (not announced), past its start-up, with a
// client signed in: what the route benchmarks measure against. With `secretsFile`, the
// host's secrets live in that owner-only file.

#include "platform/secrets/OwnerOnlySecretFile.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"

#include <memory>
#include <string>
#include <utility>

namespace Corvelane::Bench {

struct BenchRemoteServer {
    std::shared_ptr<Remote::NetworkRemoteControl> control;
    std::string token;  // the signed-in client's
    std::string base;   // "http://127.0.0.1:<port>"
};

inline BenchRemoteServer startBenchRemoteServer(Remote::RemoteHost host, const std::string& clientName,
                                                 const std::string& secretsFile = {})
{
    if (!secretsFile.empty()) host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>(secretsFile);
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    BenchRemoteServer server;
    server.control = Remote::NetworkRemoteControl::create(std::move(host), options);
    server.control->startServer();
    server.control->setStartupPhase(3);
    server.token = server.control->currentServer()->login(clientName, false);
    server.base = "http://127.0.0.1:" + std::to_string(server.control->currentServer()->port());
    return server;
}

}  // namespace Corvelane::Bench
