// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/ReceiverPins.h"

#include "foundation/defaults/UserDefaults.h"

#include <vector>

namespace Corvelane::Chromecast {

namespace {

const char* const kCastPinsKey = "ChromecastCertificatePins";

// Each entry "<id> <key>": ids are announced texts without blanks, keys base64.
class StoredReceiverPins final : public ReceiverPins {
public:
    StoredReceiverPins()
    {
        for (const auto& entry : Util::UserDefaults::getStringList(kCastPinsKey)) {
            const auto blank = entry.rfind(' ');
            if (blank != std::string::npos && blank > 0 && blank + 1 < entry.size())
                m_pins[entry.substr(0, blank)] = entry.substr(blank + 1);
        }
    }

private:
    void m_changed() override
    {
        std::vector<std::string> entries;
        for (const auto& [id, key] : m_pins) entries.push_back(id + " " + key);
        Util::UserDefaults::setStringList(kCastPinsKey, entries);
    }
};

}  // namespace

std::optional<std::string> ReceiverPins::pinned(const std::string& receiverId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pins.find(receiverId);
    if (it == m_pins.end()) return std::nullopt;
    return it->second;
}

void ReceiverPins::remember(const std::string& receiverId, const std::string& publicKeySha256)
{
    std::lock_guard lock(m_mutex);
    if (receiverId.empty() || publicKeySha256.empty() || m_pins.count(receiverId)) return;
    m_pins[receiverId] = publicKeySha256;
    m_changed();
}

void ReceiverPins::forget(const std::string& receiverId)
{
    std::lock_guard lock(m_mutex);
    if (m_pins.erase(receiverId)) m_changed();
}

std::shared_ptr<ReceiverPins> ReceiverPins::fromSettings()
{
    return std::make_shared<StoredReceiverPins>();
}

std::shared_ptr<ReceiverPins> ReceiverPins::stored()
{
    static const std::shared_ptr<ReceiverPins> pins = fromSettings();
    return pins;
}

}  // namespace Corvelane::Chromecast
