// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/AudioFileApeLoader.h"

#include "audio/loaders/ApeLinkFile.h"
#include "audio/source/LocationText.h"
#include "audio/source/ChannelMasks.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

bool hasApeExtension(const std::string& location)
{
    // An address's query or fragment may hold dots of its own ("a.ape?sig=x.y"): the
    // extension is that of the last path element, before either.
    std::string_view text = location;
    if (text.find("://") != std::string_view::npos) text = text.substr(0, text.find_first_of("?#"));
    const std::string_view name = text.substr(text.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != 4) return false;
    const std::string_view extension = name.substr(dot + 1);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(extension[0]) == 'a' && lower(extension[1]) == 'p' && lower(extension[2]) == 'e';
}

AudioFileApeLoader::AudioFileApeLoader(const std::string& location, std::int32_t maxChannels,
                                       const std::string& postData)
    : FfmpegDecoderSource(location, maxChannels, postData, false)
{
}

AudioFileApeLoader::~AudioFileApeLoader()
{
    if (needsRelease)
        release();
}

bool AudioFileApeLoader::open(const std::string& openLocation)
{
    const std::string path = Util::fileUrlToPath(openLocation);
    if (path.empty())
        return false;
    const std::string ext = Util::fileExtension(openLocation);
    std::optional<ApeLinkFile> link;
    std::string imagePath = path;
    if (ext == "apl") {
        link = ApeLinkFile::read(path);
        if (!link)
            return false;
        imagePath = link->imagePath;
    } else if (ext != "ape" && ext != "mac") {
        return false;
    }
    // Whatever the name says, only Monkey's Audio data is accepted here.
    if (!m_openFile(imagePath) || m_file->info().codecName != "ape") {
        m_file.reset();
        return false;
    }
    channelMask = maskForChannelCount(channels);
    // A link plays only its range of blocks; its length is that range.
    if (link && !m_restrictTo(link->startBlock, link->finishBlock)) {
        m_file.reset();
        return false;
    }
    return true;
}

}  // namespace Corvelane::Audio
