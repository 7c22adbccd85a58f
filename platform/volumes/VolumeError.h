// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Failures of the mount table and block-device layers, with the library's error code.

#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

class VolumeError : public std::runtime_error {
public:
    VolumeError(const std::string& message, int code) : std::runtime_error(message), m_code(code) {}
    // The library's code: a negative errno from libmount or libblkid, or errno.
    int code() const { return m_code; }

private:
    int m_code;
};

}  // namespace Corvelane::Platform
