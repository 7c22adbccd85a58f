// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture an editor shows beside its fields: a streaming item's from its service's
// address at the panel's size (400 px), a library item's from its image row (600 px).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PictureSource;
}

namespace Corvelane::Controller::Editor {

struct EditorPictureSource {
    // True for a streaming item: `serviceUrl` is asked; else the row `imageId`.
    bool streaming = false;
    std::string serviceUrl;
    std::optional<std::int64_t> imageId;
    // Data::ImageRecord's picture kind (album cover or artist picture).
    int pictureKind = 0;
};

// Asks for the picture and hands its bytes (empty for none) to `arrived` on the main thread;
// stored bytes answer at once, a web picture later. Nothing is asked, and `arrived` never
// runs, without an address, a row or (for addresses) `pictures`. Main thread.
void requestEditorPicture(Data::LibraryDatabase& database, Data::PictureSource* pictures,
                          const EditorPictureSource& source, std::function<void(std::vector<std::uint8_t>)> arrived);

}  // namespace Corvelane::Controller::Editor
