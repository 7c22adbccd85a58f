// SPDX-License-Identifier: GPL-3.0-or-later
// The record and the iTunes-style items of an MP4 file.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <taglib/mp4coverart.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>

#include "foundation/util/Paths.h"
#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

namespace {

// Keys are compared byte for byte; the © keys must be built as Latin-1, since the UTF-8
// form of "©" is two characters and would match nothing.
TagLib::String key(const char* name)
{
    return TagLib::String(name, TagLib::String::Latin1);
}
TagLib::String copyright(const char* rest)
{
    return key((std::string("\xA9") + rest).c_str());
}
// Builds the full name under which TagLib lists a freeform item, so freeform("LABEL") is
// "----:com.apple.iTunes:LABEL". Upper and lower case count: "replaygain_track_gain" and
// "REPLAYGAIN_TRACK_GAIN" are two separate items.
TagLib::String freeform(const char* name)
{
    return key((std::string("----:com.apple.iTunes:") + name).c_str());
}

// An item may hold several strings; they become one text with a space between them, so {"A", "B"}
// reads as "A B".
std::string itemText(const TagLib::MP4::Item& item)
{
    return utf8(item.toStringList().toString(" "));
}

// Replaces the whole item with a list of one string, so further strings the item held are gone.
void setText(TagLib::MP4::Tag& tag, const TagLib::String& k, const std::string& value)
{
    tag.setItem(k, TagLib::MP4::Item(TagLib::StringList(tagText(value))));
}

// An unset value removes the item, while a set but empty one is still handed to setText: the two
// are different states.
void setOrRemove(TagLib::MP4::Tag& tag, const TagLib::String& k, const std::optional<std::string>& value)
{
    if (value)
        setText(tag, k, *value);
    else
        tag.removeItem(k);
}

// Names split at every ";;;", the next search starting right behind the previous separator.
std::vector<std::string> splitNames(const std::string& text, bool keepInnerEmpty)
{
    // With `keepInnerEmpty`, an empty piece before a separator keeps its place: "A;;;;;;B" gives
    // "A", "", "B", and without it "A", "B". An empty piece at the very end is dropped either way,
    // so "A;;;" gives just "A" and an empty text gives no names.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(";;;", start);
        std::string segment = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        const bool last = at == std::string::npos;
        if (!segment.empty() || (keepInnerEmpty && !last))
            out.push_back(std::move(segment));
        if (last)
            break;
        start = at + 3;
    }
    return out;
}

// The counterpart of splitNames: {"A", "", "B"} becomes "A;;;;;;B", in which the empty middle
// entry still holds its position.
std::string joinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? ";;;" : "") + names[i];
    return out;
}

// Reads hex digits up to the first other character: "00000840" gives 8 * 256 + 4 * 16 = 2112. No
// digit at all, or a value beyond 64 bits, gives none.
std::optional<std::uint64_t> hexPrefix(const std::string& segment)
{
    std::size_t n = 0;
    std::uint64_t v = 0;
    for (; n < segment.size() && std::isxdigit(static_cast<unsigned char>(segment[n])); ++n) {
        // Once one of the top four bits is set, multiplying by 16 would push it out, so the check
        // comes before the next digit is added. Sixteen digits still fit.
        if (v >> 60)
            return std::nullopt;
        const char c = segment[n];
        // Setting bit 0x20 turns an upper-case letter into its lower-case form: 'B' becomes 'b',
        // and 'b' - 'a' + 10 is 11.
        v = v * 16 + std::uint64_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (n == 0)
        return std::nullopt;
    return v;
}

}  // namespace

