// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table the favourites lists' tests share: each change set given to a list that answered
// its first page, and whether the list then reloads.

#include "library/db/DbChangeSet.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace Corvelane::Testing {

struct ChangeSetReload {
    const char* why;
    Data::DbChangeSet changes;
    bool reloads;
};

// `makeShown()` gives a fresh list that has answered its first page; its `libraryChanged`
// gets each case's changes, and its loading flag tells whether a reload started.
template <class MakeShown>
void expectReloadsForChangeSets(const std::vector<ChangeSetReload>& cases, const MakeShown& makeShown)
{
    for (const auto& c : cases) {
        auto model = makeShown();
        model->libraryChanged(c.changes);
        EXPECT_EQ(model->loading.load(), c.reloads) << c.why;
        Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::minutes(1));
        model->close(false);
    }
}

}  // namespace Corvelane::Testing
