// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming user names (preferences) and passwords (the secure store). No password ever
// reaches the preferences table or the log.

#include "library/preferences/LibraryPreferences.h"

#include "foundation/log/Log.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LegacySecret.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/PreferenceKeys.h"
#include "platform/sqlite/SqliteConnection.h"

namespace Corvelane::Data {

namespace {
std::string accountOf(Streaming::Service service)
{
    return std::string(Streaming::serviceWord(service));
}
}  // namespace

Platform::SecretStore& LibraryPreferences::m_secrets() const
{
    std::lock_guard lock(m_secretMutex);
    if (!m_secretStore) m_secretStore = machineCredentialStore();
    return *m_secretStore;
}

void LibraryPreferences::m_eraseLegacyPassword(const std::string& key) const
{
    if (m_database.isClosed()) return;
    // The scrambled form is reversible: have SQLite overwrite the freed bytes instead of
    // leaving them readable in the file until the next VACUUM.
    m_database.runSync([&] {
        Platform::SqliteConnection& connection = m_database.connection();
        connection.execIgnoringResult("PRAGMA secure_delete = ON");
        setValue(key, "");
        connection.execIgnoringResult("PRAGMA secure_delete = OFF");
    });
}

std::string LibraryPreferences::getStreamingUsername(Streaming::Service service) const
{
    return getValue(serviceKey("StreamingUsername", service));
}

void LibraryPreferences::setStreamingUsername(Streaming::Service service, const std::string& value) const
{
    setValue(serviceKey("StreamingUsername", service), value);
}

std::string LibraryPreferences::getStreamingPassword(Streaming::Service service) const
{
    const std::string account = accountOf(service);
    try {
        if (auto secret = m_secrets().lookup(account)) return *secret;
    } catch (const Platform::SecretStoreError& error) {
        // Answer as for a service without a kept password; an older row is still tried.
        logMessage("Cannot read the " + account + " password from " + m_secrets().description() + ": " + error.what(),
                   Util::LogWarning);
    }

    const std::string legacyKey = serviceKey("StreamingPassword", service);
    const std::string stored = getValue(legacyKey);
    if (stored.empty()) return {};
    const std::string password = Streaming::unscrambleStoredSecret(stored);
    try {
        m_secrets().store(account, password);
        m_eraseLegacyPassword(legacyKey);
        logMessage("Moved the " + account + " password from the library preferences to " + m_secrets().description(),
                   Util::LogInfo);
    } catch (const Platform::SecretStoreError& error) {
        // Left in place so that the next read tries the move again.
        logMessage("Cannot move the " + account + " password to " + m_secrets().description() + ": " + error.what(),
                   Util::LogWarning);
    }
    return password;
}

bool LibraryPreferences::credentialStoreAnswers(Streaming::Service service) const
{
    try {
        (void)m_secrets().lookup(accountOf(service));
        return true;
    } catch (const Platform::SecretStoreError&) {
        return false;
    }
}

void LibraryPreferences::setStreamingPassword(Streaming::Service service, const std::string& value) const
{
    const std::string account = accountOf(service);
    try {
        if (value.empty())
            m_secrets().remove(account);
        else
            m_secrets().store(account, value);
    } catch (const Platform::SecretStoreError& error) {
        logMessage("Cannot keep the " + account + " password in " + m_secrets().description() + ": " + error.what(),
                   Util::LogWarning);
    }
    // An older scrambled copy must never come back after a change or a sign-out.
    m_eraseLegacyPassword(serviceKey("StreamingPassword", service));
}

}  // namespace Corvelane::Data
