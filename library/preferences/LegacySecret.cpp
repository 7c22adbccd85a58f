// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/LegacySecret.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Streaming {

namespace {
// The scrambled form is obfuscation, not protection: this text only lets old values be
// read back, and a setting can replace it for libraries written with another key.
constexpr std::string_view kBuiltInKey =
    "k=QYgKWwePfiV#X$.I$EoY5aGFyxS?m;Een5E./kMZb#k=;Q_W*g2Z!2^e8zZV-H;H9U#B:gx8Jim:4zidb^wdf^;ZWJYx.w?OIMp!39ZLN=Kw6"
    "FMm~j*LxpKjok1H:l/6HTqhOYl3Z2s~WQPPw0Ne+g;vFd3@p+_KB7-Cyc5#@=-pg";
static_assert(kBuiltInKey.size() == 175);
}  // namespace

std::string legacySecretKey()
{
    std::string key = Util::UserDefaults::getString("LegacySecretKey");
    return key.empty() ? std::string(kBuiltInKey) : key;
}

std::string unscrambleStoredSecret(std::string_view stored)
{
    if (stored.empty()) return {};
    std::string bytes = Util::percentDecode(stored);
    const std::string key = legacySecretKey();
    for (std::size_t i = 0; i < bytes.size() && i < key.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i]);
    return bytes;
}

}  // namespace Corvelane::Streaming
