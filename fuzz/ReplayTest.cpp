// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the committed corpus through every fuzz entry point: the seeds and each input
// that once crashed, hung or exhausted memory must now end normally (the sanitizer build
// checks that they end cleanly).

#include "platform/process/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

const fs::path& corpusRoot()
{
    static const fs::path root = fs::path(Corvelane::Platform::BuildPaths::sourceDir()) / "fuzz" / "corpus";
    return root;
}

std::vector<std::string> corpusTargets()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(corpusRoot()))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryInputEndsNormally)
{
    const auto& entries = Corvelane::Fuzz::registeredEntries();
    const auto entry = entries.find(GetParam());
    ASSERT_NE(entry, entries.end()) << "no entry point for corpus folder " << GetParam();
    std::vector<fs::path> inputs;
    for (const auto& file : fs::directory_iterator(corpusRoot() / GetParam()))
        if (file.is_regular_file())
            inputs.push_back(file.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "empty corpus for " << GetParam();
    for (const auto& input : inputs) {
        // Shown before the run, so a crash names its input.
        std::printf("replaying %s\n", input.filename().c_str());
        std::fflush(stdout);
        const auto bytes = readBytes(input);
        EXPECT_EQ(entry->second(bytes.data(), bytes.size()), 0) << input;
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, ::testing::ValuesIn(corpusTargets()),
                         [](const auto& info) { return info.param; });

TEST(CorpusFolders, EveryEntryPointHasOne)
{
    const auto folders = corpusTargets();
    for (const auto& [name, entry] : Corvelane::Fuzz::registeredEntries())
        EXPECT_TRUE(std::binary_search(folders.begin(), folders.end(), name)) << name << " has no corpus folder";
}

}  // namespace
