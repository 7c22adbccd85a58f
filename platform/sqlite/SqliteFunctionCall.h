// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arguments and the result of one call of a scalar SQL function of ours.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

namespace Corvelane::Platform {

class SqliteFunctionCall {
public:
    SqliteFunctionCall(sqlite3_context* context, int argumentCount, sqlite3_value** arguments)
        : m_context(context), m_count(argumentCount), m_arguments(arguments)
    {
    }

    int argumentCount() const { return m_count; }
    bool isNull(int index) const;
    // SQLite's conversion to a 64-bit integer (NULL gives 0, a text its leading number).
    std::int64_t int64(int index) const;
    // The value's bytes as text or blob; NULL gives an empty view. Valid until the call ends.
    std::string_view text(int index) const;
    std::string_view blob(int index) const;

    void resultNull();
    void resultInt64(std::int64_t value);
    void resultText(std::string_view text);
    void resultBlob(std::string_view bytes);
    void resultError(const std::string& message);

private:
    sqlite3_context* m_context;
    int m_count;
    sqlite3_value** m_arguments;
};

}  // namespace Corvelane::Platform
