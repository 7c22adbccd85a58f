// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/KeyedArchive.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace Corvelane::Data {

namespace {

// Rebuilds the object tree of a keyed archive, whose objects lie in one flat list and refer to
// each other by index, as nested property-list values. Decoding starts at the root reference and
// recurses: a reference selects a stored object, the object's class decides its shape, and the
// references inside it are decoded one level deeper. One decoder instance carries the cycle marks
// and the running value count through the whole recursion, so it serves a single archive. Anything
// malformed throws this fault, which the decoding entry point catches and turns into an error text
// and an empty result.
struct ArchiveFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using PlistKind = PlistValue::Kind;

// The classes whose members are kept as they are, under their class name: sort
// descriptors, predicates, their operands and the operator objects of comparisons.
constexpr std::array<std::string_view, 26> kMemberClasses = {
    "NSSortDescriptor",      "NSPredicate",           "NSCompoundPredicate",      "NSComparisonPredicate",
    "NSTruePredicate",       "NSFalsePredicate",      "NSExpression",             "NSConstantValueExpression",
    "NSKeyPathExpression",   "NSFunctionExpression",  "NSAggregateExpression",    "NSKeyPathSpecifierExpression",
    "NSSelfExpression",      "NSVariableExpression",  "NSPredicateOperator",      "NSComparisonPredicateOperator",
    "NSEqualityPredicateOperator", "NSLikePredicateOperator", "NSMatchingPredicateOperator",
    "NSBeginsWithPredicateOperator", "NSEndsWithPredicateOperator", "NSInPredicateOperator",
    "NSBetweenPredicateOperator", "NSSubstringPredicateOperator", "NSCustomPredicateOperator",
    "NSStringPredicateOperator",
};

// Keeps references to the object list and the limits, so both must outlive it. A fault leaves the
// cycle marks set; the instance is a temporary in decodeKeyedArchive and is gone by then.
class ArchiveDecoder {
public:
    ArchiveDecoder(const std::vector<PlistValue>& objects, const PlistLimits& limits)
        : m_objects(objects), m_limits(limits), m_onPath(objects.size(), false)
    {
    }

    // The way into each nested value. Depth is tested on references alone, which suffices because
    // plain() refuses containers stored in place, so nesting can grow through references only.
    PlistValue decodeReference(const PlistValue& ref, std::size_t depth)
    {
        if (!ref.is(PlistKind::uid)) return plain(ref, depth);
        // The sign is tested first: a negative index cast to unsigned would turn into a huge
        // number, and the cast is meaningful only once that is ruled out.
        if (ref.integer < 0 || static_cast<std::uint64_t>(ref.integer) >= m_objects.size())
            throw ArchiveFault("a reference outside the archived objects");
        const auto index = static_cast<std::size_t>(ref.integer);
        // The root is at depth 0 and a depth equal to the limit still passes.
        if (depth > m_limits.maxDepth) throw ArchiveFault("archived objects nested too deeply");
        // The mark means "being decoded further up the call chain", not "seen before". Object 3
        // holding 5, which holds 3 again, is refused, while two members that both refer to 5 are
        // fine and each get their own copy.
        if (m_onPath[index]) throw ArchiveFault("an archived object holds itself");
        m_onPath[index] = true;
        PlistValue decoded = object(m_objects[index], depth);
        // Cleared once the object is finished, so that a sibling may refer to it again.
        m_onPath[index] = false;
        return decoded;
    }

private:
    void counted()
    {
        // Counts decoded values, not stored ones: an object referred to ten times counts ten
        // times. This bounds small archives whose shared references would multiply into a huge
        // tree, which the cycle marks do not catch.
        if (++m_values > m_limits.maxValues) throw ArchiveFault("more archived values than a stored setting holds");
    }

    // A value stored in place: only containers of references need decoding inside.
    PlistValue plain(const PlistValue& value, std::size_t depth)
    {
        counted();
        // An object slot may itself hold a reference. Its index is still marked at this point, so
        // a chain of such slots leading back to its start is refused.
        if (value.is(PlistKind::uid)) return decodeReference(value, depth + 1);
        // The archive's placeholder for "no object" becomes an empty value. Text inside a string
        // object does not pass through here and keeps its characters.
        if (value.is(PlistKind::string) && value.bytes == "$null") return {};
        if (value.is(PlistKind::dictionary) || value.is(PlistKind::array)) throw ArchiveFault("a container outside an object");
        return value;
    }