// Fills the record from the items that are there; apart from the comment and the genre, a field
// whose item is missing keeps what the record held. The order matters in places: the work and
// movement step builds on the title read before it, and the proxy step on the encoding
// application.
void TrackFileInfo::readMp4Tag(const TagLib::MP4::Tag& tag)
{
    // The tag answers an empty text for a field it lacks (TagLib no longer tells a missing
    // field from an empty one), so both are always taken.
    comment = utf8(tag.comment());
    genre = utf8(tag.genre());
    // Year 0 is TagLib's answer for no year, so it leaves the field alone. The cap keeps a huge
    // number within 32 signed bits: 123456 becomes 99999.
    if (tag.year() != 0)
        year = std::int32_t(std::min(tag.year(), 99999u));
    if (tag.itemMap().isEmpty())
        return;
    auto has = [&tag](const TagLib::String& k) { return tag.contains(k); };
    auto text = [&tag](const TagLib::String& k) { return itemText(tag.item(k)); };
    // Takes a name with its sort name. A sort item without its name item is ignored, and a name
    // that is taken replaces the whole field, old sort name included. `evenEmpty` decides whether
    // an empty name counts as a value: it does for title and album, but not for composer,
    // conductor and ensemble.
    auto named = [&](const TagLib::String& k, const TagLib::String& sortKey, std::optional<SortableName>& field,
                     bool evenEmpty) {
        if (!has(k))
            return;
        const std::string name = text(k);
        if (name.empty() && !evenEmpty)
            return;
        field = SortableName{name, std::nullopt};
        if (has(sortKey))
            field->sortName = text(sortKey);
    };
    auto list = [&](const TagLib::String& k, const TagLib::String& sortKey, std::vector<SortableName>& field) {
        if (!has(k))
            return;
        const auto names = splitNames(text(k), false);
        std::optional<std::vector<std::string>> sorts;
        // Empty sort texts are kept because they mark names that have none: "X;;;;;;Z" beside
        // three names leaves Z in third place, where dropping the gap would move it to second.
        // Without a sort item `sorts` stays unset, which differs from an empty list.
        if (has(sortKey))
            sorts = splitNames(text(sortKey), true);
        Values::appendPaired(field, names, sorts);
    };
    auto plain = [&](const TagLib::String& k, std::optional<std::string>& field) {
        if (has(k))
            field = text(k);
    };

    named(copyright("nam"), key("sonm"), title, true);
    named(copyright("alb"), key("soal"), album, true);
    plain(freeform("LABEL"), label);
    if (has(freeform("MusicBrainz Track Id")))
        musicBrainzTrackId = text(freeform("MusicBrainz Track Id"));
    if (has(freeform("ISRC")))
        isrc = text(freeform("ISRC"));
    if (has(key("trkn"))) {
        // One item carries number and total, and 0 stands for not given: (3, 0) sets the track
        // number to 3 and leaves the total untouched. The disc pair below works the same way.
        const auto pair = tag.item(key("trkn")).toIntPair();
        if (pair.first > 0)
            trackNumber = pair.first;
        if (pair.second > 0)
            trackTotal = pair.second;
    }
    if (has(key("disk"))) {
        const auto pair = tag.item(key("disk")).toIntPair();
        if (pair.first > 0)
            discNumber = pair.first;
        if (pair.second > 0)
            discTotal = pair.second;
    }
    // Only the first string of the item is parsed, not the joined text, and the result is held
    // within 0 to 100: "120" becomes 100 and "-5" becomes 0.
    for (auto [k, field] : {std::pair{freeform("RATING"), &rating}, std::pair{freeform("AlbumRating"), &albumRating}})
        if (has(k) && !tag.item(k).toStringList().isEmpty())
            *field = std::clamp(tag.item(k).toStringList().front().toInt(), 0, 100);
    named(copyright("wrt"), key("soco"), composer, false);
    list(copyright("ART"), key("soar"), artists);
    list(key("aART"), key("soaa"), albumArtists);
    // Work and movement count only as a pair; then the work is the grouping and ©grp is not looked
    // at. Only the name of the title is replaced, so a sort name read from "sonm" above stays.
    if (has(copyright("wrk")) && has(copyright("mvn"))) {
        grouping = text(copyright("wrk"));
        if (title)
            title->name = text(copyright("mvn"));
        else
            title = SortableName{text(copyright("mvn")), std::nullopt};
    } else {
        plain(copyright("grp"), grouping);
    }
    if (has(key("cpil")))
        compilation = tag.item(key("cpil")).toBool();
    if (has(key("tmpo")))
        bpm = tag.item(key("tmpo")).toInt();
    plain(copyright("too"), encodingApplication);
    named(freeform("Conductor"), freeform("ConductorSort"), conductor, false);
    named(freeform("Orchestra"), freeform("OrchestraSort"), ensemble, false);
    {
        const TagLib::String nameKey = has(freeform("Soloist")) ? freeform("Soloist") : freeform("Soloists");
        if (has(nameKey) && !text(nameKey).empty()) {
            soloist = SortableName{text(nameKey), std::nullopt};
            if (has(freeform("SoloistsSort")))
                soloist->sortName = text(freeform("SoloistsSort"));
            else if (has(freeform("SoloistSort")))
                soloist->sortName = text(freeform("SoloistSort"));
        }
    }
    plain(freeform("Period"), period);
    plain(freeform("Instrument"), instrument);
    plain(freeform("Style"), style);
    if (has(freeform("BARCODE")))
        barcode = text(freeform("BARCODE"));
    // A text that gives no date leaves `releaseDate` as it was, unlike the gain and peak fields
    // below, which take over whatever the parser returns.
    if (has(freeform("RELEASETIME")))
        if (const auto date = Values::releaseTime(text(freeform("RELEASETIME"))))
            releaseDate = date;
    if (has(freeform("replaygain_track_gain")))
        trackGain = Values::gain(text(freeform("replaygain_track_gain")));
    if (has(freeform("replaygain_track_peak")))
        trackPeak = Values::decimal(text(freeform("replaygain_track_peak")));
    if (has(freeform("Dynamic Range (R128)")))
        dynamicRangeR128 = Values::decimal(text(freeform("Dynamic Range (R128)")));
    if (has(freeform("Dynamic Range (DR)")))
        dynamicRangeDr = Values::leadingInt(text(freeform("Dynamic Range (DR)")));
    if (has(freeform("replaygain_album_gain")))
        albumGain = Values::gain(text(freeform("replaygain_album_gain")));
    if (has(freeform("replaygain_album_peak")))
        albumPeak = Values::decimal(text(freeform("replaygain_album_peak")));
    if (has(freeform("Album Dynamic Range (R128)")))
        albumDynamicRangeR128 = Values::decimal(text(freeform("Album Dynamic Range (R128)")));
    if (has(freeform("Album Dynamic Range (DR)")))
        albumDynamicRangeDr = Values::leadingInt(text(freeform("Album Dynamic Range (DR)")));
    // The target counts only when the encoding application names a proxy, so ©too must have been
    // read by now. An address that yields no path is ignored, as is one equal to this file's own
    // path, so that the record never names itself as its target. The paths are compared as text,
    // without following links.
    if (encodingApplication && *encodingApplication == "Corvelane Ultra Proxy File" && has(key("tPxy"))) {
        const std::string url = text(key("tPxy"));
        const std::string target = url.empty() ? std::string() : Util::fileUrlToPath(url);
        if (!target.empty() && std::filesystem::path(target) != std::filesystem::path(path))
            proxyTargetPath = target;
    }
    if (has(key("PPat")) && !text(key("PPat")).empty())
        isProxyFile = true;
    if (has(freeform("iTunSMPB"))) {
        // Spaces go first so that the values sit at fixed offsets. In "00000000 00000840 000001CA
        // 00000000003F31F6" the first 16 digits give 2112 priming frames, digits 16 to 23 are
        // skipped, and the 16 from offset 24 give 4141558 frames.
        std::string s;
        for (char c : text(freeform("iTunSMPB")))
            if (c != ' ')
                s += c;
        const auto delay = hexPrefix(s.substr(0, 16));
        // substr throws when its start lies beyond the end, hence the length check. Exactly 24
        // characters give an empty piece, for which hexPrefix returns none.
        const auto frames = s.size() >= 24 ? hexPrefix(s.substr(24, 16)) : std::nullopt;
        // Both numbers are taken or neither, so the record never mixes one from this item with an
        // older other.
        if (delay && frames) {
            primingFrames = *delay;
            totalFrames = *frames;
        }
    }
    if (has(key("covr"))) {
        const TagLib::MP4::CoverArtList covers = tag.item(key("covr")).toCoverArtList();
        // Only the first picture is taken; an item without pictures leaves `coverImage` as it was.
        if (!covers.isEmpty()) {
            const TagLib::ByteVector data = covers.front().data();
            assignBytes(coverImage, data);
        }
    }
}

