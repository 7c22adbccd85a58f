// SPDX-License-Identifier: GPL-3.0-or-later
// The sound devices listed on a worker at the start: the device layer's first listing, which
// takes that list over, shows the same devices as a listing of the system's own, and so do
// the listings after it, which ask the system themselves.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AlsaStartListing.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace TestFile_audio_output_AlsaStartListingTest {

using namespace Corvelane;

std::string filePcm(const Testing::TempDir& dir, const std::string& name, const std::string& description)
{
    return "pcm." + std::string(name == "default" ? "!" : "") + name + " { type file slave.pcm \"null\" file \"" +
           dir.file(name + ".raw") + "\" format \"raw\"" +
           (description.empty() ? "" : " hint { show on description \"" + description + "\" }") + " }\n";
}

// What the user is shown of each device, in the layer's order.
std::vector<std::string> shown(const std::vector<Audio::AudioDeviceDescription>& devices)
{
    std::vector<std::string> lines;
    for (const auto& d : devices) {
        std::string line = d.uid + " | " + d.name + " |";
        for (auto rate : d.sampleRates) line += " " + std::to_string(rate);
        lines.push_back(line);
    }
    return lines;
}

TEST(AlsaStartListing, EveryListingShowsWhatTheSystemLists)
{
    Testing::TempDir dir;
    const std::string config = dir.file("asound.conf");
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\n"
            << filePcm(dir, "default", "") << filePcm(dir, "recorder", "Recorder file");
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", config);

    Audio::AlsaStartListing::begin();
    Audio::AlsaAudioHardware started({}, false);
    const auto first = shown(started.enumerate());
    Audio::AlsaAudioHardware own({}, false);
    const auto asked = shown(own.enumerate());
    EXPECT_EQ(first, asked);
    EXPECT_NE(std::find_if(first.begin(), first.end(),
                           [](const std::string& l) { return l.rfind("alsa:recorder | Recorder file (recorder) |", 0) == 0; }),
              first.end())
        << "the configuration's own PCM is listed";

    // The next listing asks the system itself, and finds the same devices.
    EXPECT_EQ(shown(started.enumerate()), asked);
}

}  // namespace TestFile_audio_output_AlsaStartListingTest
