// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One secret per account name (a streaming service's word), kept somewhere safer than the
// library file. Two stores exist: the desktop's Secret Service and an owner-only file for
// machines without one.

#include <optional>
#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

// A store that could not be reached, read or written. Carries the backend's own message,
// never a secret.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const std::string& message) : std::runtime_error(message) {}
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret kept for the account, or nothing. Throws SecretStoreError when the store
    // cannot be read. Any thread.
    virtual std::optional<std::string> lookup(const std::string& account) = 0;
    // Adds the account's secret or replaces it. Throws SecretStoreError. Any thread.
    virtual void store(const std::string& account, const std::string& secret) = 0;
    // Forgets the account's secret; forgetting a missing one is no error. Throws
    // SecretStoreError. Any thread.
    virtual void remove(const std::string& account) = 0;

    // A short name for the log ("Secret Service", the file's path).
    virtual std::string description() const = 0;
};

}  // namespace Corvelane::Platform
