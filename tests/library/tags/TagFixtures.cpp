// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/library/tags/TagFixtures.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PythonWorker.h"
#include "tests/support/TempDir.h"

namespace Corvelane::Testing {

namespace {

// Makes small audio and picture fixtures for tag tests and hashes what they hold, so that a test
// can tell whether a save changed the sound. Fixtures come from a one-second tone or random DSD
// bits, passed through command-line encoders; a failed step returns an empty path. The audio
// hashes go through a shared store of kept answers, singly or in one batch, while DSD data is
// hashed straight from its container. AudioAtPoints copies a file at each point and hashes the
// copies later, together.
bool ok(const std::string& command)
{
    // The parentheses make a subshell, so the silencing covers the whole command, even one that
    // redirects its own output.
    return runCommand("(" + command + ") >/dev/null 2>&1") == 0;
}

}  // namespace

std::string makeAudioFile(const std::string& folder, const std::string& kind, const std::string& name)
{
    // The ".src" part keeps this tone apart from the "wav" kind's own output, name.wav.
    const std::string wav = folder + "/" + name + ".src.wav";
    if (!std::filesystem::exists(wav) && !makeSoxTone(wav, 44100, 2, 1.0, "-b 16"))
        return {};
    // Encoded from the kept tone, so that the same kind is encoded once for every test process.
    const std::string tone = cachedFixtureFile(soxToneRecipe(44100, 2, 1.0, "-b 16"), ".wav");
    if (tone.empty())
        return {};
    const std::string q = shellQuote(tone);
    // Kinds that share an extension, such as aac and alac, share an output path: give them
    // different names within one folder.
    const std::map<std::string, std::pair<std::string, std::string>> recipes = {
        {"flac", {".flac", "flac -s -f " + q + " -o {out}"}},
        {"ogg-flac", {".oga", "flac -s -f --ogg " + q + " -o {out}"}},
        {"mp3", {".mp3", "ffmpeg -v error -y -i " + q + " -c:a libmp3lame -id3v2_version 0 -write_xing 0 {out}"}},
        {"aac", {".m4a", "ffmpeg -v error -y -i " + q + " -c:a aac -b:a 96k {out}"}},
        {"alac", {".m4a", "ffmpeg -v error -y -i " + q + " -c:a alac {out}"}},
        {"wav", {".wav", "cp " + q + " {out}"}},
        {"aiff", {".aiff", "sox " + q + " {out}"}},
        {"aifc", {".aifc", "sox " + q + " -t aifc {out}"}},
        {"wv", {".wv", "wavpack -q -y " + q + " -o {out}"}},
        {"wma", {".wma", "ffmpeg -v error -y -i " + q + " -c:a wmav2 {out}"}},
    };
    const std::string base = folder + "/" + name;
    if (kind == "wv-dsd" || kind == "dsf" || kind == "dff") {
        // One second of stereo DSD64: random bits are valid DSD for tag tests.
        const std::string raw = base + ".raw";
        // The ".dsd" part keeps this intermediate file from taking the path of a "wv" fixture with
        // the same name.
        const std::string wv = base + (kind == "wv-dsd" ? ".wv" : ".dsd.wv");
        // 2822400 one-bit samples a second in 2 channels, over 8 bits a byte, give 705600 bytes.
        // Being random, the sound differs on each call.
        if (!ok("head -c 705600 /dev/urandom > " + shellQuote(raw)) ||
            !ok("wavpack -q -y --raw-pcm=2822400,1,2 " + shellQuote(raw) + " -o " + shellQuote(wv)))
            return {};
        if (kind == "wv-dsd")
            return wv;
        const std::string out = base + "." + kind;
        return ok("wvunpack -q -y --" + kind + " " + shellQuote(wv) + " -o " + shellQuote(out)) ? out : std::string();
    }
    const auto it = recipes.find(kind);
    if (it == recipes.end())
        return {};
    const std::string out = base + it->second.first;
    return makeFixtureFile(out, "(" + it->second.second + ") >/dev/null 2>&1") == 0 ? out : std::string();
}

std::string runPython(const std::string& script, const std::string& path, bool* success)
{
    // Starts as a failure, so success is reported only once a zero status has been stored.
    int status = -1;
    std::string output = runPythonScript(script, path, &status);
    if (success)
        *success = status == 0;
    return output;
}

namespace {

// The same bytes decode to the same audio: a file whose bytes were hashed before, a copy of a
// kept fixture or a save that left it as it was, takes that answer without another ffmpeg.
const char* audioHashQuestion = "ffmpeg -v quiet -i {file} -map 0:a -f md5 -";

}  // namespace

std::string audioHash(const std::string& path)
{
    // The key is the same one audioHashes uses, so an answer kept by either serves both; the two
    // commands must go on hashing alike.
    return keptAnswer(path, audioHashQuestion, [&] {
        std::string output;
        // Only the audio stream: a cover is an extra stream ffmpeg may complain about.
        runCommand("ffmpeg -v quiet -i " + shellQuote(path) + " -map 0:a -f md5 - 2>/dev/null", &output);
        return output;
    });
}

std::vector<std::string> audioHashes(const std::vector<std::string>& paths)
{
    // One output per input, each of its audio alone: the same bytes hashed as audioHash hashes.
    const TempDir dir;
    std::string command = "ffmpeg -v quiet";
    for (const std::string& path : paths)
        command += " -i " + shellQuote(path);
    // Input i is mapped to i.md5: the third path is read as 2:a and written to 2.md5.
    for (std::size_t i = 0; i < paths.size(); ++i)
        command += " -map " + std::to_string(i) + ":a -f md5 " + shellQuote(dir.file(std::to_string(i) + ".md5"));
    bool ran = false;
    std::vector<std::string> hashes;
    for (std::size_t i = 0; i < paths.size(); ++i)
        hashes.push_back(keptAnswer(paths[i], audioHashQuestion, [&] {
            // The first path without a kept answer runs ffmpeg for all the inputs; later ones just
            // read their own file. If every answer is kept, ffmpeg never runs.
            if (!ran) runCommand(command + " 2>/dev/null");
            ran = true;
            return readFile(dir.file(std::to_string(i) + ".md5"));
        }));
    return hashes;
}

// Returns the copy's index, which is also its place in what hashes() returns. Copies are named by
// count, so keeping one path twice gives two files.
std::size_t AudioAtPoints::keep(const std::string& path, const std::string& point)
{
    std::filesystem::create_directories(m_folder);
    // The extension kept too: it is what some formats are known by.
    const std::string copy = m_folder + "/" + std::to_string(m_copies.size()) +
                             std::filesystem::path(path).extension().string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    m_copies.push_back(copy);
    m_points.push_back(point);
    return m_copies.size() - 1;
}

std::vector<std::string> AudioAtPoints::hashes() const
{
    return audioHashes(m_copies);
}

// In DSF the data chunk starts at byte 80 and its size counts its 12-byte head, so the sound ends
// at 80 + size. DSDIFF sizes leave the head out, and odd chunks are padded: size 5 moves on 18
// bytes.
std::string dsdDataHash(const std::string& path)
{
    return runPython(R"(
import hashlib, struct
d = open(sys.argv[1], 'rb').read()
if d[:4] == b'DSD ':
    size = struct.unpack('<Q', d[84:92])[0]
    print(hashlib.md5(d[92:80 + size]).hexdigest())
else:
    pos = 16
    while pos + 12 <= len(d):
        cid, size = d[pos:pos + 4], struct.unpack('>Q', d[pos + 4:pos + 12])[0]
        if cid == b'DSD ':
            print(hashlib.md5(d[pos + 12:pos + 12 + size]).hexdigest())
            break
        pos += 12 + size + (size & 1)
)",
                     path);
}

// Reading from standard input keeps the path out of md5sum's output, so equal files give equal
// strings.
std::string fileHash(const std::string& path)
{
    std::string output;
    runCommand("md5sum < " + shellQuote(path), &output);
    return output;
}

// A PNG signature and 300 filler bytes that wrap at 256 (i = 37 gives 3), not a decodable picture.
std::vector<std::uint8_t> pngBytes()
{
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 300; ++i)
        b.push_back(std::uint8_t(i * 7));
    return b;
}

std::vector<std::uint8_t> jpegBytes()
{
    std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    for (int i = 0; i < 300; ++i)
        b.push_back(std::uint8_t(i * 13));
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

}  // namespace Corvelane::Testing