    // Follows the class reference by hand instead of through decodeReference: a class description
    // is not part of the result, so it takes no cycle mark and is not counted.
    std::string className(const PlistValue& object) const
    {
        const PlistValue* ref = object.member("$class");
        if (!ref || !ref->is(PlistKind::uid) || ref->integer < 0 || static_cast<std::uint64_t>(ref->integer) >= m_objects.size())
            throw ArchiveFault("an archived object without a class");
        const PlistValue& info = m_objects[static_cast<std::size_t>(ref->integer)];
        const PlistValue* name = info.member("$classname");
        if (!name || !name->is(PlistKind::string)) throw ArchiveFault("an archived class without a name");
        return name->bytes;
    }

    // Decodes the list in stored order and keeps placeholders as null items. Dictionaries rely on
    // this, as their keys and values are matched by position.
    std::vector<PlistValue> referenced(const PlistValue& object, std::string_view key, std::size_t depth)
    {
        const PlistValue* list = object.member(key);
        if (!list || !list->is(PlistKind::array)) throw ArchiveFault("an archived collection without " + std::string(key));
        std::vector<PlistValue> items;
        for (const auto& ref : list->items) items.push_back(decodeReference(ref, depth + 1));
        return items;
    }

    PlistValue object(const PlistValue& stored, std::size_t depth)
    {
        // Strings, numbers and other simple values sit in the object list without a class, so they
        // have to be handled before className, which would throw for them.
        if (!stored.is(PlistKind::dictionary)) return plain(stored, depth);
        counted();
        const std::string name = className(stored);
        PlistValue value;
        if (name == "NSString" || name == "NSMutableString") {
            const PlistValue* text = stored.member("NS.string");
            if (!text || !text->is(PlistKind::string)) throw ArchiveFault("a string object without its text");
            return *text;
        }
        if (name == "NSData" || name == "NSMutableData") {
            const PlistValue* data = stored.member("NS.data");
            // A null is accepted in place of the bytes; the result is of the data kind either way.
            if (!data || !(data->is(PlistKind::data) || data->is(PlistKind::null))) throw ArchiveFault("a data object without bytes");
            value.kind = PlistKind::data;
            value.bytes = data->bytes;
            return value;
        }
        if (name == "NSDate") {
            const PlistValue* time = stored.member("NS.time");
            if (!time || !(time->is(PlistKind::real) || time->is(PlistKind::integer))) throw ArchiveFault("a date without its time");
            value.kind = PlistKind::date;
            // Some writers store whole seconds as an integer; both forms end up in `real`, so
            // readers of a date look in one place.
            value.real = time->is(PlistKind::real) ? time->real : static_cast<double>(time->integer);
            return value;
        }
        if (name == "NSNull") return value;
        if (name == "NSURL") {
            const PlistValue* base = stored.member("NS.base");
            const PlistValue* relative = stored.member("NS.relative");
            // A URL without a base refers to the placeholder, which decodes to a null value rather
            // than a string; the relative part alone is then the result.
            const PlistValue decodedBase = base ? decodeReference(*base, depth + 1) : PlistValue();
            const PlistValue decodedRelative = relative ? decodeReference(*relative, depth + 1) : PlistValue();
            if (!decodedRelative.is(PlistKind::string)) throw ArchiveFault("a URL without its text");
            value.kind = PlistKind::string;
            value.bytes = decodedBase.is(PlistKind::string) ? decodedBase.bytes + decodedRelative.bytes : decodedRelative.bytes;
            return value;
        }
        // Sets come out as arrays in their stored order, so callers need not tell the collection
        // classes apart.
        if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet" ||
            name == "NSOrderedSet" || name == "NSMutableOrderedSet") {
            value.kind = PlistKind::array;
            value.items = referenced(stored, "NS.objects", depth);
            return value;
        }
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            auto keys = referenced(stored, "NS.keys", depth);
            auto items = referenced(stored, "NS.objects", depth);
            // Checked before pairing, as the loop below indexes both lists with the keys' count.
            if (keys.size() != items.size()) throw ArchiveFault("a dictionary with more keys than values");
            value.kind = PlistKind::dictionary;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].is(PlistKind::string)) throw ArchiveFault("a dictionary key that is no string");
                value.members.push_back(PlistMember{std::move(keys[i].bytes), std::move(items[i])});
            }
            return value;
        }
        // An unknown class fails the whole archive instead of being passed over, so a result never
        // lacks a part silently. The name comes from the archive, so 60 characters of it at most
        // reach the error text.
        if (std::find(kMemberClasses.begin(), kMemberClasses.end(), name) == kMemberClasses.end())
            throw ArchiveFault("an archived object of a class not read here: " + name.substr(0, 60));
        value.kind = PlistKind::dictionary;
        PlistValue classValue;
        classValue.kind = PlistKind::string;
        classValue.bytes = name;
        // Callers recognise the kept object by this member, for example to tell a compound
        // predicate from a comparison.
        value.members.push_back(PlistMember{"$classname", std::move(classValue)});
        for (const auto& [key, member] : stored.members) {
            if (key == "$class") continue;
            // Some members hold an array of references directly instead of referring to an array
            // object. It is unpacked here because decodeReference would refuse a container stored
            // in place.
            if (member.is(PlistKind::array)) {
                PlistValue list;
                list.kind = PlistKind::array;
                for (const auto& item : member.items) list.items.push_back(decodeReference(item, depth + 1));
                value.members.push_back(PlistMember{key, std::move(list)});
            } else {
                value.members.push_back(PlistMember{key, decodeReference(member, depth + 1)});
            }
        }
        return value;
    }

    const std::vector<PlistValue>& m_objects;
    const PlistLimits& m_limits;
    std::vector<bool> m_onPath;
    std::size_t m_values = 0;
};

}  // namespace

