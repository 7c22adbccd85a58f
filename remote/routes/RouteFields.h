// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the form fields of the favourites and playlist routes, and reaching the open
// library from a route.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteServer;

// A decimal number read the way the standard conversion does: leading blanks and a sign
// skipped, the longest run of digits taken, the rest ignored. Nothing without digits or
// outside 64 bits. (The unsigned form is readPosition.) Any thread.
std::optional<std::int64_t> readSignedField(const std::string& text);

// "1" or "true" in any letter case. Any thread.
bool readFlagField(const std::optional<std::string>& value);

// The "service" field: absent or empty gives no word; `known` is false for a word that is
// none of the services' exact words.
struct ServiceField {
    bool present = false;
    std::optional<Streaming::Service> service;
    bool known() const { return !present || service.has_value(); }
};
ServiceField readServiceField(const std::optional<std::string>& value);

// A field holding a JSON array of strings ("fileExtensions", "order"): the strings in order,
// or nothing when the text is not an array or an element is not a string. Any thread.
std::optional<std::vector<std::string>> readStringArrayField(const std::string& text);

// Runs `job` on a worker thread with the open library (null when none is open); the library
// is looked up on the main thread, its owner. Nothing runs once the remote control is gone,
// so a reply the job holds is dropped unwritten.
using LibraryJob = std::function<void(NetworkRemoteControl& control, std::shared_ptr<Data::LibraryDatabase> database,
                                      std::shared_ptr<Data::LibraryPreferences> preferences)>;
void withLibrary(RemoteServer& server, LibraryJob job);

}  // namespace Corvelane::Remote
