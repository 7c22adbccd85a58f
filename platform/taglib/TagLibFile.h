// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio file opened for its tags: TagLib for the classes it knows, our own container
// layer for DSF and DSDIFF (which the packaged TagLib lacks). Callers reach the tag objects
// through the forward-declared TagLib types below and include TagLib's headers in .cpp
// files only.
//
// Only regular files are opened: a FIFO or a device named like an audio file would block
// the reader. Any thread; one object is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace TagLib {
class File;
class FileRef;
namespace ID3v2 {
class Tag;
}
}  // namespace TagLib

namespace Corvelane::Platform {

class DsdContainer;
class FileReadStream;
class FileWriteStream;
class FileReplacement;
class KeptOriginal;

// The file classes in the order they are tested.
enum class TagFileClass { None, Mp4, Flac, OggFlac, Aiff, Wave, Mpeg, Dsf, Dsdiff, Ape, WavPack, Asf };

// What the first block header of a WavPack file says about DSD audio.
struct WavPackDsdInfo {
    bool isDsd = false;
    std::uint32_t rateShift = 0;
};

// A file opened only to read it goes through a stream that reads the file's length once;
// one opened to be saved goes through a stream over the new file beside it (FileWriteStream).
enum class TagFileAccess { read, readWrite };

class TagLibFile {
public:
    // Opens the file with audio properties at TagLib's average accuracy. Empty when the path
    // is not a regular file, TagLib cannot open it or finds it invalid, or it is of none of
    // the classes above. A file opened for `read` is read-only: `save` refuses it. `error`,
    // when given, gets the errno of a step that failed to make the copy a save writes (0
    // when the failure was none of the system's, such as a file TagLib does not take).
    static std::unique_ptr<TagLibFile> open(const std::string& path, TagFileAccess access, int* error = nullptr);
    ~TagLibFile();
    TagLibFile(const TagLibFile&) = delete;
    TagLibFile& operator=(const TagLibFile&) = delete;

    TagFileClass fileClass() const { return m_class; }
    const std::string& path() const { return m_path; }
    // The TagLib file; null for DSF and DSDIFF, which go through `dsd()`.
    TagLib::File* file() const { return m_file; }
    DsdContainer* dsd() const { return m_dsd.get(); }
    // DSD flag of a WavPack file, read from its first block header.
    WavPackDsdInfo wavPackDsd() const { return m_wavPackDsd; }

    // Saves the tags with the policy of the class: MP3 as ID3v2.4 without adding an ID3v1
    // tag or copying between tags. Every class is written to a new file beside the original
    // (by TagLib, or by our DSF and DSDIFF layer), flushed and renamed over it
    // (FileReplacement), so a save cut short leaves the original whole. False, the original
    // as it was, when the file is read-only or any step fails. The tag objects are gone
    // afterwards: a save ends the object's use. With `keep`, the original is kept aside and
    // handed over (FileReplacement::commit).
    bool save(std::unique_ptr<KeptOriginal>* keep = nullptr);
    // The same, with `mend` given the path of the new file once written, before it is flushed
    // and renamed over the original; a mend that answers false fails the save, the original
    // untouched. `beforeRename` is the commit's (FileReplacement::commit), run only with `keep`.
    bool save(std::unique_ptr<KeptOriginal>* keep, const std::function<bool(const std::string& copyPath)>& mend,
              const std::function<bool(const std::string& path, const std::string& keptPath)>& beforeRename = {});
    // The errno of the step that failed the last save; 0 when none did or it set none.
    int saveError() const { return m_saveError; }

private:
    TagLibFile() = default;
    // Takes `result` (its path set) as a DSF or DSDIFF file of `dsdClass`; null when our
    // layer finds it damaged.
    static std::unique_ptr<TagLibFile> m_openDsd(std::unique_ptr<TagLibFile> result, TagFileClass dsdClass);
    bool m_finishSave(bool saved, std::unique_ptr<KeptOriginal>* keep,
                      const std::function<bool(const std::string&)>& mend,
                      const std::function<bool(const std::string&, const std::string&)>& beforeRename);
    std::string m_path;
    TagFileClass m_class = TagFileClass::None;
    // Open for writing: the copy TagLib works on, or the empty new file our DSF and DSDIFF
    // layer writes. Declared before the TagLib file, so that file is closed first.
    std::unique_ptr<FileReplacement> m_replacement;
    // TagLib does not own a stream it is given: it outlives the file that reads it.
    std::unique_ptr<FileReadStream> m_stream;
    std::unique_ptr<FileWriteStream> m_writeStream;  // over the replacement's copy
    std::unique_ptr<TagLib::FileRef> m_ref;
    TagLib::File* m_file = nullptr;
    std::unique_ptr<DsdContainer> m_dsd;
    WavPackDsdInfo m_wavPackDsd;
    int m_saveError = 0;
};

}  // namespace Corvelane::Platform
