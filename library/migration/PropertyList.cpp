// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/PropertyList.h"

#include "foundation/util/Base64.h"
#include "platform/libxml2/XmlTree.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace Corvelane::Data {

// Keys are compared exactly, in stored order, so the first of two equal keys wins. The returned
// pointer refers into this value's own members and ends with them, so copy what must outlive the
// value.
const PlistValue* PlistValue::member(std::string_view key) const
{
    if (kind != Kind::dictionary) return nullptr;
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

namespace {

// Thrown inside the readers only; readPropertyList turns it into its error text.
struct PlistFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Appends one code point as one to four bytes: the first byte's high bits tell the length, and
// each later byte carries six bits. 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC and 0x1F600
// becomes F0 9F 98 80. Surrogates are not checked here; the UTF-16 branch of object() refuses them
// before it calls.
void appendUtf8Of(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// ---- Binary form ----

class BinaryPlistReader {
public:
    // Both the bytes and the limits are referred to, not copied, so they must outlive the reader.
    BinaryPlistReader(std::string_view bytes, const PlistLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    // Checks the trailer and fills the fields that offsetOf(), fits() and object() rely on, so
    // nothing else may run before it. The trailer holds the two integer sizes at bytes 6 and 7,
    // then the object count, the top object and the table position as eight-byte numbers.
    PlistValue read()
    {
        // Header, objects, offset table, then a 32-byte trailer.
        if (m_bytes.size() < 8 + 32) throw PlistFault("too short for a binary property list");
        const std::size_t trailer = m_bytes.size() - 32;
        m_offsetSize = byteAt(trailer + 6);
        m_refSize = byteAt(trailer + 7);
        const std::uint64_t count = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        const std::uint64_t table = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            throw PlistFault("bad integer sizes in the trailer");
        // Every object takes at least one byte between the header and the table.
        if (table < 8 || table > trailer || count == 0 || count > table - 8 || top >= count)
            throw PlistFault("bad object count or offset table position");
        // Dividing the room, rather than multiplying the count, keeps a huge count from
        // overflowing. Afterwards the table entry of every reference below the count lies before
        // the trailer.
        if (count > (trailer - table) / m_offsetSize) throw PlistFault("the offset table runs past its end");
        m_count = count;
        m_table = static_cast<std::size_t>(table);
        // One flag for each object. The count was held below the file size above, so a small file
        // cannot ask for a huge allocation here.
        m_onPath.assign(static_cast<std::size_t>(count), false);
        return object(top, 0);
    }

private:
    std::uint8_t byteAt(std::size_t at) const
    {
        if (at >= m_bytes.size()) throw PlistFault("read past the end");
        return static_cast<std::uint8_t>(m_bytes[at]);
    }
    // Reads up to eight bytes, highest first: 01 02 gives 1 * 256 + 2 = 258. The position is
    // compared with the size before it is subtracted from it, since the unsigned difference would
    // otherwise wrap round and let a bad position through.
    std::uint64_t bigEndian(std::size_t at, std::size_t width) const
    {
        if (width > 8 || at > m_bytes.size() || width > m_bytes.size() - at) throw PlistFault("read past the end");
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(m_bytes[at + i]);
        return value;
    }
    // Turns an object number into its position through the offset table. Positions inside the
    // header, or in the table and beyond, are refused, so a marker is read only from the object
    // area.
    std::size_t offsetOf(std::uint64_t ref) const
    {
        if (ref >= m_count) throw PlistFault("an object reference outside the list");
        const std::uint64_t offset = bigEndian(m_table + static_cast<std::size_t>(ref) * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_table) throw PlistFault("an object offset outside the objects");
        return static_cast<std::size_t>(offset);
    }
    // The length after a marker: its low nibble, or a following integer when that is 15.
    std::uint64_t lengthAfter(std::uint8_t marker, std::size_t& at) const
    {
        const std::uint64_t nibble = marker & 0x0F;
        if (nibble != 0x0F) return nibble;
        const std::uint8_t intMarker = byteAt(at);
        // The longer length must be an integer object of 1, 2, 4 or 8 bytes. For marker 0x5F
        // followed by 10 14, the width is 1, the length 20, and `at` moves two bytes on to the
        // first character.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) throw PlistFault("a bad length");
        const std::size_t width = std::size_t(1) << (intMarker & 0x0F);
        const std::uint64_t length = bigEndian(at + 1, width);
        at += 1 + width;
        return length;
    }
    // Room for `count` items of `width` bytes from `at`, before the offset table.
    void fits(std::size_t at, std::uint64_t count, std::size_t width) const
    {
        // Division again avoids overflow, so `width` must not be zero. This bound is tighter than
        // the one in bigEndian(), which would let a value run on into the offset table or trailer.
        if (at > m_table || count > (m_table - at) / width) throw PlistFault("a value runs past the objects");
    }
    // Counts visits, not distinct objects. Arrays that each name the next one twice double at
    // every level, so 18 levels unfold a tiny file into 2^18 = 262144 values, well within the
    // default depth but over the default 200000.
    void counted()
    {
        if (++m_values > m_limits.maxValues) throw PlistFault("more values than a stored setting holds");
    }

    // Builds one object with everything below it by calling itself for each reference. Depth,
    // cycle and count are checked before the object is read, which bounds both the recursion and
    // the memory used. The top object has depth 0.
    PlistValue object(std::uint64_t ref, std::size_t depth)
    {
        if (depth > m_limits.maxDepth) throw PlistFault("nested too deeply");
        if (ref >= m_count) throw PlistFault("an object reference outside the list");
        if (m_onPath[static_cast<std::size_t>(ref)]) throw PlistFault("a container holds itself");
        counted();
        std::size_t at = offsetOf(ref);
        // From here on `at` points at the first byte after the marker. The marker's high half
        // picks the type, its low half gives a size or a length.
        const std::uint8_t marker = byteAt(at++);
        PlistValue value;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x00) return value;
            if (marker == 0x08 || marker == 0x09) {
                value.kind = PlistValue::Kind::boolean;
                value.boolean = marker == 0x09;
                return value;
            }
            throw PlistFault("an unknown marker");
        case 0x1: {
            // The low half is a power of two: 0x10 has one byte, 0x13 has eight and 0x14 has
            // sixteen.
            const unsigned power = marker & 0x0F;
            if (power > 4) throw PlistFault("an integer wider than 16 bytes");
            const std::size_t width = std::size_t(1) << power;
            value.kind = PlistValue::Kind::integer;
            // Sixteen-byte integers hold 64-bit values in their low half.
            const std::uint64_t raw = width == 16 ? bigEndian(at + 8, 8) : bigEndian(at, width);
            fits(at, 1, width);
            // Eight bytes and more are signed; shorter ones are unsigned.
            value.integer = static_cast<std::int64_t>(raw);
            return value;
        }
        case 0x2: {
            const unsigned power = marker & 0x0F;
            if (power != 2 && power != 3) throw PlistFault("a real that is neither 4 nor 8 bytes");
            fits(at, 1, std::size_t(1) << power);
            value.kind = PlistValue::Kind::real;
            if (power == 2) {
                // The bytes are assembled into an integer of the same size first, and memcpy then
                // takes over the bit pattern. A cast would convert the number instead. The
                // four-byte form is widened to double.
                const std::uint32_t bits = static_cast<std::uint32_t>(bigEndian(at, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                value.real = f;
            } else {
                const std::uint64_t bits = bigEndian(at, 8);
                std::memcpy(&value.real, &bits, 8);
            }
            return value;
        }
        case 0x3: {
            if (marker != 0x33) throw PlistFault("a bad date");
            fits(at, 1, 8);
            const std::uint64_t bits = bigEndian(at, 8);
            value.kind = PlistValue::Kind::date;
            // A date is stored as a double of seconds since 2001, so it needs no conversion,
            // unlike the XML form.
            std::memcpy(&value.real, &bits, 8);
            return value;
        }
        case 0x4:
        case 0x5: {
            const std::uint64_t length = lengthAfter(marker, at);
            fits(at, length, 1);
            value.kind = (marker >> 4) == 0x4 ? PlistValue::Kind::data : PlistValue::Kind::string;
            value.bytes.assign(m_bytes.data() + at, static_cast<std::size_t>(length));
            // Strings are promised to be UTF-8, and pure ASCII already is. A byte from 0x80 up
            // would break that promise; data may hold any byte.
            if (value.kind == PlistValue::Kind::string)
                for (unsigned char c : value.bytes)
                    if (c >= 0x80) throw PlistFault("a non-ASCII byte in an ASCII string");
            return value;
        }
        case 0x6: {
            const std::uint64_t units = lengthAfter(marker, at);
            // The length counts UTF-16 units, not bytes, hence the width of 2.
            fits(at, units, 2);
            value.kind = PlistValue::Kind::string;
            for (std::uint64_t i = 0; i < units; ++i) {
                std::uint32_t code = static_cast<std::uint32_t>(bigEndian(at + 2 * i, 2));
                if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
                    const std::uint32_t low = static_cast<std::uint32_t>(bigEndian(at + 2 * (i + 1), 2));
                    if (low >= 0xDC00 && low < 0xE000) {
                        // Each half of the pair carries ten bits above 0x10000. D83D DE00 gives
                        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of `i`
                        // passes over the low half.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    }
                }
                // A joined pair is 0x10000 or more by now, so what is still in this range is a
                // half without its partner, which has no valid UTF-8 form.
                if (code >= 0xD800 && code < 0xE000) throw PlistFault("a lone surrogate in a string");
                appendUtf8Of(value.bytes, code);
            }
            return value;
        }
        case 0x8: {
            // Here the low half is the width less one, not a power of two: 0x80 has one byte, 0x81
            // two. Widths above eight are refused by bigEndian().
            const std::size_t width = (marker & 0x0F) + 1u;
            fits(at, 1, width);
            value.kind = PlistValue::Kind::uid;
            value.integer = static_cast<std::int64_t>(bigEndian(at, width));
            // An eight-byte reference with its top bit set turns negative in the signed field.
            if (value.integer < 0) throw PlistFault("a reference too large");
            return value;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            const bool dictionary = (marker >> 4) == 0xD;
            const std::uint64_t count = lengthAfter(marker, at);
            // A dictionary stores all its key references first and then all its value references,
            // so it needs twice the room. With three entries and one-byte references, keys lie at
            // `at` to `at` + 2, and the second entry pairs `at` + 1 with `at` + 4.
            fits(at, count, m_refSize * (dictionary ? 2u : 1u));
            // Set only while the children are read, so a child that leads back to this container
            // is refused instead of recursing.
            m_onPath[static_cast<std::size_t>(ref)] = true;
            if (dictionary) {
                value.kind = PlistValue::Kind::dictionary;
                for (std::uint64_t i = 0; i < count; ++i) {
                    PlistValue key = object(bigEndian(at + i * m_refSize, m_refSize), depth + 1);
                    if (!key.is(PlistValue::Kind::string)) throw PlistFault("a dictionary key that is no string");
                    PlistValue item = object(bigEndian(at + (count + i) * m_refSize, m_refSize), depth + 1);
                    value.members.push_back(PlistMember{std::move(key.bytes), std::move(item)});
                }
            } else {
                value.kind = PlistValue::Kind::array;
                for (std::uint64_t i = 0; i < count; ++i)
                    value.items.push_back(object(bigEndian(at + i * m_refSize, m_refSize), depth + 1));
            }
            // Cleared again because the same container may properly appear in several places, as
            // long as it isn't inside itself. After a fault the flags stay set, but the reader is
            // then given up with them.
            m_onPath[static_cast<std::size_t>(ref)] = false;
            return value;
        }
        default: throw PlistFault("an unknown marker");
        }
    }

    std::string_view m_bytes;
    const PlistLimits& m_limits;
    std::size_t m_offsetSize = 0;
    std::size_t m_refSize = 0;
    std::uint64_t m_count = 0;
    // Start of the offset table, and so also the end of the area objects may occupy.
    std::size_t m_table = 0;
    std::size_t m_values = 0;
    std::vector<bool> m_onPath;
};

// ---- XML form ----

// "2024-01-02T03:04:05Z", the only form the XML list writes.
double plistDateOf(const std::string& text)
{
    std::tm parts{};
    char zone = 0;
    int consumed = 0;
    // %n is not counted in the result, so seven means six numbers and the zone letter. Comparing
    // `consumed` with the text's length refuses anything after the letter.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size() || parts.tm_mon < 1 || parts.tm_mon > 12 ||
        parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60)
        throw PlistFault("a bad date");
    // std::tm counts years from 1900 and months from 0, so both are shifted only after the range
    // checks on the written numbers.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the parts as UTC whatever the machine's time zone. "2001-01-02T00:00:00Z" is
    // 978393600 since 1970, less 978307200 gives 86400, one day.
    return static_cast<double>(timegm(&parts)) - kPlistDateEpoch;
}

// stoll stops at the first character that is no digit, so "12x" gives 12 with two characters used
// and is refused by the length check. Empty text and numbers beyond 64 bits make it throw, and end
// as the same fault.
std::int64_t plistIntegerOf(const std::string& text)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (...) {
        throw PlistFault("a bad integer");
    }
    if (used != text.size()) throw PlistFault("a bad integer");
    return value;
}

// Turns an already parsed element tree into the same values the binary reader gives. A tree cannot
// lead back to itself, so depth and value count are enough to bound it.
class XmlPlistReader {
public:
    explicit XmlPlistReader(const PlistLimits& limits) : m_limits(limits) {}

    PlistValue value(const Platform::XmlElement& element, std::size_t depth)
    {
        if (depth > m_limits.maxDepth) throw PlistFault("nested too deeply");
        if (++m_values > m_limits.maxValues) throw PlistFault("more values than a stored setting holds");
        PlistValue value;
        const std::string& name = element.localName;
        if (name == "true" || name == "false") {
            value.kind = PlistValue::Kind::boolean;
            value.boolean = name == "true";
        } else if (name == "integer") {
            value.kind = PlistValue::Kind::integer;
            value.integer = plistIntegerOf(element.text);
        } else if (name == "real") {
            value.kind = PlistValue::Kind::real;
            std::size_t used = 0;
            try {
                value.real = std::stod(element.text, &used);
            } catch (...) {
                throw PlistFault("a bad real");
            }
            if (used != element.text.size()) throw PlistFault("a bad real");
        } else if (name == "date") {
            value.kind = PlistValue::Kind::date;
            value.real = plistDateOf(element.text);
        } else if (name == "data") {
            // XML lists break Base64 over indented lines, so the white space is taken out before
            // decoding.
            std::string compact;
            for (char c : element.text)
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
            value.kind = PlistValue::Kind::data;
            try {
                value.bytes = Audio::base64DecodeStrict(compact);
            } catch (const std::exception&) {
                throw PlistFault("bad Base64 data");
            }
        } else if (name == "string") {
            value.kind = PlistValue::Kind::string;
            value.bytes = element.text;
        } else if (name == "array") {
            value.kind = PlistValue::Kind::array;
            for (const auto& child : element.children) value.items.push_back(this->value(child, depth + 1));
        } else if (name == "dict") {
            // The loop below takes children in pairs and reads `i + 1`, which exists for every key
            // only when their number is even.
            if (element.children.size() % 2 != 0) throw PlistFault("a dictionary key without a value");
            value.kind = PlistValue::Kind::dictionary;
            for (std::size_t i = 0; i < element.children.size(); i += 2) {
                if (element.children[i].localName != "key") throw PlistFault("a dictionary value without a key");
                value.members.push_back(PlistMember{element.children[i].text, this->value(element.children[i + 1], depth + 1)});
            }
            // The XML form writes a reference as a dictionary of one "CF$UID" integer.
            if (value.members.size() == 1 && value.members[0].key == "CF$UID" &&
                value.members[0].value.is(PlistValue::Kind::integer) && value.members[0].value.integer >= 0) {
                // The number is copied out first, since resetting `value` destroys the member that
                // holds it.
                const std::int64_t ref = value.members[0].value.integer;
                value = PlistValue();
                value.kind = PlistValue::Kind::uid;
                value.integer = ref;
            }
        } else {
            throw PlistFault("an element that is no property-list value: " + name.substr(0, 40));
        }
        return value;
    }

private:
    const PlistLimits& m_limits;
    std::size_t m_values = 0;
};

}  // namespace

// The size is checked before either reader starts, and the first eight bytes then choose the form;
// whatever lacks the binary signature is tried as XML. Faults from both readers end here as text
// in `error`, which is emptied first, so it stays empty on success.
std::optional<PlistValue> readPropertyList(std::string_view bytes, std::string& error, const PlistLimits& limits)
{
    error.clear();
    try {
        if (bytes.size() > limits.maxBytes) throw PlistFault("larger than a stored setting can be");
        if (bytes.substr(0, 8) == "bplist00") return BinaryPlistReader(bytes, limits).read();
        Platform::XmlReadLimits xml;
        xml.maxBytes = limits.maxBytes;
        xml.refuseEntities = true;
        // Spaces at the ends of a string belong to the stored value, so the text must come through
        // untrimmed.
        xml.trimText = false;
        Platform::XmlElement root;
        std::string why;
        if (!Platform::parseXmlTree(std::string(bytes), xml, root, why))
            throw PlistFault("not a property list: " + why);
        if (root.localName != "plist" || root.children.size() != 1)
            throw PlistFault("not a property list: no single value under <plist>");
        return XmlPlistReader(limits).value(root.children.front(), 0);
    } catch (const PlistFault& fault) {
        error = fault.what();
    } catch (const std::exception& other) {
        // Takes the other standard exceptions, such as a failed allocation, so these too reach the
        // caller as an error text.
        error = std::string("unreadable property list: ") + other.what();
    }
    return std::nullopt;
}

}  // namespace Corvelane::Data
