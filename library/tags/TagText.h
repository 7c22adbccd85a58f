// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text conversions between the record's UTF-8 and TagLib's strings. Included by the tag
// mappers' .cpp files only (it pulls in TagLib's string header).

#include <cstdint>
#include <string>
#include <vector>

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

namespace Corvelane::Tags {

inline std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

inline TagLib::String tagText(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

// Copies the bytes through the const accessor: the mutable iterators of a shared ByteVector
// detach it first, which costs a second copy of a large cover.
inline void assignBytes(std::vector<std::uint8_t>& out, const TagLib::ByteVector& bytes)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.assign(begin, begin + bytes.size());
}

// The cover among a tag's pictures: the first front cover when there is one, else the first
// picture, unless `cover` already holds one from another tag. Null pictures are skipped;
// `isFront(picture)` tells a front cover, `dataOf(picture)` gives the picture's bytes.
template <typename Pictures, typename IsFront, typename DataOf>
void chooseCover(std::vector<std::uint8_t>& cover, const Pictures& pictures, IsFront isFront, DataOf dataOf)
{
    bool haveCover = !cover.empty();
    for (const auto& picture : pictures) {
        if (!picture)
            continue;
        const bool front = isFront(*picture);
        if (haveCover && !front)
            continue;
        assignBytes(cover, dataOf(*picture));
        if (front)
            return;
        haveCover = true;
    }
}

}  // namespace Corvelane::Tags
