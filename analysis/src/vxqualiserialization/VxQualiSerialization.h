// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The section builders of the JSON results, one object per detector, read from the record and
// the issue lists after check. Only .cpp files include this header (it carries nlohmann).

#include "analysis/src/veriloxquali/QualiRecords.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace vxq {

nlohmann::ordered_json getBitResolution(const qualiResults& r);
nlohmann::ordered_json getDc(uint32_t nbChannels, const qualiResults& r, const std::vector<dcIssue>& issues);
nlohmann::ordered_json getDcChannel(const std::vector<dcIssue>& issues, int32_t channel);
nlohmann::ordered_json getDcIssue(const dcIssue& issue);
nlohmann::ordered_json getBwResolution(const qualiResults& r);
nlohmann::ordered_json getChannel(const qualiResults& r);
nlohmann::ordered_json getHdQuality(const qualiResults& r);
nlohmann::ordered_json getAnalogClick(uint32_t nbChannels, const qualiResults& r, const std::vector<aclickIssue>& issues);
nlohmann::ordered_json getAnalogClickChannel(const std::vector<aclickIssue>& issues, int32_t channel);
nlohmann::ordered_json getAnalogClickIssue(const aclickIssue& issue);
nlohmann::ordered_json getHardCut(const qualiResults& r);
nlohmann::ordered_json getLoudness(const qualiResults& r);

} // namespace vxq
