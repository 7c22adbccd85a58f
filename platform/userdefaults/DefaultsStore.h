// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user settings store: a JSON file of typed values under the user's configuration
// folder, with a registration layer in memory on top of it. Registered defaults are visible
// to reads and are never written; a value set here wins over them and reaches the disk at
// once (temporary file flushed, renamed, folder flushed), so the next process, or another one
// running, reads it. Another process's change is seen within a second.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Corvelane::Platform {

using DefaultsScalar = std::variant<std::int64_t, double, std::string>;
using DefaultsList = std::vector<DefaultsScalar>;
using DefaultsValue = std::variant<std::int64_t, double, std::string, DefaultsList>;

class DefaultsStore {
public:
    // `filePath` is asked for the file's path on every access, so a changed environment
    // (tests pointing XDG_CONFIG_HOME elsewhere) is followed.
    explicit DefaultsStore(std::function<std::string()> filePath);
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    // The process's store: $XDG_CONFIG_HOME/corvelane/defaults.json.
    static DefaultsStore& standard();

    // Adds entries to the registration layer; an entry replaces a registered one of the same
    // key. Never touches the file. Any thread.
    void registerDefaults(const std::map<std::string, DefaultsValue>& entries);

    // The stored value, else the registered one, else nothing. Any thread.
    std::optional<DefaultsValue> value(const std::string& key);
    // Stores a value and writes the file. A write that fails leaves the value in memory for
    // this process and returns false. Any thread.
    bool setValue(const std::string& key, const DefaultsValue& value);
    // Removes the stored value (a registered default shows again). Any thread.
    bool removeValue(const std::string& key);

    // Told, once per version of the file, when it cannot be read (left untouched) or does not
    // parse (set aside as ".corrupt" at the next write). Called under the store's lock: it
    // must not use the store.
    using ProblemReporter = std::function<void(const std::string& line)>;
    void setProblemReporter(ProblemReporter reporter);

    // Why the last failed write failed (errno's text). Any thread.
    std::string lastWriteError() const;

    // Why the settings file of this run could not be read, with the place where reading
    // stopped; empty when it was read, or there was none. Kept once the file was set aside.
    // Any thread.
    std::string readProblem();

    // The file this store reads and writes now.
    std::string filePath() const;

    // Tests: forget the registration layer.
    void clearRegisteredForTesting();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
