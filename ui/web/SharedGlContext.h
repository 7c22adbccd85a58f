// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one OpenGL context every other context shares with, as the web engine needs it. The
// toolkit would make it while the application object is made (Qt::AA_ShareOpenGLContexts set
// before), which loads the GL driver and makes a context before the first window can show:
// on a software renderer that is most of the toolkit's start. It is made here instead, just
// before the web sign-in module loads the engine, the same way the toolkit makes it.

namespace Corvelane::Ui {

// Sets Qt::AA_ShareOpenGLContexts and makes the global share context unless one exists (the
// application made it, or an earlier call). Main thread, after the application exists.
void ensureSharedGlContext();

}  // namespace Corvelane::Ui
