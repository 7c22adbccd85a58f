// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/registry/WebLoginSheetSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_streaming_registry_WebLoginSheetSlotTest {

namespace {

using Corvelane::Streaming::WebLoginSheetSlot;

// A sheet that records who was asked and answers at once with its own name.
WebLoginSheetSlot::Sheet namedSheet(const std::string& name, std::vector<std::string>& asked)
{
    // The returned sheet copies `name` but keeps a reference to `asked`, so the caller's vector
    // must outlive the slot and each copy of the sheet.
    return [name, &asked](const std::string& title, const std::string&, const std::string&, const std::string&,
                          std::function<void(bool, const std::string&)> done) {
        asked.push_back(name + ":" + title);
        done(true, name);
    };
}

std::string signIn(const WebLoginSheetSlot::Sheet& sheet, const std::string& title)
{
    // The callback writes to this local by reference, so `signIn` suits only sheets that answer
    // before they return. A sheet that never calls back leaves "not answered", which fails the
    // comparisons below.
    std::string answer = "not answered";
    sheet(title, "https://login.example/", "corvelane://auth/qobuz", "",
          [&answer](bool ok, const std::string& text) { answer = (ok ? "ok " : "failed ") + text; });
    return answer;
}

TEST(WebLoginSheetSlotTest, AForwarderMadeBeforeAnInstallReachesTheSheetInstalledWhenTheSignInStarts)
{
    std::vector<std::string> asked;
    auto slot = std::make_shared<WebLoginSheetSlot>(namedSheet("terminal", asked));
    // The clients take their forwarder when they are made, before the window exists.
    const auto forwarder = WebLoginSheetSlot::forwarder(slot);
    EXPECT_EQ(signIn(forwarder, "first"), "ok terminal");
    slot->install(namedSheet("window", asked));
    EXPECT_EQ(signIn(forwarder, "second"), "ok window");
    // An empty sheet clears the installed one, and the sheet given to the constructor takes over
    // again.
    slot->install({});
    EXPECT_EQ(signIn(forwarder, "third"), "ok terminal");
    EXPECT_EQ(asked, (std::vector<std::string>{"terminal:first", "window:second", "terminal:third"}));
}

TEST(WebLoginSheetSlotTest, ASheetAnsweringAtOnceMayStartTheNextSignInThroughTheSameForwarder)
{
    // The answer runs outside the slot's lock: a second sign-in from inside it must not hang.
    std::vector<std::string> asked;
    auto slot = std::make_shared<WebLoginSheetSlot>(namedSheet("terminal", asked));
    const auto forwarder = WebLoginSheetSlot::forwarder(slot);
    std::string inner;
    slot->install([&](const std::string& title, const std::string&, const std::string&, const std::string&,
                      std::function<void(bool, const std::string&)> done) {
        // The window sheet must be in place before `done` runs: the inner sign-in starts inside
        // `done`, and would otherwise reach this same sheet again and recurse.
        slot->install(namedSheet("window", asked));
        done(true, title);
    });
    // By the time this call returns, the outer answer has run the whole inner sign-in, so `inner`
    // can be checked directly.
    forwarder("outer", "https://login.example/", "corvelane://auth/tidal", "",
              [&](bool, const std::string&) { inner = signIn(forwarder, "inner"); });
    EXPECT_EQ(inner, "ok window");
}

TEST(WebLoginSheetSlotTest, OnceTheSlotIsGoneTheForwarderFailsInsteadOfCallingAnything)
{
    std::vector<std::string> asked;
    auto slot = std::make_shared<WebLoginSheetSlot>(namedSheet("terminal", asked));
    const auto forwarder = WebLoginSheetSlot::forwarder(slot);
    // This drops the test's only owning pointer. The expected failure holds only if the forwarder
    // does not keep the slot alive itself.
    slot.reset();
    EXPECT_EQ(signIn(forwarder, "late"), "failed Sign-in unavailable");
    EXPECT_TRUE(asked.empty());
}

}  // namespace

}  // namespace TestFile_streaming_registry_WebLoginSheetSlotTest
