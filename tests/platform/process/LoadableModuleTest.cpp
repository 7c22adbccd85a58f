// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vips/VipsModule.h"

#include "platform/process/LoadableModule.h"
#include "platform/vips/VipsPicture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_platform_process_LoadableModuleTest {

using Corvelane::Platform::loadModuleSymbol;
using Corvelane::Platform::loadVipsModule;
using Corvelane::Platform::VipsPicture;
using Corvelane::Platform::vipsModuleCandidates;
using Corvelane::Testing::TempDir;

namespace {

// The module the build made: the last candidate, the build tree's.
std::string builtModule()
{
    // An empty list has no last element to take; the empty path returned instead names no existing
    // file, so a test that checks for the module first stops there.
    const auto candidates = vipsModuleCandidates();
    return candidates.empty() ? std::string() : candidates.back();
}

}  // namespace

TEST(LoadableModule, ModuleThatCannotBeLoadedIsNamedWithWhy)
{
    TempDir dir;
    const std::string notLibrary = dir.file("libcorvelane-pictures.so");
    // Longer than an ELF header, so that the loader reads one and refuses it.
    std::ofstream(notLibrary) << std::string(256, 'x');
    // Even the folder is absent here.
    const std::string missing = dir.file("missing/libcorvelane-pictures.so");

    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::vector<std::string> problemNames;  // texts the problem must hold
    };
    // The texts are looked for within the problem, so the wording around them may change; the
    // paths tell which candidate failed and the rest tells why.
    const std::vector<Case> cases{
        {"nowhere to look", {}, {"nowhere to look"}},
        {"no file there", {missing}, {missing, "no such file"}},
        {"a file that is no shared object", {notLibrary}, {notLibrary, "invalid ELF header"}},
        {"every candidate's failure, in order", {missing, notLibrary}, {missing, notLibrary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no text of an earlier failure can satisfy a later one.
        std::string problem;
        EXPECT_EQ(loadVipsModule(c.candidates, problem), nullptr);
        for (const auto& text : c.problemNames)
            EXPECT_NE(problem.find(text), std::string::npos) << problem;
    }
}

TEST(LoadableModule, FirstCandidateThatLoadsGivesTheOperations)
{
    // Checked first, so that a module that was not built shows as its missing path and not as a
    // loader failure.
    ASSERT_TRUE(std::filesystem::exists(builtModule())) << builtModule();
    TempDir dir;
    // Filled beforehand: the empty text expected after the load shows that success clears both
    // this and the failure of the missing first candidate.
    std::string problem = "left from before";
    const auto* operations = loadVipsModule({dir.file("missing.so"), builtModule()}, problem);
    ASSERT_NE(operations, nullptr) << problem;
    EXPECT_EQ(problem, "");
    // The same module as the pictures use: one canvas, its size read back.
    const auto picture = VipsPicture::canvas(7, 5);
    EXPECT_EQ(picture.width(), 7);
    EXPECT_EQ(picture.height(), 5);
    // Compared by address: the load by explicit path and the pictures' own access must give one
    // and the same table, not two with equal contents.
    EXPECT_EQ(operations, &Corvelane::Platform::vipsOperations());
}

TEST(LoadableModule, ModuleWithoutTheEntryPointIsNamed)
{
    std::string problem;
    // This module does load, as the test above shows, so the null comes from looking up the
    // symbol. The whole text is compared: the path, then the entry that was not found.
    EXPECT_EQ(loadModuleSymbol({builtModule()}, "corvelaneNoSuchEntry", problem), nullptr);
    EXPECT_EQ(problem, builtModule() + ": no corvelaneNoSuchEntry");
}

}  // namespace TestFile_platform_process_LoadableModuleTest
