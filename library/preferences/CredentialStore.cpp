// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/CredentialStore.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/secrets/SecretServiceStore.h"

#include <filesystem>
#include <mutex>

namespace Corvelane::Data {

namespace {

// The Secret Service first; a password found only in the fallback file (kept there while
// no service answered) moves into the service, and every change clears the file's copy.
class ServiceWithFileLeftovers : public Platform::SecretStore {
public:
    ServiceWithFileLeftovers(std::unique_ptr<Platform::SecretStore> service, std::string filePath)
        : m_service(std::move(service)), m_filePath(std::move(filePath))
    {
    }

    // The service's value wins when both places hold the account, because the file is asked only
    // after the service has none. Errors of the service are not caught here and reach the caller,
    // while those of the file count as no password.
    std::optional<std::string> lookup(const std::string& account) override
    {
        if (auto secret = m_service->lookup(account)) return secret;
        if (!m_fileExists()) return std::nullopt;
        Platform::OwnerOnlySecretFile file(m_filePath);
        std::optional<std::string> secret;
        try {
            secret = file.lookup(account);
        } catch (const Platform::SecretStoreError& error) {
            logMessage(std::string("Cannot read the old credentials file: ") + error.what(), Util::LogWarning);
            return std::nullopt;
        }
        if (!secret) return std::nullopt;
        // The order matters: if the service throws here, the file's copy is still in place and the
        // next lookup can try the move again.
        m_service->store(account, *secret);
        m_forgetInFile(account);
        return secret;
    }

    void store(const std::string& account, const std::string& secret) override
    {
        m_service->store(account, secret);
        m_forgetInFile(account);
    }

    void remove(const std::string& account) override
    {
        // Both copies have to go: one left in the file would be found by the next lookup and moved
        // back into the service.
        m_service->remove(account);
        m_forgetInFile(account);
    }

    std::string description() const override { return m_service->description(); }

private:
    bool m_fileExists() const
    {
        // With an error code the check does not throw; a path that cannot be examined counts as no
        // file.
        std::error_code ec;
        return std::filesystem::exists(m_filePath, ec);
    }

    // Runs after the service has taken the change, so a file that cannot be updated is logged and
    // the caller's operation still succeeds.
    void m_forgetInFile(const std::string& account)
    {
        if (!m_fileExists()) return;
        try {
            Platform::OwnerOnlySecretFile(m_filePath).remove(account);
        } catch (const Platform::SecretStoreError& error) {
            logMessage(std::string("Cannot update the old credentials file: ") + error.what(), Util::LogWarning);
        }
    }

    std::unique_ptr<Platform::SecretStore> m_service;
    std::string m_filePath;
};

}  // namespace

std::shared_ptr<Platform::SecretStore> openCredentialStore(const std::string& supportFolder)
{
    const std::string filePath = (std::filesystem::path(supportFolder) / kCredentialFileName).string();
    std::string whyNot;
    // A null result selects the file alone, and the reason goes into the warning below.
    if (auto service = Platform::SecretServiceStore::connect(kCredentialApplicationId, &whyNot))
        return std::make_shared<ServiceWithFileLeftovers>(std::move(service), filePath);
    logMessage("No Secret Service available (" + whyNot + "); streaming passwords are kept in the owner-only file " +
                   filePath,
               Util::LogWarning);
    return std::make_shared<Platform::OwnerOnlySecretFile>(filePath);
}

std::shared_ptr<Platform::SecretStore> machineCredentialStore()
{
    static std::once_flag once;
    static std::shared_ptr<Platform::SecretStore> store;
    // Threads arriving during the first call wait for its result. If opening throws, the flag
    // stays unset and the next call tries again; once a store is chosen, it stays until the
    // process ends, even if a service appears later.
    std::call_once(once, [] { store = openCredentialStore(Util::applicationSupportFolder()); });
    return store;
}

}  // namespace Corvelane::Data
