// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The python3-dbusmock stand-ins for the services the system tuning calls: rtkit on the
// system bus and the file indexer's miner on the session bus, each logging the calls it got.

#include "tests/support/PrivateLoginManager.h"

#include <string>
#include <vector>

namespace Corvelane::Testing {

// Both stand-ins, logging to "rtkit.log" and "miner.log" in `logDir`; `rtkitParameters` as JSON.
std::vector<BusStandIn> hostTunerStandIns(const std::string& logDir, const std::string& rtkitParameters);

// The services' own method calls a stand-in logged to `logFile`, without their time stamps
// (the log also holds property reads and the refusals it raised), and the miner's "Released
// <cookie>" for a pause that ended as its caller left the bus.
std::vector<std::string> hostTunerCalls(const std::string& logFile);

}  // namespace Corvelane::Testing
