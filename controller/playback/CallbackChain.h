// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adds a listener to one of the controller's callback members, after what it already does.

#include <functional>
#include <utility>

namespace Corvelane::Controller {

// Main thread, like the callbacks themselves.
template <typename Signature, typename Extra>
void chainCallback(std::function<Signature>& callback, Extra extra)
{
    auto previous = std::move(callback);
    callback = [previous = std::move(previous), extra = std::move(extra)](auto... args) {
        if (previous)
            previous(args...);
        extra(args...);
    };
}

}  // namespace Corvelane::Controller
