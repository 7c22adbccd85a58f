// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteError.h"

namespace Corvelane::Platform {

// The base keeps the message for what(); only the code is stored here.
SqliteError::SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}

}  // namespace Corvelane::Platform
