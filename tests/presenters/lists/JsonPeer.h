// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Python's own JSON reader as the peer of the remote pages: a page it cannot read is no page.

#include "tests/support/PeerProgram.h"

#include <string>

namespace Corvelane::Testing {

// Whether /usr/bin/python3's json module reads `text` as one JSON document. Any thread.
inline bool pythonReadsJson(const std::string& text)
{
    return runPeer({"/usr/bin/python3", "-c", "import json, sys; json.load(sys.stdin)"}, text).exitStatus == 0;
}

}  // namespace Corvelane::Testing
