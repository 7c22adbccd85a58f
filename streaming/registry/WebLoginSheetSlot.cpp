// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/registry/WebLoginSheetSlot.h"

#include <utility>

namespace Corvelane::Streaming {

WebLoginSheetSlot::WebLoginSheetSlot(Sheet fallback)
    : m_fallback(std::move(fallback))
{
}

void WebLoginSheetSlot::install(Sheet sheet)
{
    std::lock_guard lock(m_mutex);
    m_installed = std::move(sheet);
}

WebLoginSheetSlot::Sheet WebLoginSheetSlot::current() const
{
    std::lock_guard lock(m_mutex);
    return m_installed ? m_installed : m_fallback;
}

WebLoginSheetSlot::Sheet WebLoginSheetSlot::forwarder(const std::shared_ptr<WebLoginSheetSlot>& slot)
{
    return [weak = std::weak_ptr<WebLoginSheetSlot>(slot)](const std::string& title, const std::string& address,
                                                           const std::string& redirectUrl,
                                                           const std::string& bearerToken,
                                                           std::function<void(bool, const std::string&)> done) {
        const auto held = weak.lock();
        const Sheet sheet = held ? held->current() : Sheet();
        if (!sheet) {
            done(false, "Sign-in unavailable");
            return;
        }
        // Called outside the lock: a sheet may answer at once, and the answer may start
        // another sign-in.
        sheet(title, address, redirectUrl, bearerToken, std::move(done));
    };
}

}  // namespace Corvelane::Streaming
