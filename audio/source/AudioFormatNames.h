#pragma once
// The file-format names the library filters offer, in their order.

#include <string>
#include <vector>

namespace Corvelane::Audio {

// A new list of the 20 names. Any thread.
std::vector<std::string> audioFormatNames();

}  // namespace Corvelane::Audio
