// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/CueSheetLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

namespace {

// Turns a cue sheet into a list of tracks cut from the audio files it names; the loader delivers
// no samples itself, and its read methods just report the end. open() walks the text line by line
// and keeps three things: the file of the latest FILE line, the track being filled, and the
// pending track before it, whose end is known only at the next INDEX 01 or FILE. Finished tracks
// pass through the close lambda, which sets their length, fills gaps from sheet-wide values and
// appends them to m_tracks.
struct Word {
    std::string text;
    std::size_t position;
};

// Each word keeps its position so that valueAt() can return to the line for quoted text with
// blanks. TITLE "A B" splits into words at 0, 6 and 9, but the value is read from 6 up to the
// closing quote.
std::vector<Word> splitWords(const std::string& line)
{
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

// A quoted value runs to the closing quote (or the end of the line); an unquoted one to the
// next blank, tabs included in it.
std::string valueAt(const std::string& line, std::size_t position)
{
    // The position must lie inside the line, which holds for positions that come from
    // splitWords().
    if (line[position] == '"') {
        const auto end = line.find('"', position + 1);
        return line.substr(position + 1, end == std::string::npos ? std::string::npos : end - position - 1);
    }
    const auto end = line.find(' ', position);
    return line.substr(position, end == std::string::npos ? std::string::npos : end - position);
}

// The value, or the whole rest of the line when it is not quoted.
std::string restAt(const std::string& line, std::size_t position)
{
    return line[position] == '"' ? valueAt(line, position) : line.substr(position);
}

// Text after the digits is ignored, so "1998-05-12" gives 1998. No digits or a value out of range
// gives nothing; errno is cleared first because strtoll sets it on overflow but does not reset it
// on success.
std::optional<long long> leadingInteger(const std::string& text)
{
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return std::nullopt;
    return v;
}

// A text that is no number makes the parser throw; here it becomes an empty result, so one bad
// gain value does not end the reading of the sheet.
std::optional<double> decimalNumber(const std::string& text)
{
    try {
        return Util::parseLocaleNumber(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only ASCII letters change, whatever the locale, and the bytes of UTF-8 characters stay as they
// are.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

bool readSheet(const std::string& path, std::string& text)
{
    // O_NONBLOCK: a FIFO named like a sheet must not hang the caller before fstat refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is checked before the buffer is allocated from it, so a huge file named like a
    // sheet costs no memory.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              std::uint64_t(st.st_size) <= CueSheetLoader::MaxSheetBytes;
    if (ok) {
        text.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        // A file that shrank while it was read delivers fewer bytes than fstat announced; the
        // unread zeros are cut off.
        text.resize(done);
        // Editors that save UTF-8 with a byte-order mark put it before the first command,
        // which would then not be recognised.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
    }
    ::close(fd);
    return ok;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool isCueSheetPath(const std::string& pathOrUrl)
{
    // Exactly "cue": the shared extension helper folds case, and "CUE" files are not taken.
    const std::string_view text(pathOrUrl);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = text.substr(dot + 1);
    // A query after the extension is dropped: "a.cue?x" gives "cue". Without a question mark
    // find() returns npos and the whole extension stays.
    extension = extension.substr(0, extension.find('?'));
    return extension == "cue";
}

CueSheetLoader::CueSheetLoader(const std::string& url, std::int32_t maxChannels,
                               const Audio::AudioDeviceDescription& device_)
    : AudioFileLoader(url, maxChannels, std::string(), false), m_maxChannels(maxChannels)
{
    device = device_;
}

CueSheetLoader::~CueSheetLoader()
{
    m_tracks.clear();
    m_files.clear();
}

std::int64_t CueSheetLoader::readPlanar(double* const*, std::uint64_t, std::int32_t& status)
{
    status = Audio::ReadStatusEnd;
    return -1;
}

std::int64_t CueSheetLoader::readInterleavedFloat(float*, std::uint64_t, std::int32_t& status)
{
    status = Audio::ReadStatusEnd;
    return -1;
}

std::int64_t CueSheetLoader::readInterleavedInt32(std::int32_t*, std::uint64_t, std::int32_t& status)
{
    status = Audio::ReadStatusEnd;
    return -1;
}

bool CueSheetLoader::open(const std::string& url)
{
    if (url.rfind("file://", 0) != 0)
        return false;
    const std::string sheetPath = Util::fileUrlToPath(url);
    // Names on FILE lines are resolved against the folder of the sheet.
    const std::filesystem::path folder = std::filesystem::path(sheetPath).parent_path();
    std::string text;
    if (sheetPath.empty() || !readSheet(sheetPath, text))
        return false;

    // A second open() on the same object starts with empty lists and does not add to the earlier
    // ones.
    m_tracks.clear();
    m_files.clear();
    std::string albumTitle, albumPerformer, songwriter, sheetGenre, sheetComment;
    long long sheetDate = 0, sheetDisc = 0, sheetDiscTotal = 0;
    std::optional<double> sheetAlbumGain;
    double sheetAlbumPeak = 0;
    bool fileSection = false;
    // Empty while the latest FILE line gave no usable audio; tracks that start then get no
    // location and are not kept.
    std::optional<Data::TrackSourceInfo> fileTrack;
    std::optional<Data::TrackSourceInfo> current;
    // Whether the current track has met its INDEX 01, which settles the file it belongs to.
    bool currentHasStart = false;
    // Whether the title was merely borrowed from the audio file, so that it may be replaced when
    // the track turns out to start in the next one.
    bool currentTitleFromFile = false;
    std::optional<Data::TrackSourceInfo> pending;

    // The end must lie beyond the track's start, since the difference is unsigned and would wrap;
    // the callers check this first. With start 44100, end 132300 and a rate of 44100 the track has
    // 88200 frames and lasts 2 seconds.
    auto close = [&](Data::TrackSourceInfo track, std::uint64_t end) {
        const std::int32_t rate = fileTrack ? fileTrack->sampleRate : 0;
        track.lastFrame = end;
        track.lengthFrames = std::int64_t(end - track.startFrame);
        track.sampleRate = rate;
        if (fileTrack) {
            track.bitdepth = fileTrack->bitdepth;
            track.audioChannels = fileTrack->audioChannels;
        }
        // Exact seconds: whole seconds would drift from the frame count.
        track.totalTime = double(end - track.startFrame) / double(rate > 0 ? rate : 44100);
        // Sheet-wide values fill only what the track lacks, so a PERFORMER inside a track wins
        // over the album's. The album gain and peak further down are the exception: when the sheet
        // has them they replace the track's.
        if (!track.album && !albumTitle.empty())
            track.album = Data::AlbumTitle{albumTitle, std::nullopt};
        if (track.albumArtists.empty() && !albumPerformer.empty())
            track.albumArtists = {Data::NamePair{albumPerformer, std::nullopt}};
        if (track.artists.empty() && !albumPerformer.empty())
            track.artists = {Data::NamePair{albumPerformer, std::nullopt}};
        if (!track.composer && !songwriter.empty())
            track.composer = Data::NamePair{songwriter, std::nullopt};
        if (!track.genre && !sheetGenre.empty())
            track.genre = sheetGenre;
        if (!track.comment && !sheetComment.empty())
            track.comment = sheetComment;
        // Zero stands for a value the sheet did not give. Larger numbers are clamped, because they
        // were parsed as 64-bit integers and the field holds 32.
        if (!track.year && sheetDate != 0)
            track.year = std::int32_t(std::clamp<long long>(sheetDate, INT32_MIN, INT32_MAX));
        if (!track.discNumber && sheetDisc != 0)
            track.discNumber = std::int32_t(std::clamp<long long>(sheetDisc, INT32_MIN, INT32_MAX));
        if (!track.discCount && sheetDiscTotal != 0)
            track.discCount = std::int32_t(std::clamp<long long>(sheetDiscTotal, INT32_MIN, INT32_MAX));
        if (sheetAlbumGain)
            track.albumReplayGain = sheetAlbumGain;
        if (sheetAlbumPeak != 0)
            track.albumReplayGainPeak = sheetAlbumPeak;
        // An empty location means the track started without a usable file, so there is nothing to
        // play and it is left out.
        if (!track.location.empty())
            m_tracks.push_back(std::move(track));
    };
    // Reads through fileTrack, so callers have to test that first. A negative length counts as 0,
    // which no start lies before, and the track is then dropped.
    auto fileFrames = [&]() { return std::uint64_t(std::max<std::int64_t>(fileTrack->lengthFrames, 0)); };

    std::size_t start = 0;
    // The comparison includes the end of the text so that a last line without a newline is handled
    // like the others; start then moves past the size and the loop ends.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // This also removes the carriage return of CRLF files. The cast is needed because isspace
        // is undefined for negative char values.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<Word> words = splitWords(line);
        if (words.empty())
            continue;
        const std::string command = upper(words[0].text);
        auto value = [&](std::size_t i) { return valueAt(line, words[i].position); };

        if (command == "FILE") {
            // A track still waiting for its end ends with the file it lies in.
            if (pending) {
                if (fileTrack && fileFrames() > pending->startFrame)
                    close(std::move(*pending), fileFrames());
                // Moving out of an optional leaves it engaged, so it has to be reset by hand;
                // otherwise the next INDEX would close the same track again.
                pending.reset();
            }
            // A track without its INDEX 01 yet starts in the file that follows (the layout
            // that appends each gap to the file before it); one that started ends here.
            if (current && currentHasStart && fileTrack) {
                if (fileFrames() > current->startFrame)
                    close(std::move(*current), fileFrames());
                current.reset();
            }
            // From the first FILE line on, TITLE, PERFORMER and the like describe tracks and no
            // longer the album, even when the line names no file.
            fileSection = true;
            if (words.size() < 2)
                continue;
            const std::string name = Util::ensureUtf8(value(1));
            // An absolute name replaces the folder altogether, as the path operator defines it.
            const std::string audioPath = (folder / name).string();
            m_files.push_back(audioPath);
            const std::string audioUrl = Util::pathToFileUrl(audioPath);
            // Cleared before the checks, so that a file skipped below does not leave the previous
            // file's rate and length in use for the tracks that follow.
            fileTrack.reset();
            // Only regular files: a FIFO or a device named here would block the caller.
            if (isCueSheetPath(audioPath) || !isRegularFile(audioPath))
                continue;
            // The source is opened only to learn its format, length and tags, and is closed again
            // at the end of this branch.
            auto source = Audio::AudioFileLoader::create(audioUrl, m_maxChannels,
                                                         Audio::AudioDeviceDescription::makeOffline(), "", "");
            if (!source)
                continue;
            // A file that is itself a set of tracks gives no single range to cut.
            if (source->containedTracks().empty())
                fileTrack = source->trackSourceInfo();
            // A file whose header does not give its length (0 samples): its frames' count,
            // which the tag reader makes, is where its last track ends.
            if (fileTrack && source->unknownLength && fileTrack->lengthFrames <= 0) {
                TrackFileInfo counted(audioPath);
                // The count is unsigned; the upper bound keeps the cast to a signed length from
                // turning negative.
                if (counted.read() && counted.totalFrames > 0 && counted.totalFrames <= INT64_MAX) {
                    fileTrack->lengthFrames = std::int64_t(counted.totalFrames);
                    fileTrack->lastFrame = fileTrack->startFrame + counted.totalFrames;
                    fileTrack->totalTime = counted.duration;
                }
            }
            // The channel count and bit depth are worked out anew from the finished tracks after
            // the loop, while channelMask and fileInfo keep what the last opened file gave.
            channels = source->channels;
            bitsPerSample = source->bitsPerSample;
            channelMask = source->channelMask;
            fileInfo = source->fileInfo;
            source->close();
            source->release();
        } else if (command == "TRACK") {
            if (words.size() < 3 || upper(words[2].text) != "AUDIO")
                continue;
            if (current) {
                // A pending track is still waiting for the INDEX 01 of the current one. A third
                // TRACK before that index leaves the first without an end, so the whole sheet is
                // refused.
                if (fileTrack && pending) {
                    logMessage("CueSheet loader: incorrect TRACK,FILE,INDEX, discarding damaged cue sheet file " +
                                   sheetPath,
                               2);
                    return false;
                }
                // The track ends where the next one starts, which is not known yet, so it waits in
                // pending. Without a file there is nothing to cut and it is dropped.
                if (fileTrack)
                    pending = std::move(current);
                else
                    pending.reset();
                current.reset();
            }
            const auto number = leadingInteger(words[1].text);
            // With no valid number there is no current track, and the lines up to the next TRACK
            // have nothing to fill.
            if (!number || *number < 0 || *number > INT32_MAX)
                continue;
            current.emplace();
            current->trackNumber = std::int32_t(*number);
            currentHasStart = false;
            currentTitleFromFile = false;
            // These values are provisional: if the track's INDEX 01 comes after another FILE line,
            // the location is replaced, and so is the title unless the sheet gave one.
            if (fileTrack) {
                current->location = fileTrack->location;
                current->title = fileTrack->title;
                current->sortTitle = fileTrack->sortTitle;
                currentTitleFromFile = true;
            }
            current->cueSheetPath = sheetPath;
            current->fileType = "CueSheet";
        } else if (command == "INDEX") {
            if (words.size() < 3)
                continue;
            const auto index = leadingInteger(words[1].text);
            // Only INDEX 01 marks a start. The gap that INDEX 00 opens thus stays at the end of
            // the track before it.
            if (!index || *index != 1)
                continue;
            int minutes = 0, seconds = 0, frames = 0;
            // Times are minutes, seconds and frames of 1/75 second, so a minute has 4500 frames.
            // 03:25:40 gives 13500 + 1875 + 40 = 15415. A missing frame field counts as 0, and
            // fewer than two numbers put the position at 0.
            const int read = std::sscanf(words[2].text.c_str(), "%d:%d:%d", &minutes, &seconds, &frames);
            std::int64_t position = 0;
            if (read >= 2)
                position = std::int64_t(minutes) * 4500 + std::int64_t(seconds) * 75 + (read == 3 ? frames : 0);
            position = std::max<std::int64_t>(position, 0);
            std::uint64_t sample = std::uint64_t(position);
            // Multiplying before dividing keeps the fraction until the end: position 100 at 32000
            // Hz gives 3200000 / 75 = 42666, while 32000 / 75 rounded first would give 42600. At
            // 44100 Hz a frame is exactly 588 samples.
            if (fileTrack)
                sample = std::uint64_t(position) * std::uint64_t(std::max(fileTrack->sampleRate, 0)) / 75;
            if (current) {
                current->startFrame = sample;
                if (!currentHasStart) {
                    // A track opened before its FILE line lies in this file.
                    current->location = fileTrack ? fileTrack->location : std::string();
                    if (currentTitleFromFile && fileTrack) {
                        current->title = fileTrack->title;
                        current->sortTitle = fileTrack->sortTitle;
                    }
                }
                currentHasStart = true;
            }
            if (pending) {
                // This index is also the end of the pending track, which must come out at least
                // two samples long. An index at or before its start means the lines are out of
                // order, and the sheet is refused.
                if (!fileTrack || sample <= pending->startFrame + 1) {
                    logMessage("CueSheet loader: incorrect INDEX,TRACK,FILE order, discarding damaged cue sheet file " +
                                   sheetPath,
                               2);
                    return false;
                }
                close(std::move(*pending), sample);
                pending.reset();
            }
        } else if (command == "TITLE" && words.size() >= 2) {
            const std::string v = Util::ensureUtf8(value(1));
            // Before the first FILE line a title names the album, afterwards the current track;
            // between FILE and TRACK it has no owner and is ignored. PERFORMER, SONGWRITER and
            // several REM remarks follow the same pattern.
            if (!fileSection)
                albumTitle = v;
            else if (current) {
                current->title = v;
                // The sort title belonged to the audio file's own title and would not match the
                // new one.
                current->sortTitle.reset();
                currentTitleFromFile = false;
            }
        } else if (command == "PERFORMER" && words.size() >= 2) {
            const std::string v = Util::ensureUtf8(value(1));
            if (!fileSection)
                albumPerformer = v;
            else if (current)
                current->artists = {Data::NamePair{v, std::nullopt}};
        } else if (command == "SONGWRITER" && words.size() >= 2) {
            const std::string v = Util::ensureUtf8(value(1));
            if (!fileSection)
                songwriter = v;
            else if (current)
                current->composer = Data::NamePair{v, std::nullopt};
        } else if (command == "ISRC" && words.size() >= 2) {
            if (current)
                current->isrc = words[1].text;
        } else if (command == "COMMENT" && words.size() >= 2) {
            if (fileSection && current)
                current->comment = Util::ensureUtf8(restAt(line, words[1].position));
        } else if (command == "REM" && words.size() >= 3) {
            const std::string remark = upper(words[1].text);
            if (remark == "GENRE") {
                const std::string v = Util::ensureUtf8(value(2));
                if (!fileSection)
                    sheetGenre = v;
                else if (current)
                    current->genre = v;
            } else if (remark == "DATE") {
                // Only the leading number counts, so a full date leaves its year; text without one
                // gives 0, which for the album means no date.
                const long long v = leadingInteger(Util::ensureUtf8(value(2))).value_or(0);
                if (!fileSection)
                    sheetDate = v;
                else if (current)
                    current->year = std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
            } else if (remark == "DISCNUMBER") {
                // Disc number and disc total hold for the whole sheet wherever they stand, even
                // between tracks.
                sheetDisc = leadingInteger(words[2].text).value_or(0);
            } else if (remark == "TOTALDISCS") {
                sheetDiscTotal = leadingInteger(words[2].text).value_or(0);
            } else if (remark == "COMMENT") {
                const std::string v = Util::ensureUtf8(restAt(line, words[2].position));
                if (!fileSection)
                    sheetComment = v;
                else if (current)
                    current->comment = v;
            } else if (remark == "REPLAYGAIN_ALBUM_GAIN") {
                // Only the third word is parsed, so in "-7.2 dB" the unit is left aside.
                sheetAlbumGain = decimalNumber(words[2].text);
            } else if (remark == "REPLAYGAIN_ALBUM_PEAK") {
                sheetAlbumPeak = decimalNumber(words[2].text).value_or(0.0);
            } else if (remark == "REPLAYGAIN_TRACK_GAIN") {
                // A gain before the first TRACK has no owner and is ignored, and one that cannot
                // be parsed leaves the earlier value in place.
                if (current)
                    if (const auto v = decimalNumber(words[2].text))
                        current->replayGain = v;
            } else if (remark == "REPLAYGAIN_TRACK_PEAK") {
                if (current)
                    if (const auto v = decimalNumber(words[2].text))
                        current->replayGainPeak = v;
            }
        }
    }

    // A track still pending here means that the last TRACK had no INDEX 01, so the end of the one
    // before it was never given.
    if (pending) {
        logMessage("CueSheet loader: incorrect TRACK,INDEX order at end of file, discarding damaged cue sheet file " +
                       sheetPath,
                   2);
        return false;
    }
    // No index follows the last track, so it runs to the end of its file. If it would start at or
    // beyond that end, it is left out.
    if (current && fileTrack && fileFrames() > current->startFrame)
        close(std::move(*current), fileFrames());

    // The loader reports the highest values among its tracks: one at 44100 Hz and one at 96000 Hz
    // give 96000. Starting from zero discards what the FILE lines stored; with no tracks the
    // values stay zero and open() still succeeds.
    sampleRate = 0;
    bitsPerSample = 0;
    channels = 0;
    for (Data::TrackSourceInfo& track : m_tracks) {
        track.trackCount = std::int32_t(m_tracks.size());
        sampleRate = std::max(sampleRate, std::uint32_t(std::max(track.sampleRate, 0)));
        bitsPerSample = std::max(bitsPerSample, std::uint32_t(std::max(track.bitdepth, 0)));
        channels = std::max(channels, std::uint32_t(std::max(track.audioChannels, 0)));
    }
    nativeSampleRate = sampleRate;
    outputBits = bitsPerSample;
    return true;
}

}  // namespace Corvelane::Tags
