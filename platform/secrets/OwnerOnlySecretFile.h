// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Secrets kept in one JSON file readable and writable by its owner only (mode 0600), for
// machines without a Secret Service. The file is replaced atomically on every change, so
// a crash leaves either the old or the new contents.

#include "platform/secrets/SecretStore.h"

#include <mutex>
#include <string>

namespace Corvelane::Platform {

class OwnerOnlySecretFile : public SecretStore {
public:
    // The file need not exist yet; its folder must.
    explicit OwnerOnlySecretFile(std::string path);

    std::optional<std::string> lookup(const std::string& account) override;
    void store(const std::string& account, const std::string& secret) override;
    void remove(const std::string& account) override;
    std::string description() const override { return m_path; }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::mutex m_mutex;
};

}  // namespace Corvelane::Platform
