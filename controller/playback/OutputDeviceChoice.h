// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output device a user picks, by kind and by the identifiers its output lists it with.

#include <string>

namespace Corvelane::Controller {

struct OutputDeviceChoice {
    int kind = 0;  // 0 local, 1 network renderer, 2 Chromecast
    std::string uid;
    std::string modelUid;
    std::string name;
};

}  // namespace Corvelane::Controller
