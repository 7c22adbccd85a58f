#pragma once
// The long-lived services the start-up creates once the library is open. Services of
// subsystems not built yet are stand-ins named as such; each gives way to the real one.

#include <memory>

namespace Corvelane::Controller {

struct Services {
};

}  // namespace Corvelane::Controller
