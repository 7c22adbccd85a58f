// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/TransportPictures.h"

#include "artwork/stylekit/ImageBuilders.h"
#include "ui/kit/ArtworkIcon.h"

namespace Corvelane::Ui {

// Turns the source kind and quality badge that a transport view stores into images, choosing a
// drawing by enumerator and handing size, appearance and enabled state on to the shared image
// builders; nothing is kept between calls.
Artwork::Image sourceIconImage(Controller::SourceIconKind kind, std::int32_t service, double width, double height,
                               bool darkMode, bool enabled)
{
    using Controller::SourceIconKind;
    // Captures by reference, which is sound only because it is called before the function returns.
    const auto named = [&](const char* builder) {
        return Artwork::imageNamed(builder, width, height, {darkMode, enabled, false, false});
    };
    switch (kind) {
    case SourceIconKind::none: break;
    case SourceIconKind::libraryFile: return named("LibraryFileIcon");
    case SourceIconKind::temporaryFile: return named("TempFileIcon");
    case SourceIconKind::radio: return named("SourceRadios");
    case SourceIconKind::podcast: return named("SourcePodcasts");
    // The one case that reads `service`; `darkMode` is not passed on, so it cannot affect the logo
    // requested here.
    case SourceIconKind::streaming: return streamingSmallLogo(service, width, height, enabled, false);
    }
    // Reached for `none`, and for a value outside the enumerators, since the switch has no
    // default.
    return {};
}

Artwork::Image qualityBadgeImage(Controller::HiResBadge badge, double width, double height, bool darkMode, bool enabled)
{
    // Positional: dark mode comes first, then enabled.
    const Artwork::Flags flags{darkMode, enabled, false, false};
    switch (badge) {
    case Controller::HiResBadge::none: break;
    case Controller::HiResBadge::mqa: return Artwork::imageNamed("MqaSmallLogoBlack", width, height, flags);
    case Controller::HiResBadge::hiRes: return Artwork::imageNamed("HiResLogo", width, height, flags);
    }
    return {};
}

}  // namespace Corvelane::Ui
