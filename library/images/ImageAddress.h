// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picture addresses, the texts by which lists and remote replies name pictures, turned
// into encoded picture bytes:
//   "localdb://image/" + row id            a row of the images table
//   "localdb://playlistimage/" + id        a library playlist's picture or cover mosaic
//   "localdb://artistimage/" + id          a library artist's picture or one of its covers
//   "strmImage://" + …                     a streaming item's picture: never resolved here
//   "composed-http://playlistimage?urls=" + percent-encoded URLs joined by ","
//   "localdb://iTunesplaylist/" + id       an iTunes/Music playlist's artwork (none on Linux)
//   "http://…", "https://…"                one web picture

#include "library/images/ImageDataCallback.h"

#include <cstdint>
#include <string>

namespace Corvelane::Data {

class LibraryDatabase;
class PictureSource;

// Calls back exactly once: on the calling thread for outcomes that need no request, on
// the thread that completes a web request for fetched pictures, and on the main queue for
// every playlist picture that gets as far as its own picture or covers. `size` 0 keeps
// pictures as stored; otherwise local pictures are scaled down to that width. Without
// `registry` nothing is fetched. Blocks while the database thread reads rows. Any thread.
void resolveImageUrl(const std::string& address, std::int32_t size, LibraryDatabase& database,
                     PictureSource* registry, ImageDataCallback callback);

}  // namespace Corvelane::Data
