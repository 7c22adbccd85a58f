// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/TagLibFile.h"

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "platform/taglib/DsdContainer.h"
#include "platform/taglib/FileReadStream.h"
#include "platform/taglib/FileReplacement.h"
#include "platform/taglib/FileWriteStream.h"

namespace Corvelane::Platform {

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first WavPack block header: flags at offset 24, bit 31 marks DSD audio; the rate
// shift of a DSD stream sits in its DSD metadata, but the packaged TagLib already reports
// the byte rate (an eighth of the bit rate), so only the flag is needed.
WavPackDsdInfo readWavPackDsd(const std::string& path)
{
    WavPackDsdInfo info;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return info;
    std::uint8_t h[32] = {};
    if (::pread(fd, h, sizeof h, 0) == ssize_t(sizeof h) && std::memcmp(h, "wvpk", 4) == 0) {
        const std::uint32_t flags =
            std::uint32_t(h[24]) | std::uint32_t(h[25]) << 8 | std::uint32_t(h[26]) << 16 | std::uint32_t(h[27]) << 24;
        info.isDsd = (flags & 0x80000000u) != 0;
    }
    ::close(fd);
    return info;
}

TagFileClass classOf(TagLib::File* f)
{
    if (dynamic_cast<TagLib::MP4::File*>(f))
        return TagFileClass::Mp4;
    if (dynamic_cast<TagLib::FLAC::File*>(f))
        return TagFileClass::Flac;
    if (dynamic_cast<TagLib::Ogg::FLAC::File*>(f))
        return TagFileClass::OggFlac;
    if (dynamic_cast<TagLib::RIFF::AIFF::File*>(f))
        return TagFileClass::Aiff;
    if (dynamic_cast<TagLib::RIFF::WAV::File*>(f))
        return TagFileClass::Wave;
    if (dynamic_cast<TagLib::MPEG::File*>(f))
        return TagFileClass::Mpeg;
    if (dynamic_cast<TagLib::APE::File*>(f))
        return TagFileClass::Ape;
    if (dynamic_cast<TagLib::WavPack::File*>(f))
        return TagFileClass::WavPack;
    if (dynamic_cast<TagLib::ASF::File*>(f))
        return TagFileClass::Asf;
    return TagFileClass::None;
}

TagFileClass dsdClassOf(DsdContainer::Kind kind)
{
    return kind == DsdContainer::Kind::Dsf ? TagFileClass::Dsf : TagFileClass::Dsdiff;
}

}  // namespace

TagLibFile::~TagLibFile() = default;

std::unique_ptr<TagLibFile> TagLibFile::open(const std::string& path, TagFileAccess access, int* error)
{
    if (error)
        *error = 0;
    if (path.empty() || !isRegularFile(path))
        return nullptr;
    std::unique_ptr<TagLibFile> result(new TagLibFile());
    result->m_path = path;
    if (access == TagFileAccess::read) {
        result->m_stream = FileReadStream::open(path);
    } else {
        // TagLib rewrites a file in place: it works on a copy instead, renamed over the
        // original only once the save is complete and on disk. Our DSF and DSDIFF layer
        // writes the whole new file, so its copy starts empty.
        const auto dsdKind = DsdContainer::sniff(path);
        result->m_replacement = FileReplacement::begin(path, !dsdKind, error);
        if (!result->m_replacement)
            return nullptr;
        if (dsdKind)
            return m_openDsd(std::move(result), dsdClassOf(*dsdKind));
    }
    if (result->m_replacement)
        // Named as the original: TagLib picks the file class by the name's extension before it
        // guesses from the bytes, so the copy is taken for what a read of the original takes it
        // for. By the bytes alone, MPEG is tried first and accepts two frame headers anywhere in
        // the first kilobyte, which a FLAC file's audio or cover may hold by chance; its tags
        // would then go into an ID3v2 tag put in front of it.
        result->m_writeStream = std::make_unique<FileWriteStream>(result->m_replacement->fd(), path);
    TagLib::IOStream* stream = result->m_stream ? static_cast<TagLib::IOStream*>(result->m_stream.get()) : result->m_writeStream.get();
    TagLib::FileRef ref = stream ? TagLib::FileRef(stream, true, TagLib::AudioProperties::Average)
                                 : TagLib::FileRef(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) {
        // TagLib has no DSF or DSDIFF class: our own layer takes them by their first bytes
        // (asked only now, so the common classes cost no extra open). A file opened to be
        // saved was asked before its copy was made, which our layer could not write into.
        const auto kind = access == TagFileAccess::read ? DsdContainer::sniff(path) : std::nullopt;
        return kind ? m_openDsd(std::move(result), dsdClassOf(*kind)) : nullptr;
    }
    result->m_class = classOf(ref.file());
    if (result->m_class == TagFileClass::None)
        return nullptr;
    result->m_ref = std::make_unique<TagLib::FileRef>(ref);
    result->m_file = result->m_ref->file();
    if (result->m_class == TagFileClass::WavPack)
        result->m_wavPackDsd = readWavPackDsd(path);
    return result;
}

std::unique_ptr<TagLibFile> TagLibFile::m_openDsd(std::unique_ptr<TagLibFile> result, TagFileClass dsdClass)
{
    result->m_dsd = DsdContainer::open(result->m_path);
    if (!result->m_dsd)
        return nullptr;
    result->m_class = dsdClass;
    return result;
}

bool TagLibFile::save(std::unique_ptr<KeptOriginal>* keep)
{
    return save(keep, {});
}

bool TagLibFile::save(std::unique_ptr<KeptOriginal>* keep, const std::function<bool(const std::string&)>& mend,
                      const std::function<bool(const std::string&, const std::string&)>& beforeRename)
{
    m_saveError = 0;
    if (m_dsd) {
        if (!m_replacement)
            return false;
        const bool written = m_dsd->writeTo(m_replacement->fd());
        if (!written)
            m_saveError = m_dsd->saveError();
        return m_finishSave(written, keep, mend, beforeRename);
    }
    if (!m_file || m_file->readOnly())
        return false;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(m_file)) {
        // The plain save appends an ID3v1 tag and copies between the tags; keep only the
        // tags the file already has, plus ID3v2, and never duplicate.
        int tags = TagLib::MPEG::File::ID3v2;
        if (mpeg->hasAPETag())
            tags |= TagLib::MPEG::File::APE;
        if (mpeg->hasID3v1Tag())
            tags |= TagLib::MPEG::File::ID3v1;
        return m_finishSave(mpeg->save(tags, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate),
                            keep, mend, beforeRename);
    }
    return m_finishSave(m_file->save(), keep, mend, beforeRename);
}

bool TagLibFile::m_finishSave(bool saved, std::unique_ptr<KeptOriginal>* keep,
                              const std::function<bool(const std::string&)>& mend,
                              const std::function<bool(const std::string&, const std::string&)>& beforeRename)
{
    if (!m_replacement)
        return saved;
    // The tag objects go before the stream they write through, and the copy is done with
    // before it is flushed to disk and renamed over the original.
    m_file = nullptr;
    m_ref.reset();
    // A write TagLib could not make (a full disk) leaves the copy broken, whatever TagLib said.
    const int written = m_writeStream ? m_writeStream->error() : 0;
    m_writeStream.reset();
    const auto replacement = std::move(m_replacement);
    if (!saved)
        return false;
    if (written != 0) {
        m_saveError = written;
        return false;
    }
    if (mend && !mend(replacement->temporaryPath()))
        return false;
    if (replacement->commit(keep, beforeRename))
        return true;
    m_saveError = replacement->error();
    return false;
}

}  // namespace Corvelane::Platform
