// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path below a volume held as a part of a text its folder's paths share: the folder, then the
// last part of each path of it read one after the other. A pass holds a row for every track of
// its folders for the whole pass; 100,000 rows of ten thousand album folders then hold each
// folder's text once and each name without an allocation of its own, where a path a row took
// most of the row. Copies share the text. A path is made on one thread; once made, it is read
// from any.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Corvelane::Data {

class FolderSharedPath {
public:
    FolderSharedPath() = default;
    // `path` in a text of its own.
    explicit FolderSharedPath(std::string_view path);
    // `path`, in `before`'s text when its folder is `before`'s (paths read in path order share
    // it; its name is added to that text), else in a text of its own. Only the thread that
    // makes paths after `before` may make them: the text grows.
    FolderSharedPath(std::string_view path, const FolderSharedPath& before);

    // The whole path.
    std::string str() const;
    bool operator==(std::string_view path) const;
    // Whether the path is `folder` or lies below it (pathIsInFolder's rule: "" holds every path).
    bool isIn(std::string_view folder) const;
    // Whether the two paths share one text.
    bool sharesTextWith(const FolderSharedPath& other) const { return m_text && m_text == other.m_text; }

private:
    std::string_view m_folderPart() const;
    std::string_view m_namePart() const;
    void m_ownText(std::string_view path);

    static constexpr std::uint32_t kNoFolder = UINT32_MAX;
    // The folder (its first folderSize bytes), then the names of the paths sharing it. The
    // folder's size is the text's, not each path's: a row of a pass takes 8 bytes less.
    struct Text {
        std::string bytes;
        std::uint32_t folderSize = kNoFolder;
    };
    std::uint32_t m_folderSize() const { return m_text ? m_text->folderSize : kNoFolder; }
    std::shared_ptr<Text> m_text;
    std::uint32_t m_nameAt = 0;
    std::uint32_t m_nameSize = 0;
};

}  // namespace Corvelane::Data
