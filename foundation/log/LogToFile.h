// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A log line for the file alone: what an outside library says that is no news to the person at
// the terminal (ALSA's complaints about cards it probes). Kept apart from Log.h, which nearly
// every file includes.

#include <string>

// As logMessage, into the log file only, never on standard error (a log without its file
// still writes it there). Never throws. Any thread.
void logMessageToFile(const std::string& message, int level);
