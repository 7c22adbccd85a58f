// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, Qobuz pointed at a TLS stub on 127.0.0.1 and signed in by
// a companion app, read through the accessibility tree: the page of the account's purchases
// shows its album's grid above its tracks' table, each section of a fixed height, and the
// table shows its rows from its top, without the column header, folded and after its See All.

#include "tests/app/StreamingServiceStub.h"
#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_PurchasesPageProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The number the session printed after `name`; -1 when it printed none.
int number(const std::string& output, const std::string& name)
{
    const auto at = output.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    try {
        return std::stoi(output.substr(at + name.size() + 2));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

TEST(PurchasesPageProgram, ATrackSectionAmongOthersShowsItsRowsWithoutTheColumnHeader)
{
    TempHome home;
    const LoopbackTls tls = makeLoopbackCertificate(home.dir().file(""));
    StreamingServiceStub stub(tls, {}, std::string());
    stub.addQobuzTrack("5820", "Bought One", 2);
    stub.addQobuzTrack("5821", "Bought Two", 2);
    stub.addQobuzPurchasedTrack("5820");
    stub.addQobuzPurchasedTrack("5821");
    stub.addQobuzPurchasedAlbum("alb1", "Bought Album");
    writeStreamingSettings(home, stub.base(), tls);
    // After the settings file: the session's own settings go into it beside them.
    WindowSession session(home);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    EXPECT_EQ(session.run("purchases_page_session.py", {library, session.shots.string()}), 0)
        << session.output << session.programLog();
    const std::string& output = session.output;
    ASSERT_TRUE(session.printed("page streamingPurchased\n")) << output << session.programLog();
    ASSERT_TRUE(session.printed("table 2 rows\n")) << output << session.programLog();
    // Folded, the rows begin at the table's top (inside its frame): no header above them.
    const int folded = number(output, "folded first row below the table's top");
    EXPECT_GE(folded, 0) << output;
    EXPECT_LT(folded, 10) << output;
    EXPECT_TRUE(session.printed("folded column headers shown 0\n")) << output;
    // See All frees the table's scrolling and changes nothing of that.
    ASSERT_TRUE(session.printed("expanded 1\n")) << output << session.programLog();
    const int expanded = number(output, "expanded first row below the table's top");
    EXPECT_GE(expanded, 0) << output;
    EXPECT_LT(expanded, 10) << output;
    EXPECT_TRUE(session.printed("expanded column headers shown 0\n")) << output;
}

}  // namespace TestFile_app_PurchasesPageProgramTest
