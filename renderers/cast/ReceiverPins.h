// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The certificate a receiver presented the first time a session with it came up, kept by the
// receiver's identity (its announced "id"). Receivers carry certificates of their own that no
// authority vouches for, so the first one is trusted and every later connection must present
// the same key: a changed key is refused, until the user forgets the receiver.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Corvelane::Chromecast {

class ReceiverPins {
public:
    virtual ~ReceiverPins() = default;
    // The pinned public-key hash (base64 SHA-256), if the receiver has one. Any thread.
    virtual std::optional<std::string> pinned(const std::string& receiverId) const;
    // Pins `publicKeySha256` unless the receiver has a pin already. Any thread.
    virtual void remember(const std::string& receiverId, const std::string& publicKeySha256);
    // Drops the receiver's pin: its next certificate is trusted anew. Any thread.
    virtual void forget(const std::string& receiverId);

    // The pins kept in the user's settings ("ChromecastCertificatePins"), shared by every
    // connection of the process.
    static std::shared_ptr<ReceiverPins> stored();
    // A new set read from the settings, written back on every change.
    static std::shared_ptr<ReceiverPins> fromSettings();

protected:
    virtual void m_changed() {}
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_pins;
};

}  // namespace Corvelane::Chromecast
