// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers that set one ID3v2 frame of a tag held in memory; frames they create use UTF-8.

#include <string>
#include <vector>

namespace TagLib::ID3v2 {
class Tag;
}

namespace Corvelane::Tags {

// An empty text removes every frame `id`; otherwise the first one gets the text, or a new
// text frame is added.
void setId3v2TextFrame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text);
// The TXXX frame described exactly `description`: removed for an empty value, else set or
// added.
void setId3v2UserText(TagLib::ID3v2::Tag& tag, const std::string& description, const std::string& value);
// The UFID frame of `owner`: removed for empty bytes, else set or added.
void setId3v2UniqueFileId(TagLib::ID3v2::Tag& tag, const std::string& owner, const std::string& identifier);

// The MusicBrainz owner texts of UFID frames.
inline constexpr const char* MusicBrainzOwnerSecure = "https://musicbrainz.org";
inline constexpr const char* MusicBrainzOwnerPlain = "http://musicbrainz.org";

}  // namespace Corvelane::Tags
