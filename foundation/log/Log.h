// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's log: every subsystem writes through logMessage. Lines go to standard error
// and to "corvelane_forge.log" in the application support folder.

#include <string>

namespace Corvelane::Util {

// 0 debug, 1 info, 2 warning, 3 error, 4 critical. Other values are never written.
using LogLevel = int;
inline constexpr LogLevel LogDebug = 0;
inline constexpr LogLevel LogInfo = 1;
inline constexpr LogLevel LogWarning = 2;
inline constexpr LogLevel LogError = 3;
inline constexpr LogLevel LogCritical = 4;

// Builds the logger and writes the banner; nothing while a log is set up. Main thread, first
// step of the launch. When the file cannot be opened, one warning with its path and the reason goes to
// standard error, and the log's lines follow it there for the rest of the run.
void setUpLogging();
// The same, for a run that must not touch the log file (a second copy of the program while
// the first runs): lines go to standard error only. Nothing while a log is set up.
void setUpStandardErrorLogging();
// Debug lines on or off for every logger. Does nothing before set-up. Any thread.
void setDebugLogging(bool enabled);
// Whether debug lines are written now: "EnableDebugLogs" as the set-up read it, then as
// setDebugLogging turns it; false while no log is set up. One atomic load, for the views that
// build a debug line while they paint. Any thread.
bool debugLogging();
// Closes the log; afterwards logMessage does nothing. Once, at the end of termination.
void shutdownLogging();
// True between a successful set-up and shutdown.
bool isLoggingSetUp();

// The banner's text, also shown by tests.
std::string logBannerText();

}  // namespace Corvelane::Util

// Writes one line when the log is set up and the level is wanted. Never throws. Any thread.
void logMessage(const std::string& message, int level);
