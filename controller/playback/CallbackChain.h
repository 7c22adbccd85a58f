#pragma once
// Adds a listener to one of the controller's callback members without dropping the one
// installed before: both run, the earlier first. Main thread.

#include <functional>

namespace Corvelane::Controller {

template <typename Function, typename Extra>
void chainCallback(std::function<Function>& callback, Extra extra)
{
    auto previous = callback;
    callback = [previous, extra](auto... args) {
        if (previous)
            previous(args...);
        extra(args...);
    };
}

}  // namespace Corvelane::Controller
