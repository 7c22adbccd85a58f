// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fields of a Vorbis comment, as the record's reader asks for them. TagLib's parsed tag
// answers them for every file it opens, the FLAC block reader (FlacBlocks) for the FLAC files
// it reads itself; both map onto the record through the one TrackFileInfo::readXiphComment,
// so a field is read alike whichever reader parsed the comment.
//
// Keys are upper-case. A comment never holds an empty value (TagLib drops them as it parses,
// the block reader too).

#include <cstddef>
#include <string>

namespace Corvelane::Tags {

class XiphFields {
public:
    virtual ~XiphFields() = default;

    // The comment holds at least one field.
    virtual bool hasFields() const = 0;
    // How many values `key` has.
    virtual std::size_t count(const char* key) const = 0;
    // Value `index` of `key`, as UTF-8; `index` below count(key).
    virtual std::string value(const char* key, std::size_t index) const = 0;
    // The first value of `key` as a number, by TagLib's rule for a text: wcstol in base 10
    // (leading blanks and a sign, the digits up to the first other character, 0 without any),
    // cut to an int. `key` has a value.
    virtual int firstAsInt(const char* key) const = 0;

    // TagLib's derived fields: the comment (the values of DESCRIPTION, else of COMMENT, joined
    // by a space), the genre (GENRE's values joined by a space), the year (DATE, else YEAR) and
    // the track number (TRACKNUMBER, else TRACKNUM) by firstAsInt's rule; empty or 0 without.
    virtual std::string comment() const = 0;
    virtual std::string genre() const = 0;
    virtual unsigned year() const = 0;
    virtual unsigned track() const = 0;
};

}  // namespace Corvelane::Tags
