// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failure reported by SQLite: its result code and its message.

#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message);
    // SQLite's (extended) result code.
    int code() const { return m_code; }

private:
    int m_code;
};

}  // namespace Corvelane::Platform
