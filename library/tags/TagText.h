#pragma once
// Text conversions between the record's UTF-8 and TagLib's strings. Included by the tag
// mappers' .cpp files only (it pulls in TagLib's string header).

#include <string>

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

}  // namespace Corvelane::Tags
