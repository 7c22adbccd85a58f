// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one web sign-in sheet every streaming client and Last.fm hold: a forwarder to whichever
// sheet is installed when a sign-in starts. The terminal sheet serves until the interface
// installs its window; installing an empty sheet goes back to the terminal.

#include "streaming/qobuz/QobuzClient.h"

#include <memory>
#include <mutex>

namespace Corvelane::Streaming {

class WebLoginSheetSlot {
public:
    using Sheet = QobuzClient::WebLoginSheet;

    // `fallback` serves while nothing is installed; it must not be empty.
    explicit WebLoginSheetSlot(Sheet fallback);

    // Any thread; a sign-in already started keeps the sheet it started with.
    void install(Sheet sheet);

    // A sheet that calls the one installed at the moment it is called. It holds the slot
    // weakly: once the slot is gone it answers (false, "Sign-in unavailable").
    static Sheet forwarder(const std::shared_ptr<WebLoginSheetSlot>& slot);

private:
    Sheet current() const;

    const Sheet m_fallback;
    mutable std::mutex m_mutex;
    Sheet m_installed;
};

}  // namespace Corvelane::Streaming
