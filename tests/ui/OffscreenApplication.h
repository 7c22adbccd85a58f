// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one application of the interface tests, drawn by Qt's offscreen platform: made by the
// first test that needs it and kept for the whole test program.

#include <QApplication>

#include <cstdlib>

namespace Corvelane::Testing {

inline void ensureOffscreenApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace Corvelane::Testing
