// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the player's track line: the source icon and the quality badge, as images of
// their drawings (artwork/stylekit/ImageBuilders.h) at a size in points.

#include "artwork/draw/Image.h"
#include "controller/playback/TransportView.h"

#include <cstdint>

namespace Corvelane::Ui {

// The library file, temporary file, radio and podcast icons, and for a streaming source the
// small logo of stored service `service` (none for a service the program does not know); none
// for no source.
Artwork::Image sourceIconImage(Controller::SourceIconKind kind, std::int32_t service, double width, double height,
                               bool darkMode, bool enabled);
// The MQA mark or the hi-res logo; none without a badge.
Artwork::Image qualityBadgeImage(Controller::HiResBadge badge, double width, double height, bool darkMode, bool enabled);

}  // namespace Corvelane::Ui
