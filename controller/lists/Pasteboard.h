// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pasteboards lists exchange tracks and playlists through: the general one (copy, cut,
// paste) and the one of a drag. Each holds texts under type names; ours are JSON.

#include <map>
#include <optional>
#include <string>

namespace Corvelane::Controller {

// The tracks document of copy, cut and paste.
inline constexpr const char* kTracksDocumentType = "com.corvelane.librarytracksitemtype";
// A JSON array of track objects being dragged.
inline constexpr const char* kDraggedTracksType = "com.corvelane.tracksList";
// A JSON array of the dragged table rows, always beside the dragged tracks.
inline constexpr const char* kDraggedRowsType = "com.corvelane.tracksIndexes";
// A JSON object naming one dragged playlist.
inline constexpr const char* kDraggedPlaylistType = "com.corvelane.playlist";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clear() = 0;
    virtual void setText(const std::string& type, const std::string& text) = 0;
    virtual std::optional<std::string> text(const std::string& type) const = 0;
};

// A pasteboard held in memory: the headless program's own and the tests'.
class MemoryPasteboard final : public Pasteboard {
public:
    void clear() override { m_texts.clear(); }
    void setText(const std::string& type, const std::string& text) override { m_texts[type] = text; }
    std::optional<std::string> text(const std::string& type) const override
    {
        auto found = m_texts.find(type);
        if (found == m_texts.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string> m_texts;
};

}  // namespace Corvelane::Controller