std::optional<PlistValue> decodeKeyedArchive(const PlistValue& archive, std::string& error, const PlistLimits& limits)
{
    // Emptied first, so a text left by an earlier call cannot be taken for a fault of this one.
    error.clear();
    try {
        const PlistValue* archiver = archive.member("$archiver");
        if (!archiver || !archiver->is(PlistKind::string) || archiver->bytes != "NSKeyedArchiver")
            throw ArchiveFault("not a keyed archive");
        const PlistValue* objects = archive.member("$objects");
        const PlistValue* top = archive.member("$top");
        if (!objects || !objects->is(PlistKind::array) || !top || !top->is(PlistKind::dictionary))
            throw ArchiveFault("a keyed archive without its objects");
        const PlistValue* root = top->member("root");
        // A top dictionary with one entry under another name is accepted as well; with several
        // entries and no "root" the choice would be a guess, so it is refused.
        if (!root && top->members.size() == 1) root = &top->members.front().value;
        if (!root || !root->is(PlistKind::uid)) throw ArchiveFault("a keyed archive without a root object");
        return ArchiveDecoder(objects->items, limits).decodeReference(*root, 0);
    } catch (const ArchiveFault& fault) {
        error = fault.what();
    }
    return std::nullopt;
}

std::optional<PlistValue> decodeKeyedArchive(std::string_view bytes, std::string& error, const PlistLimits& limits)
{
    // A failure to read the list leaves its reason in `error`. The decoded result is made of
    // copies and does not depend on `list` after the return.
    const auto list = readPropertyList(bytes, error, limits);
    if (!list) return std::nullopt;
    return decodeKeyedArchive(*list, error, limits);
}

// A cheap look at the first bytes that parses nothing, so a true result does not promise that the
// content can be read.
bool looksLikePropertyList(std::string_view bytes)
{
    if (bytes.substr(0, 8) == "bplist00") return true;
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || bytes.substr(start, 5) != "<?xml") return false;
    // The window counts from the first byte, leading blanks included: the tag has to end within
    // 512 bytes, so it may start at offset 506 at the latest.
    return bytes.substr(0, 512).find("<plist") != std::string_view::npos;
}

}  // namespace Corvelane::Data
