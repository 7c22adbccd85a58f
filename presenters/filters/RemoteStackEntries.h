// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the filter routes need of the remote control: its table of client stack entries and
// the list models each client has open, both guarded by the control's recursive lock, and
// the header JSON of an entry.

#include "foundation/records/JsonTypes.h"
#include "presenters/pages/StackSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class StackPage;
}

namespace Corvelane::Remote {

// A route's answer: success flag and body text.
using BodyReplyCallback = std::function<void(bool success, const std::string& body)>;

struct RemoteStackEntry;
using PendingCallback = std::function<void(const RemoteStackEntry& entry)>;

struct RemoteStackEntry {
    std::string key;
    std::int64_t viewId = 0;
    // False while the entry's page is being built.
    bool loaded = false;
    std::shared_ptr<Controller::StackPage> page;
    // Requests that came while the page was being built; each is answered once when it is
    // ready, so a second request does not silence the first.
    std::vector<PendingCallback> pendingCallbacks;
};

// One list model a client has open, with its section and its reload-needed switch.
struct OpenListModel {
    Data::StackSection section;
    std::function<void()> markReloadNeeded;
};

class RemoteStackEntries {
public:
    virtual ~RemoteStackEntries() = default;
    virtual std::recursive_mutex& lock() = 0;
    // Under lock().
    virtual std::vector<RemoteStackEntry>& stackEntries() = 0;
    // The open list models of the client whose entries carry `key`. Under lock().
    virtual std::vector<OpenListModel> openListModels(const std::string& key) = 0;
    // The header object of an entry. Caller's thread.
    virtual void writeStackHeaderJson(const RemoteStackEntry& entry, Data::JsonWriter& writer) = 0;
};

// A pending callback that answers a route with the entry's header once its page is built.
PendingCallback replyWithViewHeader(std::weak_ptr<RemoteStackEntries> control, BodyReplyCallback reply);

// Runs every pending callback of an entry once, outside the lock; the remote control calls
// it when the entry's page is built. Any thread.
void runPendingCallbacks(RemoteStackEntries& control, std::int64_t viewId);

// Applies the value indexes a remote client chose in a filter column of its page and answers
// with the column's JSON (see the route POST .../filter/<n>/selectedValues). Runs on a pool
// thread; changes the page on the main thread and waits for it.
void applyFilterSelection(std::weak_ptr<RemoteStackEntries> control, std::int64_t viewId, std::size_t columnIndex,
                          std::vector<std::size_t> chosenIndexes, BodyReplyCallback reply);

}  // namespace Corvelane::Remote
