// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the folder synchronisation needs of the audio layer: the tracks of cue sheets and
// disc images, and a decoder's view of files whose tags cannot be read.

namespace Corvelane::Data {
class LocalLibraryMediaSync;
}

namespace Corvelane::Controller {

// Installs the container reader and the file probe on the sync object. Any thread, before
// the first pass.
void installFolderSyncReaders(Data::LocalLibraryMediaSync& sync);

}  // namespace Corvelane::Controller
