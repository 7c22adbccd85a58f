// SPDX-License-Identifier: GPL-3.0-or-later
// The remote filter routes' apply job and the deferred answers of requests that arrive while
// a page is still being built.

#include "presenters/filters/RemoteStackEntries.h"

#include "platform/dispatch/Dispatch.h"
#include "presenters/filters/FiltersEditorModel.h"
#include "presenters/pages/StackPage.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Corvelane::Remote {

// Applies a remote client's filter choice to a stack page and answers with JSON.
// applyFilterSelection finds the entry by view id; if its page is still loading, it queues a
// callback made here, which runPendingCallbacks later runs to answer with the stack header.
// Otherwise it changes the page on the main thread, marks the open list models for reload and
// replies with the column's values. The control's lock guards the entries and models, and is
// released before page work and queued callbacks.
PendingCallback replyWithViewHeader(std::weak_ptr<RemoteStackEntries> control, BodyReplyCallback reply)
{
    return [control = std::move(control), reply = std::move(reply)](const RemoteStackEntry& entry) {
        // The callback waits inside an entry of the control itself, so it holds the control
        // weakly; once that is gone, no reply is sent.
        auto locked = control.lock();
        if (!locked) return;
        rapidjson::StringBuffer buffer;
        Data::JsonWriter writer(buffer);
        locked->writeStackHeaderJson(entry, writer);
        reply(true, std::string(buffer.GetString(), buffer.GetSize()));
    };
}

void runPendingCallbacks(RemoteStackEntries& control, std::int64_t viewId)
{
    std::vector<PendingCallback> callbacks;
    RemoteStackEntry snapshot;
    {
        std::lock_guard guard(control.lock());
        for (auto& entry : control.stackEntries()) {
            if (entry.viewId != viewId) continue;
            // Swapping empties the entry's list under the lock, so each queued callback is run
            // only once even if two calls overlap.
            callbacks.swap(entry.pendingCallbacks);
            // The callbacks get a copy, because the entry may change or disappear once the lock is
            // released.
            snapshot.key = entry.key;
            snapshot.viewId = entry.viewId;
            snapshot.loaded = entry.loaded;
            snapshot.page = entry.page;
            break;
        }
    }
    // Run without the lock, so a callback may take it or reply slowly without blocking others. An
    // unknown view id leaves the list empty.
    for (auto& callback : callbacks) callback(snapshot);
}

void applyFilterSelection(std::weak_ptr<RemoteStackEntries> weakControl, std::int64_t viewId,
                          std::size_t columnIndex, std::vector<std::size_t> chosenIndexes, BodyReplyCallback reply)
{
    auto control = weakControl.lock();
    if (!control) return;
    std::string key;
    std::shared_ptr<Controller::StackPage> page;
    {
        std::lock_guard guard(control->lock());
        auto& entries = control->stackEntries();
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.viewId == viewId; });
        if (it == entries.end()) {
            reply(false, {});
            return;
        }
        if (!it->loaded) {
            // Queued under the same hold of the lock as the loaded check; otherwise
            // runPendingCallbacks could empty the list in between and leave this request waiting.
            it->pendingCallbacks.push_back(replyWithViewHeader(weakControl, reply));
            return;
        }
        key = it->key;
        // The shared pointer keeps the page alive after the lock is released, even if its entry is
        // removed.
        page = it->page;
    }
    if (!page) {
        reply(false, {});
        return;
    }
    auto columns = page->filterValues();
    if (columnIndex >= columns.size()) {
        reply(true, {});
        return;
    }
    auto& column = columns[columnIndex];
    column.selection.clear();
    // Choosing the "all" value anywhere leaves the selection empty. With values All, Rock, Jazz,
    // indexes 1 and 2 select Rock and Jazz, but 0 and 2 select nothing. Indexes past the end are
    // ignored.
    const bool chooseAll = std::any_of(chosenIndexes.begin(), chosenIndexes.end(), [&](std::size_t i) {
        return i < column.values.size() && column.values[i].isAll;
    });
    if (!chooseAll)
        for (std::size_t i : chosenIndexes)
            if (i < column.values.size()) column.selection.push_back(column.values[i].value);
    // Waiting is needed because the lambda refers to locals and the JSON below reads the page
    // after the change. The lock is not held here, so main-thread work that wants it cannot
    // deadlock with this wait.
    Dispatch::runOnMainAndWait([&] { page->applyFilterValues(columns, columnIndex, true); });
    if (!page->sections.empty()) {
        std::lock_guard guard(control->lock());
        auto models = control->openListModels(key);
        for (const auto& section : page->sections) {
            auto match = std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.section == section; });
            if (match != models.end() && match->markReloadNeeded) match->markReloadNeeded();
        }
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    // A column that yields no JSON still counts as success, with an empty body.
    if (Data::FiltersEditorModel::filterValuesJson(*page, columnIndex, writer))
        reply(true, std::string(buffer.GetString(), buffer.GetSize()));
    else
        reply(true, {});
}

}  // namespace Corvelane::Remote
