// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/HostTunerStandIns.h"

#include "tests/support/SourceTree.h"

#include <fstream>
#include <set>
#include <sstream>

namespace Corvelane::Testing {

std::vector<BusStandIn> hostTunerStandIns(const std::string& logDir, const std::string& rtkitParameters)
{
    const std::string templates = sourceDir() + "/tests/support/dbusmock/";
    return {{"--template " + templates + "rtkit.py --parameters '" + rtkitParameters + "' --logfile " + logDir + "/rtkit.log",
             true, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1"},
            {"--template " + templates + "tracker_miner.py --logfile " + logDir + "/miner.log", false,
             "org.freedesktop.Tracker3.Miner.Files", "/org/freedesktop/Tracker3/Miner/Files"}};
}

std::vector<std::string> hostTunerCalls(const std::string& logFile)
{
    static const std::set<std::string> methods{"MakeThreadRealtime", "MakeThreadHighPriority", "Pause",
                                                "PauseForProcess", "Resume", "Released"};
    std::vector<std::string> calls;
    std::ifstream in(logFile);
    // A log that cannot be opened gives an empty list, the same as one with no calls.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string stamp, method, first;
        words >> stamp >> method >> first;
        // The line "12.5 Resume 7" gives "Resume 7"; one whose third word is "raised:" is dropped,
        // though its method matches.
        if (methods.contains(method) && first != "raised:")
            calls.push_back(line.substr(stamp.size() + 1));
    }
    return calls;
}

}  // namespace Corvelane::Testing
