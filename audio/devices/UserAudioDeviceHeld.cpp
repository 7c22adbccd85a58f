// SPDX-License-Identifier: GPL-3.0-or-later
// UserAudioDevice's rows held while a write would hold the window: kept for every read, written
// behind what keeps the database thread busy, and at the library's close if still held.
#include "audio/devices/UserAudioDeviceHeld.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace Corvelane::Audio {

namespace {

// One library's held rows: model id to the row stored last and its turn, so that a row stored
// again while its write runs is written again, not taken as written.
struct HeldRows {
    std::mutex mutex;
    std::map<std::string, std::pair<UserAudioDevice, std::uint64_t>> rows;
    std::uint64_t turns = 0;
};

// Each library's held rows, found by its address. Its close writer owns them and goes with the
// library, so that a later library at the same address finds none.
struct HeldRegistry {
    std::mutex mutex;
    std::map<const Data::LibraryDatabase*, std::weak_ptr<HeldRows>> libraries;
};

HeldRegistry& registry()
{
    static auto* kept = new HeldRegistry;
    return *kept;
}

std::shared_ptr<HeldRows> heldRowsOf(const Data::LibraryDatabase& database)
{
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    const auto found = all.libraries.find(&database);
    return found == all.libraries.end() ? nullptr : found->second.lock();
}

// Database thread: writes the held row of `only` (or every row), until what is held is written;
// a row is let go once written, or once its write failed (the failure is logged by save).
void writeHeld(HeldRows& held, Data::LibraryDatabase& database, const std::optional<std::string>& only)
{
    for (;;) {
        std::string id;
        UserAudioDevice row;
        std::uint64_t turn = 0;
        {
            std::lock_guard lock(held.mutex);
            const auto found = only ? held.rows.find(*only) : held.rows.begin();
            if (found == held.rows.end()) return;
            id = found->first;
            row = found->second.first;
            turn = found->second.second;
        }
        row.database = &database;
        if (!row.save()) logMessage("Audio device settings: a held row was not stored: " + id, Util::LogError);
        std::lock_guard lock(held.mutex);
        const auto found = held.rows.find(id);
        // Stored again meanwhile: written next, in this turn.
        if (found == held.rows.end() || found->second.second != turn) continue;
        held.rows.erase(found);
        database.noteRowWritesHeld(-1);
        if (only) return;
    }
}

std::shared_ptr<HeldRows> heldRowsFor(Data::LibraryDatabase& database)
{
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.libraries, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = all.libraries[&database];
    if (auto held = slot.lock()) return held;
    auto held = std::make_shared<HeldRows>();
    slot = held;
    // The writes queued behind the start's work may be dropped with it at a quit: the close
    // writes what is still held in its own turn.
    database.writeHeldPreferencesAtClose([held, library = &database] {
        writeHeld(*held, *library, std::nullopt);
        return true;
    });
    return held;
}

}  // namespace

std::optional<UserAudioDevice> heldUserAudioDevice(const Data::LibraryDatabase& database, const std::string& modelId)
{
    const auto held = heldRowsOf(database);
    if (!held) return std::nullopt;
    std::lock_guard lock(held->mutex);
    const auto found = held->rows.find(modelId);
    if (found == held->rows.end()) return std::nullopt;
    return found->second.first;
}

std::vector<UserAudioDevice> heldUserAudioDevices(const Data::LibraryDatabase& database)
{
    std::vector<UserAudioDevice> rows;
    const auto held = heldRowsOf(database);
    if (!held) return rows;
    std::lock_guard lock(held->mutex);
    for (const auto& [id, row] : held->rows) rows.push_back(row.first);
    return rows;
}

bool holdUserAudioDevice(const UserAudioDevice& stored)
{
    auto& database = *stored.database;
    if (database.isClosed()) return false;
    // Read back as the row would be: the settings as their stored text gives them.
    UserAudioDevice row = stored;
    row.settings = AudioDeviceSettings::fromJson(row.settings.toJson(row.deviceType));
    const auto held = heldRowsFor(database);
    {
        std::lock_guard lock(held->mutex);
        const auto found = held->rows.find(row.modelId);
        const std::uint64_t turn = ++held->turns;
        if (found != held->rows.end()) {
            // Its write is on its way and takes this row when it runs.
            found->second = {row, turn};
            return true;
        }
        held->rows.emplace(row.modelId, std::make_pair(row, turn));
        database.noteRowWritesHeld(1);
    }
    auto write = [held, library = &database, id = row.modelId] { writeHeld(*held, *library, id); };
    try {
        // Once the check has answered; else in the window's turn, ahead of its next read.
        if (database.writesWaitForStartCheck()) database.runBehind(std::move(write));
        else database.runAsync(std::move(write));
    } catch (const std::runtime_error& error) {
        if (!database.isClosed()) throw;
        std::lock_guard lock(held->mutex);
        if (held->rows.erase(row.modelId) > 0) database.noteRowWritesHeld(-1);
        logMessage(std::string("Audio device settings: not stored, the library closed: ") + error.what(),
                   Util::LogWarning);
        return false;
    }
    return true;
}

}  // namespace Corvelane::Audio
