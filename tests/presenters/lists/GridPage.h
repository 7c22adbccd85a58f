// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One remote page of a grid, as a client asks for it: the main queue is pumped until the
// page is answered, and it must be answered exactly once.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/VignettesListModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Testing {

inline std::string answeredGridPage(Controller::VignettesListModel& model, std::size_t offset, std::size_t limit)
{
    auto replies = std::make_shared<std::vector<std::string>>();
    model.writePageJson(offset, limit, [replies](const std::string& text) { replies->push_back(text); }, false);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); }, std::chrono::minutes(1)));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(replies->size(), 1u);
    return replies->empty() ? std::string() : replies->front();
}

}  // namespace Corvelane::Testing
