// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quit's stop of every sort-key pass of the process, for the thread that receives a quit
// signal: the pass gives way at its next batch, without waiting for the quit's own request,
// which the main thread reaches only after the pass's progress reports queued before it. The
// version mark stays outdated, so the next start runs the pass again. Any thread.

namespace Corvelane::Data {

void stopEverySortKeyPass();

}  // namespace Corvelane::Data
