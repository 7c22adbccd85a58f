#pragma once
// The run of an interface benchmark with a main of its own: Qt's offscreen platform, the font
// pinned at 96 dots per inch and the dark look, the benchmarks that `add` registers run once,
// and their times per iteration handed back by name for the ratios the program prints.

#include <functional>
#include <map>
#include <string>

namespace Corvelane::Bench {

std::map<std::string, double> runOffscreen(int argc, char** argv, const std::function<void()>& add);

}  // namespace Corvelane::Bench
