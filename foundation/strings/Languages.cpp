// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/Languages.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Util {

namespace {

// Offers the interface languages and keeps the choice in the user defaults, under a key whose list
// may also hold several languages. The length of the list tells the two cases apart, so a choice
// is stored as a list of exactly one.
constexpr const char* kLanguagesKey = "AppleLanguages";

}  // namespace

std::vector<std::pair<std::string, std::string>> uiLanguageList()
{
    // The literal for French is split because a hex escape would otherwise take the following "a"
    // as another digit.
    return {
        {"", localizedString("SettingsLanguageSystem")},
        {"en", "English"},
        {"fr", "Fran\xC3\xA7" "ais"},
        {"de", "Deutsch"},
        {"es", "Espa\xC3\xB1ol"},
        {"ja", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"zh-Hans", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
}

std::string preferredUiLanguage()
{
    // A list of one is the application's own choice; several are the system's order.
    const auto languages = UserDefaults::getStringList(kLanguagesKey);
    return languages.size() == 1 ? languages.front() : std::string();
}

void setPreferredUiLanguage(const std::string& code)
{
    if (code.empty())
        UserDefaults::removeValue(kLanguagesKey);
    else
        UserDefaults::setStringList(kLanguagesKey, {code});
}

}  // namespace Corvelane::Util
