// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures fetched over http and https through the program's web layer: only a successful
// reply (2xx) whose bytes carry a picture signature counts as a picture, so an error page
// is never shown, stored or scaled as one. Replies are capped in size and bounded in time.

#include "library/images/PictureSource.h"

#include <chrono>
#include <cstddef>

namespace Corvelane::Data {

class WebPictureSource : public PictureSource {
public:
    struct Limits {
        std::size_t maxBytes = 20u << 20;
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds idleTimeout{20000};
        std::chrono::milliseconds totalTimeout{60000};
    };

    WebPictureSource() = default;
    explicit WebPictureSource(Limits limits) : m_limits(limits) {}

    // Runs the request on the global pool and calls back there. A text that is not an http
    // or https address is refused at once, on the calling thread. Any thread.
    void fetch(const std::string& url, ImageDataCallback callback) override;

    // No service addresses here: the streaming clients know their picture hosts.
    std::string streamingImageUrl(int, std::uint32_t, std::uint32_t, Streaming::Service,
                                  const std::string&) const override
    {
        return {};
    }

    // The blocking half of fetch: the picture's bytes, or null. Any thread.
    ImageBytes fetchNow(const std::string& url) const;

private:
    Limits m_limits;
};

}  // namespace Corvelane::Data
