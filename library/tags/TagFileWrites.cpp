// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/TagFileWrites.h"

#include "foundation/log/Log.h"
#include "library/tags/TagSaveJournal.h"
#include "platform/taglib/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Corvelane::Data {

namespace {

// Writes tags into a list of files and can undo the whole set. For each file the record is read, a
// copy is edited and written, and the record as read is stored with the original the write kept.
// Failures are collected while the loop goes on to the remaining files; only after it is it
// decided whether the written files are put back. Restoring relies on `tagsBefore` and `kept`
// having the same order.
Tags::TagWriteScope scopeWithCover(bool withCover)
{
    return withCover ? Tags::TagWriteScope::allFieldsAndCover : Tags::TagWriteScope::allFields;
}

}  // namespace

// These are defined here because the header only declares KeptOriginal, and destroying a
// unique_ptr needs the complete type.
TagFileWrite::TagFileWrite() = default;
TagFileWrite::~TagFileWrite() = default;
TagFileWrite::TagFileWrite(TagFileWrite&&) noexcept = default;
TagFileWrite& TagFileWrite::operator=(TagFileWrite&&) noexcept = default;

TagFileWrite writeFileTags(const std::vector<std::string>& paths, const FileTagEdit& edit, bool allOrNone,
                             const std::function<void(std::size_t, std::size_t)>& written,
                             TagSaveJournal* journal)
{
    TagFileWrite result;
    auto failed = [&](const std::string& path, int error) { noteFailedFile(result, path, error); };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Tags::TrackFileInfo info(paths[i]);
        if (!info.read()) {
            failed(paths[i], 0);
        } else {
            // The edit works on a copy, so `info` still shows the file as read: the write gets it
            // through `asRead`, and a later restore may need it.
            Tags::TrackFileInfo edited = info;
            // No scope means the file is left alone: it counts neither as written nor as failed.
            if (const std::optional<Tags::TagWriteScope> scope = edit(i, edited)) {
                std::unique_ptr<Platform::KeptOriginal> kept;
                int error = 0;
                Tags::TagWriteOptions options;
                options.asRead = &info;
                options.keptOriginal = &kept;
                options.error = &error;
                if (journal)
                    options.beforeReplace = [journal](const std::string& path, const std::string& keptPath) {
                        return journal->noteKept(path, keptPath);
                    };
                if (edited.write(*scope, options)) {
                    // These three lists grow together, so that one index means the same file in
                    // each; `kept` gets an entry even when it is null.
                    result.tagsBefore.push_back(std::move(info));
                    result.kept.push_back(std::move(kept));
                    result.writtenIndexes.push_back(i);
                    result.withCover = result.withCover || *scope == Tags::TagWriteScope::allFieldsAndCover;
                } else {
                    failed(paths[i], error);
                }
            }
        }
        if (written) written(i + 1, paths.size());
    }
    // A single full disk or used-up quota is enough to undo a save that otherwise allows failures.
    const bool diskFull = std::any_of(result.failureErrors.begin(), result.failureErrors.end(),
                                      [](int error) { return error == ENOSPC || error == EDQUOT; });
    if ((allOrNone || diskFull) && result.failures > 0) {
        if (!allOrNone && !result.tagsBefore.empty())
            logMessage("Tag save: the disk is full, so the " + std::to_string(result.tagsBefore.size())
                           + " files already saved are put back as they were",
                       Util::LogWarning);
        result.unrestored = restoreWrittenFiles(result, result.withCover);
        result.putBack = true;
    }
    return result;
}

void noteFailedFile(TagFileWrite& files, const std::string& path, int error)
{
    ++files.failures;
    // EACCES and EPERM come from the file (its mode, chattr +i) as from its folder: a folder
    // that still takes new files tells it was the file that refused.
    int reason = error;
    if (error == EACCES || error == EPERM) {
        const std::size_t slash = path.find_last_of('/');
        // "/a/b.m4a" gives "/a", "/b.m4a" gives "/", and a bare name gives the current folder.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (::access(folder.c_str(), W_OK | X_OK) == 0) reason = kFileRefusedWrite;
    }
    files.failureErrors.push_back(reason);
    // The log text uses the original `error`, since kFileRefusedWrite is no errno that strerror
    // could explain.
    logMessage("Tag save: " + path + " could not be saved" + (error ? std::string(": ") + std::strerror(error) : std::string()),
               Util::LogWarning);
}

int restoreWrittenFiles(TagFileWrite& files, bool withCover)
{
    int failed = 0;
    for (std::size_t i = 0; i < files.tagsBefore.size(); ++i) {
        if (i < files.kept.size() && files.kept[i]) {
            if (!files.kept[i]->restore()) ++failed;
            continue;
        }
        // No bytes were kept (the edit left the file alone): only fields that differ go back.
        const Tags::TrackFileInfo& before = files.tagsBefore[i];
        Tags::TrackFileInfo now(before.path);
        Tags::TagWriteOptions options;
        // `now` is filled by the read in the condition below, which must run before the write that
        // compares against it.
        options.asRead = &now;
        if (!now.read() || !before.write(scopeWithCover(withCover), options)) ++failed;
    }
    // The originals are let go after every file was tried; a second call would work from the
    // records.
    files.kept.clear();
    return failed;
}

}  // namespace Corvelane::Data
