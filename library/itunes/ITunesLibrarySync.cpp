// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/itunes/ITunesLibrarySync.h"

#include "foundation/dispatch/Semaphore.h"
#include "library/itunes/ITunesDatabaseSteps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"

#include <algorithm>
#include <future>
#include <utility>

namespace Corvelane::ITunes {

std::shared_ptr<ITunesLibrarySync> ITunesLibrarySync::create(Data::LibraryDatabase* database,
                                                              std::shared_ptr<Data::LibraryPreferences> preferences)
{
    std::shared_ptr<ITunesLibrarySync> sync(new ITunesLibrarySync());
    sync->m_database = database;
    sync->m_preferences = std::move(preferences);
    sync->m_stopSemaphore = std::make_shared<xplatform::Semaphore>();
    sync->libraryReader = Platform::unavailableITunesLibrary();
    sync->postToMain = [](std::function<void()> step) { Dispatch::runOnMain(std::move(step)); };
    return sync;
}

namespace {

// Answers the waiting thread once: with the step's value, or with -1 when the main queue
// drops the step without running it (at quit), so the waiter never hangs.
struct ITunesMainAnswer {
    std::promise<std::int64_t> promise;
    bool answered = false;
    void answer(std::int64_t value)
    {
        if (answered) return;
        answered = true;
        promise.set_value(value);
    }
    ~ITunesMainAnswer() { answer(-1); }
};

}  // namespace

std::int64_t ITunesLibrarySync::callOnMain(const std::function<std::int64_t()>& step) const
{
    // Waiting for the main queue from the main thread would never end.
    if (Dispatch::isMainThread()) return step();
    auto slot = std::make_shared<ITunesMainAnswer>();
    auto answered = slot->promise.get_future();
    postToMain([slot, step] { slot->answer(step()); });
    slot.reset();
    return answered.get();
}

bool ITunesLibrarySync::begin(ITunesSyncState running)
{
    std::int32_t idle = static_cast<std::int32_t>(ITunesSyncState::Idle);
    return m_state.compare_exchange_strong(idle, static_cast<std::int32_t>(running));
}

void ITunesLibrarySync::finish(const std::function<void()>& andThen)
{
    std::function<void()> completion;
    {
        // Under the lock that `stop` tests the state with, so a stop arriving now either
        // sees the run and leaves its completion here, or sees Idle and calls it itself.
        std::lock_guard lock(m_mutex);
        m_state.store(static_cast<std::int32_t>(ITunesSyncState::Idle));
        // Taken, not kept: the continuation of a shutdown must not run again at the end of
        // a later pass.
        completion = std::exchange(m_stopCompletion, nullptr);
    }
    onStateChanged();
    if (andThen) andThen();
    if (completion) completion();
}

void ITunesLibrarySync::stop(std::function<void()> completion)
{
    {
        std::lock_guard lock(m_mutex);
        if (state() != ITunesSyncState::Idle) {
            m_stopSemaphore->open();
            m_stopCompletion = std::move(completion);
            return;
        }
    }
    if (completion) completion();
}

bool ITunesLibrarySync::stopRequested() const
{
    // An opened semaphore keeps its count at the largest value, so taking one leaves it set.
    return m_stopSemaphore->wait(0);
}

void ITunesLibrarySync::clearStopRequest()
{
    m_stopSemaphore->reset();
}

std::vector<ITunesDeviceEntry> ITunesLibrarySync::deviceTable() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceTable;
}

void ITunesLibrarySync::setDeviceTable(std::vector<ITunesDeviceEntry> devices)
{
    std::lock_guard lock(m_mutex);
    m_deviceTable = std::move(devices);
}

void ITunesLibrarySync::relocateITunesDeviceUuids(const std::string& mountPath, const std::string& uuid)
{
    // Held through the move: a rebuild at the end of a pass must not replace the list
    // between the look-up and the change of the entry.
    std::lock_guard lock(m_mutex);
    const auto entry = std::find_if(m_deviceTable.begin(), m_deviceTable.end(),
                                    [&](const ITunesDeviceEntry& e) { return e.mountPath == mountPath; });
    if (entry == m_deviceTable.end() || entry->uuid == uuid || !m_database) return;
    if (moveITunesDeviceUuid(*m_database, entry->uuid, uuid)) entry->uuid = uuid;
}

}  // namespace Corvelane::ITunes
