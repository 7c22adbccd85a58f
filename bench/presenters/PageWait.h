// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list model's page as a remote client gets it: asked for, then waited for on the main
// queue. Throws, naming the list, when no page comes within the wait.

#include "controller/lists/ListModel.h"
#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace Corvelane::Bench {

inline std::string writtenPage(Controller::ListModel& model, std::size_t offset, std::size_t limit, const std::string& list,
                               std::chrono::minutes wait = std::chrono::minutes(5))
{
    std::optional<std::string> page;
    model.writePageJson(offset, limit, [&](const std::string& written) { page = written; }, false);
    if (!Dispatch::MainQueue::instance().runUntil([&] { return page.has_value(); }, wait))
        throw std::runtime_error("the " + list + " never answered");
    return *page;
}

}  // namespace Corvelane::Bench
