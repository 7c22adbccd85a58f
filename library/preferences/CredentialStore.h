// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this machine keeps the streaming passwords: the desktop's Secret Service when one
// answers, otherwise an owner-only file in the application support folder (with one
// warning in the log, which never carries a secret).

#include "platform/secrets/SecretStore.h"

#include <memory>
#include <string>

namespace Corvelane::Data {

// The name the program's items carry in the Secret Service, and the fallback file's name.
inline constexpr const char* kCredentialApplicationId = "com.corvelane.forge";
inline constexpr const char* kCredentialFileName = "StreamingCredentials.json";

// Chooses the store for a support folder. With the Secret Service, passwords a run without
// it left in the file move into the service on their first use. Logs the fallback once per
// call. Any thread; blocks for the D-Bus round trips.
std::shared_ptr<Platform::SecretStore> openCredentialStore(const std::string& supportFolder);

// The store of this process, chosen on the first call for the application support folder.
// Any thread.
std::shared_ptr<Platform::SecretStore> machineCredentialStore();

}  // namespace Corvelane::Data
