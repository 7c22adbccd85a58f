// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/PairedDeviceTable.h"

#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/CredentialStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

// Keeps the pairing keys as one JSON object, uuid to key, under a single account of the secret
// store, and the last login addresses as a string list in the user defaults. The public calls take
// m_mutex around their whole read, change and write; m_read and m_write take no lock and let
// SecretStoreError through, so their callers must hold the mutex and catch the error. The table is
// not cached: a key lookup reads the store again. Both records meet in lastLoginAddresses, which
// leaves out addresses whose uuid has no key any more.
void logMessage(const std::string& message, int level);

namespace Corvelane::Remote {

PairedDeviceTable::PairedDeviceTable(std::shared_ptr<Platform::SecretStore> store) : m_store(std::move(store)) {}

std::map<std::string, std::string> PairedDeviceTable::m_read()
{
    // Chosen here and not in the constructor, so building the object touches no credential store.
    // The mutex held by the caller keeps two threads from setting m_store at once.
    if (!m_store) m_store = Data::machineCredentialStore();
    std::map<std::string, std::string> table;
    auto text = m_store->lookup(kAccount);
    // Only an absent secret leads to the old table; a lookup that throws skips the move and goes
    // to the caller.
    if (!text) text = m_moveLegacyTable();
    if (!text) return table;
    rapidjson::Document document;
    Platform::parseJsonText(document, *text);
    if (document.HasParseError() || !document.IsObject()) return table;
    // Members whose value is not a string are left out, so the next m_write drops them from the
    // store. Lengths are passed along so that a zero byte inside a uuid or key does not cut it
    // short; if a name occurs twice, the later one wins.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        if (member->value.IsString())
            table[std::string(member->name.GetString(), member->name.GetStringLength())] =
                std::string(member->value.GetString(), member->value.GetStringLength());
    return table;
}

std::optional<std::string> PairedDeviceTable::m_moveLegacyTable()
{
    std::string legacy = Util::UserDefaults::getString(kLegacyDefaultsKey);
    if (legacy.empty()) return std::nullopt;
    // The preferences copy goes only once the secure copy reads back the same: deleting it
    // first would lose every pairing whenever the store refuses the write.
    try {
        m_store->store(kAccount, legacy);
        // A lookup that finds nothing compares unequal too: the old copy stays and the next read
        // tries the move again.
        if (m_store->lookup(kAccount) == legacy) Util::UserDefaults::removeValue(kLegacyDefaultsKey);
        else logMessage("Remote: the paired devices could not be moved into the secure store", 3);
    } catch (const Platform::SecretStoreError& error) {
        logMessage(std::string("Remote: cannot move the paired devices into the secure store: ") + error.what(), 3);
    }
    // Returned even when the store refused the write, so the devices still count as paired.
    return legacy;
}

void PairedDeviceTable::m_write(const std::map<std::string, std::string>& table)
{
    if (!m_store) m_store = Data::machineCredentialStore();
    // An empty table removes the secret instead of storing an empty object, so the next m_read
    // takes the path for an absent secret.
    if (table.empty()) {
        m_store->remove(kAccount);
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [uuid, key] : table) {
        writer.Key(uuid.c_str(), static_cast<rapidjson::SizeType>(uuid.size()));
        writer.String(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
    }
    writer.EndObject();
    m_store->store(kAccount, std::string(buffer.GetString(), buffer.GetSize()));
}

std::optional<std::string> PairedDeviceTable::keyOf(const std::string& uuid)
{
    std::lock_guard lock(m_mutex);
    try {
        const auto table = m_read();
        const auto found = table.find(uuid);
        if (found == table.end()) return std::nullopt;
        return found->second;
    } catch (const Platform::SecretStoreError& error) {
        logMessage(std::string("Remote: cannot read the paired devices: ") + error.what(), 3);
        return std::nullopt;
    }
}

bool PairedDeviceTable::setKey(const std::string& uuid, const std::string& key)
{
    // A uuid of 256 bytes passes, one of 257 is refused.
    if (uuid.empty() || uuid.size() > kMaxUuidBytes) return false;
    std::lock_guard lock(m_mutex);
    try {
        auto table = m_read();
        // The limit binds new uuids only: with 200 devices stored, a known uuid can still get
        // another key, while a 201st uuid is refused.
        if (!table.count(uuid) && table.size() >= kMaxDevices) return false;
        table[uuid] = key;
        m_write(table);
        return true;
    } catch (const Platform::SecretStoreError& error) {
        logMessage(std::string("Remote: cannot store the paired devices: ") + error.what(), 3);
        return false;
    }
}

void PairedDeviceTable::clear()
{
    std::lock_guard lock(m_mutex);
    try {
        m_write({});
        // A table still waiting in the defaults would bring the devices back on the next read.
        Util::UserDefaults::removeValue(kLegacyDefaultsKey);
        Util::UserDefaults::removeValue(kAddressesDefaultsKey);
    } catch (const Platform::SecretStoreError& error) {
        logMessage(std::string("Remote: cannot store the paired devices: ") + error.what(), 3);
    }
}

namespace {

// The stored form is a list of "address uuid": an address holds no space, a uuid may.
std::pair<std::string, std::string> splitAddressEntry(const std::string& entry)
{
    // Only the first space splits: "a1 my phone" gives "a1" and "my phone". An entry without a
    // space gives two empty strings.
    const auto space = entry.find(' ');
    if (space == std::string::npos) return {};
    return {entry.substr(0, space), entry.substr(space + 1)};
}

}  // namespace

void PairedDeviceTable::noteLoginAddress(const std::string& uuid, const std::string& address)
{
    // An address with a space in it would be split at the wrong place when read back, so it is not
    // kept.
    if (uuid.empty() || address.empty() || address.find(' ') != std::string::npos) return;
    std::lock_guard lock(m_mutex);
    const std::string entry = address + " " + uuid;
    auto entries = Util::UserDefaults::getStringList(kAddressesDefaultsKey);
    // The usual login comes from where the device came last: nothing to write.
    if (std::find(entries.begin(), entries.end(), entry) != entries.end()) return;
    // Drops the device's former address. A malformed entry yields an empty uuid, which cannot
    // equal the one here, so it stays.
    std::erase_if(entries, [&](const std::string& old) { return splitAddressEntry(old).second == uuid; });
    entries.push_back(entry);
    // New entries go to the end, so the front is the oldest: 201 entries lose the first one.
    if (entries.size() > kMaxDevices) entries.erase(entries.begin(), entries.end() - kMaxDevices);
    Util::UserDefaults::setStringList(kAddressesDefaultsKey, entries);
}

std::vector<std::string> PairedDeviceTable::lastLoginAddresses()
{
    std::lock_guard lock(m_mutex);
    const auto entries = Util::UserDefaults::getStringList(kAddressesDefaultsKey);
    if (entries.empty()) return {};
    std::map<std::string, std::string> table;
    try {
        table = m_read();
    } catch (const Platform::SecretStoreError& error) {
        logMessage(std::string("Remote: cannot read the paired devices: ") + error.what(), 3);
        return {};
    }
    // Two paired devices that came from the same address put it in the result twice.
    std::vector<std::string> addresses;
    for (const auto& entry : entries) {
        const auto [address, uuid] = splitAddressEntry(entry);
        // A device unpaired since is a stranger again.
        if (!address.empty() && table.count(uuid)) addresses.push_back(address);
    }
    return addresses;
}

std::map<std::string, std::string> PairedDeviceTable::all()
{
    std::lock_guard lock(m_mutex);
    try {
        return m_read();
    } catch (const Platform::SecretStoreError&) {
        // Nothing is logged here, and the caller cannot tell an unreadable store from one without
        // devices.
        return {};
    }
}

}  // namespace Corvelane::Remote
