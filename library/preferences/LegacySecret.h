// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading of passwords that earlier versions kept in the preferences table in a scrambled
// form (percent-encoded bytes combined with a key text). Only read, to move them into the
// secure store: nothing is ever written in this form.

#include <string>
#include <string_view>

namespace Corvelane::Streaming {

// The key text: the user default "LegacySecretKey" when set, else the built-in text.
// Any thread.
std::string legacySecretKey();

// Percent-decodes the stored text and combines byte i with byte i of the key by exclusive
// or; bytes past the key's length are kept as they are. Empty gives empty; never fails.
// Any thread.
std::string unscrambleStoredSecret(std::string_view stored);

}  // namespace Corvelane::Streaming
