// SPDX-License-Identifier: GPL-3.0-or-later
// Artwork bytes as they arrive from tags, folders and web replies: recognised by their
// signature, then scaled, cropped into a banner and placed in a mosaic. Only bytes with a
// picture signature reach the decoders, as on the program's own paths: libvips would
// otherwise hand anything to its ImageMagick loader.

#include <cstdlib>
#include <memory>

#include "foundation/images/ImageConversion.h"
#include "fuzz/support/FuzzTarget.h"
#include "library/images/PictureSignature.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(picture)
{
    // Run-time compiled vector code is invisible to the sanitizers and slow to build per call.
    static const bool plainCode = ::setenv("VIPS_NOVECTOR", "1", 0) == 0;
    (void)plainCode;
    if (!Data::hasPictureSignature(data, size))
        return 0;
    const Util::ImageBytes bytes(data, data + size);
    Util::ImageBytes scaled = bytes;
    Util::scaleImageData(scaled, 8, 0.8f);
    (void)Util::playlistBannerImageData(bytes);
    Util::SharedImageBytes mosaic;
    Util::coverMosaicImageData(mosaic, {std::make_shared<const Util::ImageBytes>(bytes)}, 60, 40, 0.8f);
    return 0;
}
