// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpServiceLookup.h"
#include "renderers/upnp/UpnpServices.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"

#include <gtest/gtest.h>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpServiceLookupTest {
namespace {

// Checks how a UPnP device description is searched for a service, how that service's addresses
// become absolute, and which URLs count as belonging to a given host. The first two tests run
// upnpFindService on the fake stack; the third runs the same lookup on the stack from
// makeLibUpnpStack, so its expected addresses are those of the library's resolver. The last test
// needs neither stack nor document, as upnpSameHost compares two strings. This helper gives the
// fake-stack tests a service whose event address is its control address plus "/evt", so a mix-up
// of the two would show.
std::string lookupService(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType><serviceId>id</serviceId><controlURL>" + control +
           "</controlURL><eventSubURL>" + control + "/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL></service>";
}

TEST(UpnpServiceLookup, FindsServicesOfRootAndEmbeddedDevices)
{
    ::Corvelane::Testing::FakeUpnpStack stack;
    // The root device holds only the ConnectionManager and the embedded one only the AVTransport,
    // so an AVTransport found here can only have come from descending into the deviceList.
    const std::string embedded =
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><UDN>uuid:root</UDN><serviceList>" +
        lookupService(kConnectionManagerType, "/cm") + "</serviceList><deviceList><device><UDN>uuid:inner</UDN><serviceList>" +
        lookupService(kAvTransportType, "/avt") + "</serviceList></device></deviceList></device></root>";
    const auto doc = Platform::IxmlDocument::parse(embedded);
    ASSERT_TRUE(doc.valid());
    // An empty UDN leaves the device open, so the lookup may take the service from the embedded
    // device. The path "/avt" replaces "/desc.xml" on the description's host and port.
    const auto avt = upnpFindService(stack, "", doc, "http://127.0.0.2:8080/desc.xml", kAvTransportType);
    ASSERT_TRUE(avt);
    EXPECT_EQ(avt->controlUrl, "http://127.0.0.2:8080/avt");
    EXPECT_EQ(avt->eventSubUrl, "http://127.0.0.2:8080/avt/evt");
    EXPECT_TRUE(upnpFindService(stack, "uuid:inner", doc, "http://127.0.0.2:8080/desc.xml", kAvTransportType));
    // A UDN confines the lookup to the device carrying it: the root matches but has no AVTransport
    // of its own, and the embedded device's is not taken in its place.
    EXPECT_FALSE(upnpFindService(stack, "uuid:root", doc, "http://127.0.0.2:8080/desc.xml", kAvTransportType));
    // The service type is compared with its version, so asking for version 2 does not yield the
    // service listed here.
    EXPECT_FALSE(upnpFindService(stack, "", doc, "http://127.0.0.2:8080/desc.xml", "urn:schemas-upnp-org:service:AVTransport:2"));
}

TEST(UpnpServiceLookup, UrlBaseAndMissingServices)
{
    ::Corvelane::Testing::FakeUpnpStack stack;
    const auto withBase = Platform::IxmlDocument::parse("<root><URLBase>http://127.0.0.2:9000</URLBase><device><serviceList>" +
                                                        lookupService(kAvTransportType, "/ctl") + "</serviceList></device></root>");
    // URLBase takes precedence over the description's own address: "/ctl" lands on port 9000, not
    // on port 1.
    EXPECT_EQ(upnpFindService(stack, "", withBase, "http://127.0.0.2:1/d.xml", kAvTransportType)->controlUrl, "http://127.0.0.2:9000/ctl");
    const auto none = Platform::IxmlDocument::parse("<root><device><friendlyName>x</friendlyName></device></root>");
    EXPECT_FALSE(upnpFindService(stack, "", none, "http://127.0.0.2:1/d.xml", kAvTransportType));
    // A default-constructed document holds no tree to search, and the lookup must report that as
    // no service found.
    EXPECT_FALSE(upnpFindService(stack, "", Platform::IxmlDocument(), "http://127.0.0.2:1/d.xml", kAvTransportType));
}

// The device check and the addresses the library's own resolution gives: a root device alone
// is not compared with the UDN asked for; an empty or missing address is the base.
TEST(UpnpServiceLookup, TheUdnAndTheEmptyAddressesAsTheLibraryResolvesThem)
{
    const auto stack = Platform::makeLibUpnpStack();
    const std::string avt = "<serviceType>" + std::string(kAvTransportType) + "</serviceType>";
    // One description and the lookup expected from it. When found is false, control and events are
    // not compared and stay empty.
    struct Case {
        const char* name;
        std::string udn;
        std::string document;
        bool found;
        std::string control;
        std::string events;
    };
    // The first two rows differ only in the embedded device, which turns the same UDN mismatch
    // from accepted to refused. In the last row the relative "e" replaces the final segment of
    // "/desc.xml", giving "/e" on port 8080, while the absolute control address keeps its port
    // 7000.
    const std::vector<Case> cases = {
        {"a lone root device writing another UDN", "uuid:ssdp",
         "<root><device><UDN>uuid:written</UDN><serviceList><service>" + avt +
             "<controlURL>/c</controlURL><eventSubURL>/e</eventSubURL></service></serviceList></device></root>",
         true, "http://127.0.0.2:8080/c", "http://127.0.0.2:8080/e"},
        {"a root device with embedded ones, none carrying the UDN", "uuid:ssdp",
         "<root><device><UDN>uuid:written</UDN><serviceList><service>" + avt +
             "<controlURL>/c</controlURL><eventSubURL>/e</eventSubURL></service></serviceList><deviceList><device>"
             "<UDN>uuid:inner</UDN></device></deviceList></device></root>",
         false, "", ""},
        {"empty addresses are the URLBase", "",
         "<root><URLBase>http://127.0.0.2:9000/base/</URLBase><device><serviceList><service>" + avt +
             "<controlURL></controlURL><eventSubURL/></service></serviceList></device></root>",
         true, "http://127.0.0.2:9000/base/", "http://127.0.0.2:9000/base/"},
        {"missing addresses are the description's own", "",
         "<root><device><serviceList><service>" + avt + "</service></serviceList></device></root>", true,
         "http://127.0.0.2:8080/desc.xml", "http://127.0.0.2:8080/desc.xml"},
        {"an absolute address stays", "",
         "<root><device><serviceList><service>" + avt +
             "<controlURL>http://127.0.0.2:7000/x</controlURL><eventSubURL>e</eventSubURL></service></serviceList>"
             "</device></root>",
         true, "http://127.0.0.2:7000/x", "http://127.0.0.2:8080/e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = Platform::IxmlDocument::parse(c.document);
        ASSERT_TRUE(doc.valid());
        const auto found = upnpFindService(*stack, c.udn, doc, "http://127.0.0.2:8080/desc.xml", kAvTransportType);
        // Fatal on a mismatch, since the address checks below dereference the result; the cases
        // after it are then not run.
        ASSERT_EQ(found.has_value(), c.found);
        if (!found) continue;
        EXPECT_EQ(found->controlUrl, c.control);
        EXPECT_EQ(found->eventSubUrl, c.events);
    }
}

TEST(UpnpServiceLookup, AddressesMustPointBackAtTheSender)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"http://127.0.0.2:49494/description.xml", "127.0.0.2", true},
        {"HTTP://127.0.0.2/x", "127.0.0.2", true},
        {"http://127.0.0.1:22/x", "127.0.0.2", false},
        {"https://127.0.0.2/x", "127.0.0.2", false},
        {"file:///etc/passwd", "127.0.0.2", false},
        {"http://127.0.0.2@10.0.0.1/x", "127.0.0.2", false},
        {"http://[fe80::1%25eth0]:80/x", "fe80::1", true},
        {"http://127.0.0.2.evil/x", "127.0.0.2", false},
        {"http://127.0.0.2/x", "", false},
    };
    for (const auto& [url, host, same] : cases)
        EXPECT_EQ(upnpSameHost(url, host), same) << url;
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpServiceLookupTest
}  // namespace Corvelane::Renderers
