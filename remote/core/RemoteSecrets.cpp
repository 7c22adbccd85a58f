// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/RemoteSecrets.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace Corvelane::Remote {

// Draws bytes from the kernel and shapes them into tokens, pairing keys and six-digit codes. The
// makers all go through fillRandom(), whose throw leaves no half-random secret behind.
// constantTimeEquals() stands apart and compares such secrets once a client sends one back.
void fillRandom(void* data, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(bytes + done, size - done, 0);
        if (n < 0) {
            // A signal interrupted the call before any byte came, so the same remainder is asked
            // for again.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        done += static_cast<std::size_t>(n);
    }
}

namespace {

std::string fourGroups(const char* format)
{
    std::uint16_t values[4];
    fillRandom(values, sizeof values);
    char text[24];
    std::snprintf(text, sizeof text, format, unsigned(values[0]), unsigned(values[1]), unsigned(values[2]),
                  unsigned(values[3]));
    return text;
}

}  // namespace

std::string makeRemoteToken()
{
    return fourGroups("%04x%04x%04x%04x");
}

std::string makePairingKey()
{
    return fourGroups("%04x:%04x:%04x:%04x");
}

int drawPairingCode()
{
    // Rejection keeps the draw uniform: 4294000000 is the largest multiple of 10^6 in 32 bits.
    for (;;) {
        std::uint32_t value = 0;
        fillRandom(&value, sizeof value);
        // Without rejection the top 967296 values would make codes 0 to 967295 slightly likelier.
        if (value < 4294000000u) return static_cast<int>(value % 1000000u);
    }
}

std::string pairingCodeText(int code)
{
    char text[16];
    // 12345 becomes "01 23 45".
    std::snprintf(text, sizeof text, "%02i %02i %02i", code / 10000, code % 10000 / 100, code % 100);
    return text;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    // volatile keeps the compiler from leaving the loop at the first difference.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace Corvelane::Remote
