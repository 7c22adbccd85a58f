// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/GridTestSupport.h"

#include "platform/dispatch/Dispatch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>

namespace Corvelane::Testing {

// Builds in-memory PNG test pictures, and waits on a condition by handling Qt's events inside the
// main queue's own wait.
std::vector<std::uint8_t> solidPng(int globalColour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(static_cast<Qt::GlobalColor>(globalColour));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Copied byte by byte into unsigned values: PNG's first byte, 0x89, arrives as 137 even where
    // char is signed.
    return {bytes.begin(), bytes.end()};
}

bool pumpGridUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    return Dispatch::MainQueue::instance().runUntil(
        [&] {
            // Qt's events go first, so `done` judges the state they leave.
            QCoreApplication::processEvents();
            return done();
        },
        bound);
}

}  // namespace Corvelane::Testing
