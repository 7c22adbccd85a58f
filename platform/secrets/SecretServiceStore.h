// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Items carry
// the attributes "application" (the program's identifier) and "account".

#include "platform/secrets/SecretStore.h"

#include <memory>
#include <string>

namespace Corvelane::Platform {

class SecretServiceStore : public SecretStore {
public:
    // A store when a Secret Service answers on the session bus and offers an unlocked
    // default collection; otherwise nothing, with the reason in `whyNot`. Any thread;
    // blocks for the D-Bus round trips, 5 s at most: a service that does not answer by then
    // counts as none. Each call below is bounded the same way, and throws when it passes.
    static std::unique_ptr<SecretServiceStore> connect(const std::string& applicationId,
                                                       std::string* whyNot = nullptr);

    std::optional<std::string> lookup(const std::string& account) override;
    void store(const std::string& account, const std::string& secret) override;
    void remove(const std::string& account) override;
    std::string description() const override { return "Secret Service"; }

private:
    explicit SecretServiceStore(std::string applicationId);
    std::string m_applicationId;
};

}  // namespace Corvelane::Platform
