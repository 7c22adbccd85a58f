// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this checkout and its build are, for tests that run the program or read committed
// files. Behind functions so that only one small object of the tests holds the absolute paths
// and every other test object is the same in any checkout (and so shared by the compiler cache).

#include <string>

namespace Corvelane::Testing {

// The source root, e.g. for committed fixtures under tests/.
std::string sourceDir();
// The build folder.
std::string buildDir();
// The program built beside the tests.
std::string programPath();
// The helper programs built beside the tests: the scripted UPnP renderer and the controls
// harness.
std::string scriptedRendererPath();
// The ALSA PCM plugin module that takes one sample format only (tests/support/peers).
std::string oneFormatPcmPluginPath();
std::string controlsHarnessPath();
// The library preloaded into the program to kill it, or cut its power, at a chosen write of
// its library file (tests/support/peers/PowerCut.cpp).
std::string powerCutLibraryPath();
// The window capture tool the program tests' sessions take screenshots and read pixels with
// (tests/tools/WindowShot.cpp); every test program puts it in CORVELANE_WINDOW_SHOT for the
// sessions it starts. And the windows of known colours its own test reads.
std::string windowShotPath();
std::string colourWindowsPath();
// The start of a shell command that runs the rest under an X server of its own (Xvfb), on a
// display number no other test holds; takes xvfb-run's options, e.g. "-s '-screen 0 800x600x24'".
std::string xServerRun();

}  // namespace Corvelane::Testing
