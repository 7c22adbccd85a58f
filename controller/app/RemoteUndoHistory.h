// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's undo stack as the remote undo routes see it.

#include "remote/routes/UndoRoutes.h"

#include <memory>

namespace Corvelane::Controller {

class UndoStack;

// Null without a stack. The returned object holds `stack` (an aliasing pointer that holds
// the stack's owner keeps that owner alive while a request runs).
std::shared_ptr<Remote::RemoteUndoHistory> remoteUndoHistory(std::shared_ptr<UndoStack> stack);

}  // namespace Corvelane::Controller
