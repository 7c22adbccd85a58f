// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's user-visible texts, looked up by key in the string tables of the resources
// folder: strings/<language>/*.json hold the default table and strings/<language>/help/*.json
// the help table, each file one flat JSON object of key to text.

#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Util {

// The text of a key in the interface language, else in English (from the resources folder,
// else from the tables compiled in), else the key itself.
// `helpTable` picks the help texts. Any thread.
std::string localizedString(std::string_view key, bool helpTable = false);

// The text used as a format: its placeholders ("%@", "%s", "%lld", "%1$@" ...) are replaced,
// in order or by position, with the given texts; "%%" gives "%". The text is never handed
// to printf, so a translation with a wrong or extra placeholder cannot do harm: a
// placeholder without a value becomes empty. Any thread.
std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& values);

// The language whose tables are read: the chosen interface language, else the one of the
// environment's locale, else "en".
std::string stringTableLanguage();

// Tests: read the tables again at the next lookup.
void reloadLocalizedStringsForTesting();

}  // namespace Corvelane::Util
