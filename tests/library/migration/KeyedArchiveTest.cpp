// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed-archive and property-list reader on archives and lists written by Python's own
// property-list writer in both forms, and on hostile input: loops, shared lists that unfold
// into millions of values, nesting, dangling references, unknown classes, damaged bytes.

#include "library/migration/KeyedArchive.h"

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_library_migration_KeyedArchiveTest {

using namespace Corvelane;
using Data::PlistValue;
using Kind = PlistValue::Kind;

namespace {

// One line of text for a decoded value, so two forms can be compared whole.
std::string textOf(const PlistValue& value)
{
    // Walks the value recursively and puts a comma after each item, the last one included, which
    // is why the expected texts end in ',]' and ',}'. Members are written in the order they are
    // held, so two forms compare equal only if their order agrees too.
    std::ostringstream out;
    switch (value.kind) {
    case Kind::null: return "null";
    case Kind::boolean: return value.boolean ? "true" : "false";
    case Kind::integer: return std::to_string(value.integer);
    case Kind::real: out << value.real; return out.str();
    // Tenths of a second as a whole number: 700000000.5 gives 7000000005. Printed as a plain real,
    // the stream's default of six digits would turn it into 7e+08 and hide any difference.
    case Kind::date: out << "date(" << std::llround(value.real * 10) << ")"; return out.str();
    case Kind::data: {
        out << "data(";
        // The cast makes the stream write the number of a byte; an unsigned char would be written
        // as a character.
        for (unsigned char c : value.bytes) out << static_cast<int>(c) << ' ';
        out << ")";
        return out.str();
    }
    // The quotes keep the string 'null' or '42' apart from a real null or integer.
    case Kind::string: return "'" + value.bytes + "'";
    case Kind::uid: return "uid(" + std::to_string(value.integer) + ")";
    case Kind::array: {
        std::string text = "[";
        for (const auto& item : value.items) text += textOf(item) + ",";
        return text + "]";
    }
    case Kind::dictionary: {
        std::string text = "{";
        for (const auto& [key, item] : value.members) text += key + ":" + textOf(item) + ",";
        return text + "}";
    }
    }
    return "?";
}

// The archives are written once for the whole suite and then only read, so the tests may run in
// any order. They share nothing but the directory.
class KeyedArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new Testing::TempDir();
        // Single quotes keep each path one shell argument even if it contains spaces. The tests
        // need Python 3 at exactly this path.
        const std::string command = "/usr/bin/python3 '" + Testing::sourceDir() + "/tests/support/write_keyed_archives.py' '" +
                                    s_dir->file("archives") + "'";
        ASSERT_EQ(Testing::runCommand(command), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string bytesOf(const std::string& name)
    {
        // Binary mode keeps every byte as it is. A file that cannot be opened yields an empty
        // string and no error, so the failure appears in the test that decodes it.
        std::ifstream in(s_dir->file("archives/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static Testing::TempDir* s_dir;
};

Testing::TempDir* KeyedArchiveTest::s_dir = nullptr;

TEST_F(KeyedArchiveTest, BothFormsDecodeToTheSameValues)
{
    // The same string stands under name and inside columns, so a reference used twice must resolve
    // both times. An object of a known class becomes a dictionary that starts with its $classname.
    const std::string expected =
        "{name:'Rock \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5',count:-42,added:date(7000000005),cover:data(0 1 254 ),"
        "columns:[2.5,null,'Rock \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5',],folder:'file:///Music/Older%20Library/',"
        "order:{$classname:'NSSortDescriptor',NSKey:'album',NSAscending:true,NSSelector:'compare:',},}";
    for (const char* file : {"settings.bplist", "settings.xml"}) {
        SCOPED_TRACE(file);
        std::string error;
        const auto decoded = Data::decodeKeyedArchive(bytesOf(file), error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(textOf(*decoded), expected);
        EXPECT_TRUE(Data::looksLikePropertyList(bytesOf(file)));
    }
    // JSON and plain text must not be taken for a list, or such a value would be sent to the wrong
    // reader.
    EXPECT_FALSE(Data::looksLikePropertyList("{\"name\":\"Rock\"}"));
    EXPECT_FALSE(Data::looksLikePropertyList("Rock"));
}

TEST_F(KeyedArchiveTest, PlainValuesOfBothForms)
{
    // 2024-01-02 03:04:05 UTC is 725857445 s after 2001.
    const std::string expected = "{big:9223372036854775807,small:-9223372036854775808,byte:200,when:date(7258574450),"
                                 "text:'\xc3\x85ngstr\xc3\xb6m \xe6\x97\xa5\xe6\x9c\xac',empty:'',flag:false,"
                                 "ratio:-0.125,}";
    for (const char* file : {"values.bplist", "values.xml"}) {
        SCOPED_TRACE(file);
        std::string error;
        const auto list = Data::readPropertyList(bytesOf(file), error);
        ASSERT_TRUE(list) << error;
        EXPECT_EQ(textOf(*list), expected);
    }
}

TEST_F(KeyedArchiveTest, HostileOrForeignInputIsRefusedWithAReason)
{
    struct Case {
        const char* file;
        std::string reason;
    };
    // The exact reason is compared, not just the refusal, so that a file turned away at an earlier
    // check for some other cause does not pass. Cycles, foreign classes and dangling references
    // must give the same words in both forms.
    const std::vector<Case> cases = {
        {"cycle.bplist", "an archived object holds itself"},
        {"cycle.xml", "an archived object holds itself"},
        {"window.bplist", "an archived object of a class not read here: NSWindow"},
        {"window.xml", "an archived object of a class not read here: NSWindow"},
        {"dangling.bplist", "a reference outside the archived objects"},
        {"dangling.xml", "a reference outside the archived objects"},
        {"plain.bplist", "not a keyed archive"},
        {"plain.xml", "not a keyed archive"},
        {"laughs.bplist", "more values than a stored setting holds"},
        {"deep.bplist", "nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(Data::decodeKeyedArchive(bytesOf(c.file), error));
        EXPECT_EQ(error, c.reason);
    }
}

// A binary list of one array object whose count is `countBytes` after the marker `marker`.
std::string oneArray(const std::string& body, std::uint64_t objects = 1, std::uint8_t refSize = 1)
{
    // Builds header, object, offset table and trailer by hand. With a body of 2 bytes the object
    // starts at 8, the one-byte table lies at 10, and the whole list has 8 + 2 + 1 + 32 = 43
    // bytes.
    std::string bytes = "bplist00" + body;
    const std::size_t table = bytes.size();
    bytes += '\x08';  // the one object's offset
    std::string trailer(32, '\0');
    // Byte 6 of the trailer is the width of a table entry and byte 7 the width of an object
    // reference. Bytes 16 to 23, the index of the top object, stay zero and so name the only
    // object.
    trailer[6] = 1;
    trailer[7] = static_cast<char>(refSize);
    // Both numbers are stored with the highest byte first: i = 0 shifts by 56 and i = 7 by 0.
    for (int i = 0; i < 8; ++i) trailer[8 + i] = static_cast<char>(objects >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i) trailer[24 + i] = static_cast<char>(std::uint64_t(table) >> (56 - 8 * i));
    return bytes + trailer;
}

TEST_F(KeyedArchiveTest, DamagedBinaryListsAreRefusedNotRead)
{
    struct Case {
        const char* behaviour;
        std::string bytes;
        std::string reason;
    };
    const std::string good = bytesOf("settings.bplist");
    std::string badTable = good;
    // The last byte of the file is the lowest byte of the table's position, so this one change
    // moves the table and leaves the objects intact.
    badTable[badTable.size() - 1] = '\x7f';  // the offset table past the end
    // Bodies that contain a zero byte are given with their length, as a plain literal would end
    // there. The literal before "abc" is split because those letters would otherwise be read as
    // part of the hex escape. An empty reason means that any message will do.
    const std::vector<Case> cases = {
        {"an array claiming 2^60 items", oneArray(std::string("\xaf\x13\x10\x00\x00\x00\x00\x00\x00\x00", 10)),
         "a value runs past the objects"},
        {"a string claiming more bytes than there are", oneArray("\x5f\x10\x7f" "abc"), "a value runs past the objects"},
        {"an object count larger than the file", oneArray("\x08", 1000), "bad object count or offset table position"},
        {"reference size 9", oneArray("\x08", 1, 9), "bad integer sizes in the trailer"},
        {"an array holding itself", oneArray(std::string("\xa1\x00", 2)), "a container holds itself"},
        {"an array holding an object past the list", oneArray(std::string("\xa1\x05", 2)),
         "an object reference outside the list"},
        {"a lone surrogate", oneArray(std::string("\x61\xd8\x00", 3)), "a lone surrogate in a string"},
        {"cut in half", good.substr(0, good.size() / 2), ""},
        {"the offset table past the end", badTable, ""},
        {"too short", "bplist00", "too short for a binary property list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::string error;
        EXPECT_FALSE(Data::readPropertyList(c.bytes, error));
        // A refusal must carry a message even where its wording is left open.
        EXPECT_FALSE(error.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(error, c.reason);
        }
    }
}

TEST_F(KeyedArchiveTest, XmlListsWithEntitiesOrStrayElementsAreRefused)
{
    const std::string entity =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"Rock\">]><plist version=\"1.0\"><string>&e;</string>"
        "</plist>";
    const std::string stray = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><window/></dict></plist>";
    const std::string unpaired = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></dict></plist>";
    const std::string badDate =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><date>2024-13-02T03:04:05Z</date></plist>";
    // In turn: an entity declared in the document itself, an element that lists do not know, a key
    // without a value, and a date in month 13.
    for (const std::string& text : {entity, stray, unpaired, badDate}) {
        std::string error;
        EXPECT_FALSE(Data::readPropertyList(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // Spaces inside a string are its value, not layout.
    std::string error;
    const auto spaced =
        Data::readPropertyList("<?xml version=\"1.0\"?><plist version=\"1.0\"><string> Rock </string></plist>", error);
    ASSERT_TRUE(spaced) << error;
    EXPECT_EQ(spaced->bytes, " Rock ");
}

}  // namespace

}  // namespace TestFile_library_migration_KeyedArchiveTest
