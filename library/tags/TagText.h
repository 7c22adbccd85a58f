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

}  // namespace Corvelane::Tags
