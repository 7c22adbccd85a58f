// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drag's or the clipboard's data as the lists read and write it: our private types are texts
// (JSON) under their own names in QMimeData; the files of another program come as file URLs.
// Main thread.

#include "controller/lists/Pasteboard.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace Corvelane::Ui {

class MimePasteboard final : public Controller::Pasteboard {
public:
    // Reads and writes `data`, which outlives this.
    explicit MimePasteboard(QMimeData& data) : m_data(&data), m_read(&data) {}
    // Reads only: writes are dropped.
    explicit MimePasteboard(const QMimeData& data) : m_read(&data) {}
    // The desktop's clipboard, the general pasteboard of copy, cut and paste in the window:
    // read as it stands at each call, so another program's copy is seen; each write keeps
    // the types it holds and sets one more.
    static std::shared_ptr<MimePasteboard> clipboard();

    void clear() override;
    void setText(const std::string& type, const std::string& text) override;
    std::optional<std::string> text(const std::string& type) const override;
    // The local files among the data's URLs, in their order.
    std::vector<std::string> filePaths() const;
    bool hasType(const std::string& type) const;

private:
    MimePasteboard() = default;
    const QMimeData* m_reading() const;

    QMimeData* m_data = nullptr;
    const QMimeData* m_read = nullptr;
    bool m_clipboard = false;
};

// The largest dragged-tracks text read from a drop: a bigger one is refused unread.
inline constexpr std::size_t kMaxDroppedTracksText = 8 * 1024 * 1024;
// The text of our dragged tracks in `data`, handed on unread; nothing for data of another kind
// or above the cap.
std::optional<std::string> droppedTracksText(const QMimeData* data);

}  // namespace Corvelane::Ui
