// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the picture code needs of the streaming framework: fetching a web picture, and the
// address of a streaming service's picture at a size. The streaming registry provides it;
// tests and tools use WebPictureSource directly.

#include "foundation/records/StreamingService.h"
#include "library/images/ImageDataCallback.h"

#include <cstdint>
#include <string>

namespace Corvelane::Data {

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // Fetches a picture and calls back exactly once: (true, bytes) for a picture, (false,
    // null) for anything else. Runs the callback on the thread that completes the request,
    // or on the calling thread when the request is refused at once. Any thread.
    virtual void fetch(const std::string& url, ImageDataCallback callback) = 0;

    // The address of a service's picture for a picture kind (2 album covers, 4 artist
    // pictures, 8 playlist pictures) at about the size asked for; empty when the service
    // builds no such address. Any thread.
    virtual std::string streamingImageUrl(int kind, std::uint32_t width, std::uint32_t height,
                                          Streaming::Service service, const std::string& pictureId) const = 0;
};

}  // namespace Corvelane::Data
