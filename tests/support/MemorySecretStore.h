// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A credential store in memory for tests: what the program stores there is read back, and
// nothing reaches the desktop's store or a file.

#include "platform/secrets/SecretStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Corvelane::Testing {

class MemorySecretStore : public Platform::SecretStore {
public:
    std::optional<std::string> lookup(const std::string& account) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_secrets.find(account);
        if (found == m_secrets.end()) return std::nullopt;
        return found->second;
    }
    void store(const std::string& account, const std::string& secret) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets[account] = secret;
    }
    void remove(const std::string& account) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets.erase(account);
    }
    std::string description() const override { return "memory"; }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets;
};

}  // namespace Corvelane::Testing
