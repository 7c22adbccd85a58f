// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paired remote devices: device uuid to pairing key, kept whole as one secret in the
// secure store (never in the preferences or the log). Reads and writes are serialised so
// two pairings at once lose no entry.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class SecretStore;
}

namespace Corvelane::Remote {

class PairedDeviceTable {
public:
    // The secret's account name in the store.
    static constexpr const char* kAccount = "RemotePairedDevices";
    // Where earlier versions kept the table in clear: moved into the store on the first read.
    static constexpr const char* kLegacyDefaultsKey = "PairedRemoteControls";
    // Beyond this many devices a new one is refused; a uuid longer than this is too.
    static constexpr std::size_t kMaxDevices = 200;
    static constexpr std::size_t kMaxUuidBytes = 256;

    // `store` null: the machine's credential store, chosen on first use.
    explicit PairedDeviceTable(std::shared_ptr<Platform::SecretStore> store);

    // The stored key of a device; nothing when unpaired or the store cannot be read. Any thread.
    std::optional<std::string> keyOf(const std::string& uuid);
    // Sets the device's key (insert or replace); false when refused (table full, uuid too
    // long) or not stored. Any thread.
    bool setKey(const std::string& uuid, const std::string& key);
    // Forgets every device (and the addresses they came from). Any thread.
    void clear();
    std::map<std::string, std::string> all();

    // Where each device last logged in from is kept in the user defaults (an address is no
    // secret): a restarted server trusts those addresses before any login, so a flood that
    // fills the places of strangers cannot lock a paired device out. Any thread.
    static constexpr const char* kAddressesDefaultsKey = "RemotePairedDeviceAddresses";
    // Notes the address a paired device logged in from, the latest of that device only.
    void noteLoginAddress(const std::string& uuid, const std::string& address);
    // The last addresses of the devices still paired; nothing read from the store when none.
    std::vector<std::string> lastLoginAddresses();

private:
    std::map<std::string, std::string> m_read();
    // The table earlier versions left in the user defaults, stored securely, then removed
    // from the defaults once the store holds it; nothing when there is none.
    std::optional<std::string> m_moveLegacyTable();
    void m_write(const std::map<std::string, std::string>& table);

    std::shared_ptr<Platform::SecretStore> m_store;
    std::mutex m_mutex;
};

}  // namespace Corvelane::Remote
