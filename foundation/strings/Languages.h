// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface languages the user can choose and the one chosen.

#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Util {

// (code, name shown) in menu order; the first, with an empty code, follows the system.
// Any thread.
std::vector<std::pair<std::string, std::string>> uiLanguageList();

// The chosen language code, or empty when the system's languages apply. Any thread.
std::string preferredUiLanguage();
// Stores the choice ("fr"); an empty code goes back to the system's languages. It applies
// from the next start. Any thread.
void setPreferredUiLanguage(const std::string& code);

}  // namespace Corvelane::Util