// Changes the tag in memory only. A field is written when `scope` covers it and its flag in
// `changes` is set; everything else in the tag stays. A flagged field that is unset in the record
// clears its item, so the record must hold the file's values before it is edited.
void TrackFileInfo::writeMp4Tag(TagLib::MP4::Tag& tag, TagWriteScope scope, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    const bool all = scope == TagWriteScope::allFields || scope == TagWriteScope::allFieldsAndCover;
    auto sortOf = [](const std::optional<SortableName>& v) -> std::optional<std::string> {
        return v ? v->sortName : std::nullopt;
    };
    // Name and sort name go together: no person removes both items, and a person without a sort
    // name removes the old one, which would otherwise stand beside the new name.
    auto person = [&tag, &sortOf](const TagLib::String& k, const TagLib::String& sortKey,
                                  const std::optional<SortableName>& v) {
        if (!v) {
            tag.removeItem(k);
            tag.removeItem(sortKey);
            return;
        }
        setText(tag, k, v->name);
        setOrRemove(tag, sortKey, sortOf(v));
    };
    // The writing side of `list` in readMp4Tag: all names go into one text split by ";;;", and the
    // sort names into a second text in the same order. When sortTexts gives none, the sort item is
    // removed.
    auto nameList = [&tag](const TagLib::String& k, const TagLib::String& sortKey, const std::vector<SortableName>& list) {
        if (list.empty()) {
            tag.removeItem(k);
            tag.removeItem(sortKey);
            return;
        }
        std::vector<std::string> names;
        for (const SortableName& n : list)
            names.push_back(n.name);
        setText(tag, k, joinNames(names));
        const auto sorts = Values::sortTexts(list);
        setOrRemove(tag, sortKey, sorts ? std::optional<std::string>(joinNames(*sorts)) : std::nullopt);
    };
    if (all) {
        if (c.title) {
            tag.setTitle(title ? tagText(title->name) : TagLib::String());
            setOrRemove(tag, key("sonm"), sortOf(title));
        }
        if (c.album) {
            tag.setAlbum(album ? tagText(album->name) : TagLib::String());
            setOrRemove(tag, key("soal"), sortOf(album));
        }
        if (c.label)
            setOrRemove(tag, freeform("LABEL"), label);
        if (c.isrc)
            setOrRemove(tag, freeform("ISRC"), Values::text(isrc));
        if (c.barcode)
            setOrRemove(tag, freeform("BARCODE"), Values::text(barcode));
        if (c.artists)
            nameList(copyright("ART"), key("soar"), artists);
        if (c.albumArtists)
            nameList(key("aART"), key("soaa"), albumArtists);
        if (c.comment)
            tag.setComment(comment ? tagText(*comment) : TagLib::String());
        if (c.genre)
            tag.setGenre(genre ? tagText(*genre) : TagLib::String());
        if (c.composer)
            person(copyright("wrt"), key("soco"), composer);
        if (c.conductor)
            person(freeform("Conductor"), freeform("ConductorSort"), conductor);
        if (c.ensemble)
            person(freeform("Orchestra"), freeform("OrchestraSort"), ensemble);
        if (c.soloist)
            person(freeform("Soloists"), freeform("SoloistsSort"), soloist);
        if (c.period)
            setOrRemove(tag, freeform("Period"), period);
        if (c.instrument)
            setOrRemove(tag, freeform("Instrument"), instrument);
        if (c.style)
            setOrRemove(tag, freeform("Style"), style);
        // A work's movement name is the title: a changed title rewrites it.
        if (c.grouping || (c.title && tag.contains(copyright("wrk")) && tag.contains(copyright("mvn")))) {
            // Clearing the grouping removes both forms it can take. If work and movement stayed,
            // the next read would bring the grouping back from them.
            if (!grouping) {
                tag.removeItem(copyright("grp"));
                tag.removeItem(copyright("wrk"));
                tag.removeItem(copyright("mvn"));
            } else {
                // Only A to Z are lowered, independent of the locale. The comparison below looks
                // at the start of the genre alone: "Classical" and "Klassik" match, "Neoclassical"
                // does not.
                const std::string lowerGenre = [this] {
                    std::string g = genre ? *genre : std::string();
                    for (char& letter : g)
                        if (letter >= 'A' && letter <= 'Z')
                            letter = char(letter - 'A' + 'a');
                    return g;
                }();
                // A file that already holds the pair keeps that form whatever its genre; otherwise
                // the genre decides between the pair and ©grp. The movement is written even
                // without a title, because the reader accepts the work only when both items are
                // there.
                const bool work = (tag.contains(copyright("wrk")) && tag.contains(copyright("mvn"))) ||
                                  lowerGenre.rfind("classi", 0) == 0 || lowerGenre.rfind("klassi", 0) == 0;
                if (work) {
                    setText(tag, copyright("wrk"), *grouping);
                    setText(tag, copyright("mvn"), title ? title->name : std::string());
                } else {
                    setText(tag, copyright("grp"), *grouping);
                }
            }
        }
        // The generic year setter would cut a full date in ©day to its year.
        const std::string day = tag.contains(copyright("day")) ? itemText(tag.item(copyright("day"))) : std::string();
        // A release date in the same year is written whole. Failing that, a ©day that already
        // starts with the year is left alone: "1999-05-01" survives for 1999, but becomes "2001"
        // for 2001. RELEASETIME follows `releaseDate` alone, even when its year differs from
        // `year`.
        if (c.date) {
            if (!year)
                tag.setYear(0);
            else if (releaseDate && Values::yearOf(*releaseDate) == *year)
                setText(tag, copyright("day"), Values::dateText(*releaseDate, '-'));
            else if (Values::leadingInt(day.substr(0, 4)) != year)
                tag.setYear(*year > 0 ? unsigned(*year) : 0u);
            setOrRemove(tag, freeform("RELEASETIME"),
                        releaseDate ? std::optional<std::string>(Values::dateText(*releaseDate, '-')) : std::nullopt);
        }
        if (c.compilation && compilation)
            tag.setItem(key("cpil"), TagLib::MP4::Item(true));
        else if (c.compilation)
            tag.removeItem(key("cpil"));
        auto valid = [](const std::optional<std::int32_t>& v) { return v && *v >= 0; };
        // Number and total share one item.
        if (c.trackNumber || c.trackTotal) {
            if (valid(trackNumber) && valid(trackTotal))
                tag.setItem(key("trkn"), TagLib::MP4::Item(*trackNumber, *trackTotal));
            else
                tag.setTrack(valid(trackNumber) ? unsigned(*trackNumber) : 0u);
        }
        // The disc number is required here too. A missing total is stored as 0, which the reader
        // takes as not given.
        if ((c.discNumber || c.discTotal) && valid(discNumber))
            tag.setItem(key("disk"), TagLib::MP4::Item(*discNumber, valid(discTotal) ? *discTotal : 0));
        else if (c.discNumber || c.discTotal)
            tag.removeItem(key("disk"));
        if (c.bpm && bpm)
            tag.setItem(key("tmpo"), TagLib::MP4::Item(*bpm));
        else if (c.bpm)
            tag.removeItem(key("tmpo"));
    }
    if ((all || scope == TagWriteScope::musicBrainzIdOnly) && c.musicBrainzTrackId)
        setOrRemove(tag, freeform("MusicBrainz Track Id"),
                    Values::text(musicBrainzTrackId));
    if (all || scope == TagWriteScope::ratingsOnly) {
        if (c.rating)
            setOrRemove(tag, freeform("RATING"), Values::intText(rating));
        if (c.albumRating)
            setOrRemove(tag, freeform("AlbumRating"), Values::intText(albumRating));
    }
    if (all || scope == TagWriteScope::loudnessOnly) {
        // Removes the upper-case spelling whenever the value changes, whether it is set or
        // cleared, so that no outdated second value stays in the file.
        auto gainPair = [&tag](bool changed, const char* written, const char* upper, std::optional<std::string> text) {
            if (!changed)
                return;
            setOrRemove(tag, freeform(written), std::move(text));
            tag.removeItem(freeform(upper));
        };
        gainPair(c.trackGain, "replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN", Values::gainText(trackGain));
        gainPair(c.trackPeak, "replaygain_track_peak", "REPLAYGAIN_TRACK_PEAK", Values::sixDecimals(trackPeak));
        if (c.dynamicRangeR128)
            setOrRemove(tag, freeform("Dynamic Range (R128)"), Values::sixDecimals(dynamicRangeR128));
        if (c.dynamicRangeDr)
            setOrRemove(tag, freeform("Dynamic Range (DR)"), Values::intText(dynamicRangeDr));
        gainPair(c.albumGain, "replaygain_album_gain", "REPLAYGAIN_ALBUM_GAIN", Values::gainText(albumGain));
        gainPair(c.albumPeak, "replaygain_album_peak", "REPLAYGAIN_ALBUM_PEAK", Values::sixDecimals(albumPeak));
        if (c.albumDynamicRangeR128)
            setOrRemove(tag, freeform("Album Dynamic Range (R128)"), Values::sixDecimals(albumDynamicRangeR128));
        if (c.albumDynamicRangeDr)
            setOrRemove(tag, freeform("Album Dynamic Range (DR)"), Values::intText(albumDynamicRangeDr));
    }
    // The scope `allFields` leaves the pictures alone even when the cover is flagged as changed.
    if ((scope == TagWriteScope::allFieldsAndCover || scope == TagWriteScope::coverOnly) && c.cover) {
        if (coverImage.empty()) {
            tag.removeItem(key("covr"));
        } else {
            // The format is judged by the bytes; whatever is not PNG is labelled JPEG. The new
            // list has a single entry, so a file with several pictures ends up with this one.
            const auto format = Values::isPng(coverImage) ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(
                format, TagLib::ByteVector(reinterpret_cast<const char*>(coverImage.data()),
                                           static_cast<unsigned int>(coverImage.size()))));
            tag.setItem(key("covr"), TagLib::MP4::Item(covers));
        }
    }
}

}  // namespace Corvelane::Tags
