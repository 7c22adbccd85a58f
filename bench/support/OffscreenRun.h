// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run of an interface benchmark with a main of its own: the display it is given (under
// xvfb-run), else Qt's offscreen platform, the font pinned at 96 dots per inch and the dark
// look, the benchmarks that `add` registers run once, and their times per iteration handed back
// by name for the ratios the program prints. `afterRuns`, when given, is called with the
// application and those times before the application goes (a rest of its event loop, say).

#include <functional>
#include <map>
#include <string>

class QApplication;
class QWidget;

namespace Corvelane::Bench {

using AfterRuns = std::function<void(QApplication& app, const std::map<std::string, double>& times)>;

std::map<std::string, double> runOffscreen(int argc, char** argv, const std::function<void()>& add,
                                           const AfterRuns& afterRuns = {});

// One frame of the widget painted into an image of its size, as a first paint costs.
void paintOnce(QWidget& widget);

}  // namespace Corvelane::Bench
