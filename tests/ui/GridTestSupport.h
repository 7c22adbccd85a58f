#pragma once
// What the grid tests share: pictures of one colour as a list hands them to a grid, and a wait
// that pumps both the toolkit's queue (the grid asks its list from there) and the main queue
// (pictures come back through it).

#include "platform/dispatch/Dispatch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace Corvelane::Testing {

// PNG bytes of one colour.
inline std::vector<std::uint8_t> solidPng(Qt::GlobalColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// True once `done` holds, false when a minute passed without it.
inline bool pumpGridUntil(const std::function<bool()>& done)
{
    return Dispatch::MainQueue::instance().runUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        std::chrono::minutes(1));
}

}  // namespace Corvelane::Testing
