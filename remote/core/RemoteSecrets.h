// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tokens, pairing keys and pairing codes come from the kernel's random source, never from a
// seeded generator, and secrets are compared in constant time.

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvelane::Remote {

// Fills `size` bytes from getrandom(2); throws std::system_error when the kernel refuses.
void fillRandom(void* data, std::size_t size);

// 16 lower-case hexadecimal digits ("%04x%04x%04x%04x" of four random 16-bit values).
std::string makeRemoteToken();
// "xxxx:xxxx:xxxx:xxxx", lower-case hexadecimal.
std::string makePairingKey();
// Uniform in 0..999999.
int drawPairingCode();
// "%02i %02i %02i" of code / 10000, code % 10000 / 100, code % 100.
std::string pairingCodeText(int code);

// Equal texts; the time taken depends on the lengths only.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Corvelane::Remote
