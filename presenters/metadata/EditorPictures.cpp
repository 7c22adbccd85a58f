// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/EditorPictures.h"

#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Controller::Editor {

// Sends one picture request either to the service address or to the image row, and gives both the
// same callback, which turns the answer into a byte vector and posts it to the main thread.
void requestEditorPicture(Data::LibraryDatabase& database, Data::PictureSource* pictures,
                          const EditorPictureSource& source, std::function<void(std::vector<std::uint8_t>)> arrived)
{
    Data::ImageDataCallback delivered = [arrived = std::move(arrived)](bool success, Data::ImageBytes bytes) {
        std::vector<std::uint8_t> data;
        // An answer that fails this test leaves `data` empty, and `arrived` still runs with it.
        if (Data::isPicture(success, bytes)) data = *bytes;
        // `mutable` lets the bytes be moved into `arrived` instead of copied.
        Dispatch::runOnMain([arrived, data = std::move(data)]() mutable { arrived(std::move(data)); });
    };
    if (source.streaming) {
        if (!source.serviceUrl.empty() && pictures) pictures->fetch(source.serviceUrl, std::move(delivered));
        return;
    }
    if (!source.imageId) return;
    Data::ImageRecord image(database);
    if (!image.load(*source.imageId)) return;
    image.requestData(600, 600, pictures, source.pictureKind, std::move(delivered));
}

}  // namespace Corvelane::Controller::Editor
