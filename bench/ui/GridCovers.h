// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The covers of the albums grid's benchmarks: one flat colour per tile, told apart in a painted
// frame, as JPEG bytes answered at once from memory the way a filled cache answers. Main
// thread.

#include "library/tracks/Track.h"
#include "presenters/lists/TilePictures.h"

#include <memory>
#include <set>
#include <vector>

class QImage;

namespace Corvelane::Bench {

// Covers repeat every kCodes tiles: any kCodes neighbouring tiles differ.
constexpr int kCodes = 64;

// The cover of each of `tiles` tiles, each tile holding bytes of its own as every album holds
// its own cover.
std::vector<Data::ImageBytes> makeCoverJpegs(int tiles);
// The covers as the library would answer them, counting the pictures asked.
Controller::TilePictureFetch coverSource(const std::vector<Data::ImageBytes>& covers, std::shared_ptr<int> asked);
// The cover codes (tile number modulo kCodes) a frame shows.
std::set<int> codesShown(const QImage& frame);

}  // namespace Corvelane::Bench
