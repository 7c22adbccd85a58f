// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/utilities/ServiceLogos.h"

#include "foundation/util/Base64.h"

namespace Corvelane::Streaming {

namespace {

// 248 bytes of PNG
const char* const kQobuz =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAAv0lEQVR42u2Z0RGAMAhDO073X1AH\n"
    "8EeFBEjDnZ81PPHaFNZyOGbE3vt684xOvi1UFKAcKBugBAgNAYfJTKIMCClIg2F9MbgO8z+GaVXt\n"
    "Kqm61Xt9mr4ESJeTN5xHJz/0O5esapS/JyqOOLHpICg/9XltRBBpDj+vZVYDWhV2NaIaBjGIQQwi\n"
    "vP2OPBBlLIq8aRxp42UuVlJXXXdR3Nsi6Eq0TKWa2DJjBalBT6ZlP2qO2MI+HD1vXx1jdPIOxzNu\n"
    "OZC3ReKoHK4AAAAASUVORK5CYII=";

// 142 bytes of PNG
const char* const kHraDark =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAAVUlEQVR42u3ZsQ0AIAgAQfZflSG0\n"
    "tjRiouQ+YYBrKCBC0laZOX4YEBCQC5AXFxAICAhIHeR4dYKAgICAgICAgICAgICAgDg+gICANIT4\n"
    "WIGANIRIWpp3VC/E2R0M1gAAAABJRU5ErkJggg==";

// 142 bytes of PNG
const char* const kHraLight =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAAVUlEQVR42u3ZsQ0AIAgAQSZh/y21\n"
    "tjRiouQ+YYBrKCBC0laZOX4YEBCQC5AXFxAICAhIHeR4dYKAgICAgICAgICAgICAgDg+gICANIT4\n"
    "WIGANIRIWpqvIL0hzqvdkgAAAABJRU5ErkJggg==";

// 243 bytes of PNG
const char* const kTidalDark =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAAuklEQVR42u3ZSwqAMAxF0e5/td2B\n"
    "4lQQ01/ycsmDjpzkQNU0ba1SqYSm9349C4FIjXkjUmK+EKkwf4gUGCtCGjOKkMRYCpXHjBQoi5kp\n"
    "TA6zUpAMZkch4ZjRAizP3DGzCCnMKkICswsRitmNCMGcQrhiTiNcMF6IoxhvxDEMBoLZWqiXHfX5\n"
    "Rf0QUS0KqmlEtfGogxXqqIsaPqDGQagBHWpkihpio64VUBc9K71WOkzLGATC0mtVKhW/3HWOLavL\n"
    "00G5AAAAAElFTkSuQmCC";

// 243 bytes of PNG
const char* const kTidalLight =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAAuklEQVR42u3ZSwqAMAxF0S6i+9+q\n"
    "4lQQ01/ycsmDjpzkQNU0ba1SqYSm9349C4FIjXkjUmK+EKkwf4gUGCtCGjOKkMRYCpXHjBQoi5kp\n"
    "TA6zUpAMZkch4ZjRAizP3DGzCCnMKkICswsRitmNCMGcQrhiTiNcMF6IoxhvxDEMBoLZWqiXHfX5\n"
    "Rf0QUS0KqmlEtfGogxXqqIsaPqDGQagBHWpkihpio64VUBc9K71WOkzLGATC0mtVKhW/3L2ISdLV\n"
    "boEWAAAAAElFTkSuQmCC";

}  // namespace

// Hands out the embedded logos as text and turns such text back into PNG bytes, with no mutable
// state shared between calls. A caller picks a logo here and passes the string on to logoPngBytes,
// which joins the lines and decodes them. The constant is copied into a new std::string, so the
// caller owns the result.
std::string serviceLogoBase64(Service service, bool darkMode)
{
    switch (service) {
    case Service::Qobuz: return kQobuz;
    case Service::HRA: return darkMode ? kHraDark : kHraLight;
    case Service::TIDAL: return darkMode ? kTidalDark : kTidalLight;
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a newly added service.
    return {};
}

std::vector<std::uint8_t> logoPngBytes(std::string base64Lines)
{
    // The parameter is the function's own copy and can be edited in place. Just '\n' is removed; a
    // carriage return or space would still reach the decoder.
    std::erase(base64Lines, '\n');
    const std::string bytes = Audio::base64Decode(base64Lines);
    // The iterator pair carries the full length, so zero bytes inside the image survive. Where
    // char is signed, a value such as -119 becomes 137.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace Corvelane::Streaming
