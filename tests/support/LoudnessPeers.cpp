// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoudnessPeers.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace Corvelane::Testing {

// Runs command-line audio tools and turns their text output into values a test can compare. Each
// command goes through this function, which records a failure without stopping the test, so the
// parsers must cope with whatever output came.
std::string peerOutput(const std::string& line)
{
    std::string output;
    EXPECT_EQ(runCommand(line, &output), 0) << line << "\n" << output;
    return output;
}

std::string decodedHash(const std::string& path)
{
    return peerOutput("ffmpeg -v error -i " + shellQuote(path) + " -map 0:a -f md5 -");
}

std::map<std::string, LoudgainLine> loudgain(const std::vector<std::string>& files)
{
    // `files` must not be empty. The command changes into the first file's folder and passes bare
    // names, so the table is keyed by file name rather than path.
    std::string line = "cd " + shellQuote(std::filesystem::path(files.front()).parent_path().string()) +
                       " && loudgain -a -O -q";
    for (const auto& f : files) line += " " + shellQuote(std::filesystem::path(f).filename().string());
    std::istringstream text(peerOutput(line));
    std::map<std::string, LoudgainLine> table;
    std::string row;
    // Drops the heading row.
    std::getline(text, row);
    while (std::getline(text, row)) {
        std::vector<std::string> cells;
        std::istringstream split(row);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        // Cells up to index 8 are read below, so shorter rows are skipped.
        if (cells.size() < 9) continue;
        table[cells[0]] = {std::stod(cells[2]), std::stod(cells[8])};
    }
    return table;
}

std::map<std::string, std::string> metaflacTags(const std::string& path)
{
    std::istringstream text(peerOutput("metaflac --export-tags-to=- " + shellQuote(path)));
    std::map<std::string, std::string> tags;
    for (std::string row; std::getline(text, row);) {
        // Splits at the first "=", so a value may hold more of them; a repeated name keeps its
        // last value.
        const auto eq = row.find('=');
        if (eq != std::string::npos) tags[row.substr(0, eq)] = row.substr(eq + 1);
    }
    return tags;
}

}  // namespace Corvelane::Testing
