// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SQL text with `?` placeholders and the values that go with them, in order: the form in
// which rules reach the library database, so that no text from a rule is ever part of a
// statement.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Corvelane::Platform {
class SqliteStatement;
}

namespace Corvelane::Data {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct SqlWhere {
    std::string text;
    std::vector<SqlValue> values;

    bool operator==(const SqlWhere&) const = default;
};

// Binds `values` to the statement's parameters from `firstIndex` on; returns the index after
// the last one bound. Database thread.
int bindSqlValues(Platform::SqliteStatement& statement, const std::vector<SqlValue>& values, int firstIndex = 1);

}  // namespace Corvelane::Data
