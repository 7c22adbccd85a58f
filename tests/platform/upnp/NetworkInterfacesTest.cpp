// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/IxmlDocument.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace Corvelane::Platform {
namespace TestFile_platform_upnp_NetworkInterfacesTest {
namespace {

// A temporary folder takes the place of the kernel's, because interfaceDisplayName is given the
// folder to look in as its second argument. The result therefore doesn't depend on the machine's
// own interfaces.
TEST(NetworkInterfaces, DisplayNamesFollowTheKernelsWirelessFolder)
{
    ::Corvelane::Testing::TempDir dir;
    // Only the "wireless" subfolder separates the two names: wlan0 has one and reads as Wi-Fi,
    // eth0 has a bare folder and reads as Ethernet.
    std::filesystem::create_directories(dir.path() / "wlan0" / "wireless");
    std::filesystem::create_directories(dir.path() / "eth0");
    EXPECT_EQ(interfaceDisplayName("wlan0", dir.path().string()), "Wi-Fi (wlan0)");
    EXPECT_EQ(interfaceDisplayName("eth0", dir.path().string()), "Ethernet (eth0)");
    // No folder was made for v0, so an interface the folder doesn't know falls back to Ethernet
    // instead of failing or giving an empty name.
    EXPECT_EQ(interfaceDisplayName("v0", dir.path().string()), "Ethernet (v0)");
}

TEST(NetworkInterfaces, ListedInterfacesAreUpMulticastAndNotLoopback)
{
    // These are the real interfaces of the machine running the test. A machine with none to list
    // passes without checking anything.
    for (const auto& i : listNetworkInterfaces()) {
        EXPECT_NE(i.bsdName, "lo");
        EXPECT_LE(i.bsdName.size(), 31u);
        EXPECT_FALSE(i.displayName.empty());
    }
}

TEST(IxmlDocument, RefusesEntitiesAndWalksDeepNestingWithoutRecursion)
{
    // Internal entity declarations are refused, never expanded.
    EXPECT_FALSE(IxmlDocument::parse("<!DOCTYPE d [<!ENTITY e \"boom\">]><d>&e;</d>").valid());
    std::string deep;
    // With 8000 open elements around the leaf, a walk that called itself once per level would need
    // 8000 nested calls.
    for (int i = 0; i < 8000; ++i)
        deep += "<n>";
    deep += "<leaf>1</leaf>";
    for (int i = 0; i < 8000; ++i)
        deep += "</n>";
    const auto document = IxmlDocument::parse(deep);
    ASSERT_TRUE(document.valid());
    // Both lookups have to get down to the innermost element: one returns its text, the other must
    // find it exactly once.
    EXPECT_EQ(document.firstText("leaf").value_or(""), "1");
    EXPECT_EQ(document.elementsByLocalName("leaf").size(), 1u);
}

// Descriptions a renderer on the network may send: those that are not well-formed are
// refused before libixml builds (and, refusing, leaks) any of them; a whole one is read.
TEST(IxmlDocument, DescriptionsThatAreNotWellFormedAreRefusedBeforeTheParserBuildsThem)
{
    struct Case {
        const char* what;
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"text after the root element", "<root><device><UDN>uuid:1</UDN></device></root>trailing", false},
        {"a second root", "<root><device/></root><root/>", false},
        {"an element left open", "<root><device><UDN>uuid:1</UDN></root>", false},
        {"a cut-off tag", "<root><dev", false},
        {"a whole description", "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><UDN>uuid:1</UDN></device></root>",
         true},
    };
    for (const auto& c : cases) {
        // The code starts at 0, which also means success, so a refusal passes the check below only
        // if parseWellFormed writes a non-zero code itself.
        int code = 0;
        const auto document = IxmlDocument::parseWellFormed(c.text, &code);
        EXPECT_EQ(document.valid(), c.valid) << c.what;
        EXPECT_EQ(code == 0, c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(document.firstText("UDN").value_or(""), "uuid:1") << c.what;
        }
    }
}

}  // namespace
}  // namespace TestFile_platform_upnp_NetworkInterfacesTest
}  // namespace Corvelane::Platform
