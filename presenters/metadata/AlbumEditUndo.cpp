// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/AlbumEditUndo.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/tags/TagFileWrites.h"
#include "presenters/metadata/AlbumFileTags.h"
#include "presenters/metadata/JournalledTagSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace Corvelane::Controller::Editor {

namespace {

// Words how a save ended for the user, and turns a finished save into an undo entry that can swap
// back and forth. pushAlbumEditUndo wraps a record in an action; running the action goes through
// runAlbumEditRestore, which rewrites the files, then the library rows, and pushes a new action
// holding the inverse record for the other direction. The failure texts are cut to messageCap
// bytes, the report of a successful save is not.
constexpr std::size_t messageCap = 199;

// The action refers to `stack`, which must outlive it. Copies of the action share one const
// record, so running it leaves the record unchanged.
UndoStack::Action albumRestoreAction(UndoStack& stack, std::shared_ptr<const AlbumEditRecord> record, EditFailureReport report)
{
    return [&stack, record = std::move(record), report = std::move(report)] {
        // The menu and the remote client must not hear "done" for a change that was not made.
        if (!runAlbumEditRestore(stack, *record, report)) stack.reportFailure();
    };
}

}  // namespace

// `failedFiles` only chooses and fills the first sentence and is not checked against the size of
// `errors`; without errors the text is that sentence alone, which metadataNoneSavedErrorText
// relies on.
std::string metadataSaveErrorText(int failedFiles, const std::vector<int>& errors)
{
    std::string text = failedFiles == 1 ? Util::localizedString("MetadataErrorSaveOne")
                                        : Util::fillPlaceholders(Util::localizedString("MetadataErrorSave"),
                                                                 {std::to_string(failedFiles)});
    // The reasons in a fixed order, each said once however many files it stopped.
    auto has = [&](std::initializer_list<int> codes) {
        return std::any_of(errors.begin(), errors.end(),
                           [&](int error) { return std::find(codes.begin(), codes.end(), error) != codes.end(); });
    };
    if (has({ENOSPC, EDQUOT})) text += " " + Util::localizedString("MetadataErrorSaveDiskFull");
    // What refused: the file itself, or its folder (or the read-only disk it lies on).
    if (has({Data::kFileRefusedWrite})) text += " " + Util::localizedString("MetadataErrorSaveFileReadOnly");
    if (has({EROFS, EACCES, EPERM})) text += " " + Util::localizedString("MetadataErrorSaveReadOnly");
    // Any other reason in the system's words, so that no failure goes without one.
    std::vector<int> others;
    // Only positive codes count here, as 0 and the negative markers have sentences of their own.
    // {EIO, ENOSPC, EIO} adds EIO once and ENOSPC not at all.
    for (const int error : errors)
        if (error > 0 && error != ENOSPC && error != EDQUOT && error != EROFS && error != EACCES && error != EPERM &&
            std::find(others.begin(), others.end(), error) == others.end())
            others.push_back(error);
    for (const int error : others) text += " " + std::string(std::strerror(error)) + ".";
    if (has({0})) text += " " + Util::localizedString("MetadataErrorSaveUnreadable");
    if (has({kUnreachableFile})) text += " " + Util::localizedString("MetadataErrorSaveUnreachable");
    if (has({kSharedFileFailure})) text += " " + Util::localizedString("MetadataErrorSaveSharedFile");
    // The cut takes from the end, so a long text loses its last reasons and keeps the count.
    return Util::utf8Prefix(text, messageCap);
}

std::string metadataUnrestoredErrorText(int files)
{
    // The inner text is within the cap already, but the added sentence can pass it again, hence
    // the second cut.
    return Util::utf8Prefix(
        metadataSaveErrorText(files) + " " + Util::localizedString("MetadataErrorSaveNotPutBack"), messageCap);
}

std::string metadataPictureErrorText(int files)
{
    return Util::utf8Prefix(metadataSaveErrorText(files) + " " + Util::localizedString("MetadataErrorSavePicture"),
                            messageCap);
}

std::string metadataLibrarySaveErrorText()
{
    return Util::utf8Prefix(Util::localizedString("MetadataErrorLibrarySave"), messageCap);
}

std::string metadataNoneSavedErrorText(int files, int failedFiles, const std::vector<int>& errors)
{
    // The floor of 1 keeps a `failedFiles` of 0 from being told as a count of zero files.
    if (files <= 1) return metadataSaveErrorText(std::max(failedFiles, 1), errors);
    // The reasons are the words that follow the count of the failed files.
    const std::string counted = metadataSaveErrorText(failedFiles, errors);
    // Both calls open with the same count sentence, so skipping the length of the bare one leaves
    // the reasons with their leading space: 40 bytes off a text of 95 leave 55. std::min keeps the
    // start within the text, as substr throws past its end.
    const std::string reasons = counted.substr(std::min(counted.size(), metadataSaveErrorText(failedFiles).size()));
    return Util::utf8Prefix(
        Util::fillPlaceholders(Util::localizedString("MetadataErrorSaveNone"), {std::to_string(files)}) + reasons,
        messageCap);
}

std::string metadataSavedReportText(int filesWritten, const std::vector<std::string>& sharedTracksLeft)
{
    std::string text = filesWritten == 1 ? Util::localizedString("MetadataSavedCountOne")
                                         : Util::fillPlaceholders(Util::localizedString("MetadataSavedCount"),
                                                                  {std::to_string(filesWritten)});
    if (sharedTracksLeft.empty()) return text;
    if (sharedTracksLeft.size() > 3)
        return text + " "
            + Util::fillPlaceholders(Util::localizedString("MetadataSavedSharedLeftMany"),
                                     {std::to_string(sharedTracksLeft.size())});
    std::string names;
    for (const std::string& title : sharedTracksLeft) {
        if (!names.empty()) names += ", ";
        // Each title is cut by itself, so one long title cannot crowd out the others. With 3 bytes
        // per quotation mark in UTF-8, three full titles and their separators take 3 * 86 + 4 =
        // 262 bytes.
        names += "\u201c" + Util::utf8Prefix(title, 80) + "\u201d";
    }
    return text + " "
        + Util::fillPlaceholders(Util::localizedString(sharedTracksLeft.size() == 1 ? "MetadataSavedSharedLeftOne"
                                                                                     : "MetadataSavedSharedLeft"),
                                 {names});
}

void pushAlbumEditUndo(UndoStack& stack, AlbumEditRecord record, EditFailureReport report)
{
    stack.push(Util::localizedString("AlbumMetadataChangesSave"),
               albumRestoreAction(stack, std::make_shared<const AlbumEditRecord>(std::move(record)), std::move(report)));
}

bool runAlbumEditRestore(UndoStack& stack, const AlbumEditRecord& record, const EditFailureReport& report)
{
    // Refused before any file is touched, since the library step could not follow.
    if (!record.database) {
        if (report) report(metadataLibrarySaveErrorText());
        return false;
    }
    std::vector<std::string> paths;
    for (const Tags::TrackFileInfo& file : record.tagsBefore) paths.push_back(file.path);
    AlbumEditRecord inverse;
    const JournalledTagSave save = saveTagsJournalled(
        *record.database, paths, true,
        [&](Data::TagSaveJournal* journal) { return rewriteFileTags(record.tagsBefore, record.artworkChanged, journal); },
        [&](const AlbumFileWrite&, const Data::TagSaveJournal* journal) {
            // Fills `inverse` with the rows as they stood before this step, and only once its
            // savepoint is committed; a failed step leaves it empty.
            return restoreAlbumInLibrary(record, inverse, journal, record.retaggedFiles);
        });
    if (!save.saved()) {
        if (report) report(tagSaveErrorText(save));
        return false;
    }
    // Set after the library step, which replaces `inverse` as a whole and would drop tags stored
    // earlier. These are the tags the files held just before this restore, so the opposite action
    // writes them back.
    inverse.tagsBefore = save.files.tagsBefore;
    inverse.retaggedFiles = record.retaggedFiles;
    // Reached only when files and rows both stand. The same call serves a redo, whose inverse is
    // the next undo, and `report` goes along so that later failures are told in the same place.
    stack.pushRedo(albumRestoreAction(stack, std::make_shared<const AlbumEditRecord>(std::move(inverse)), report));
    return true;
}

}  // namespace Corvelane::Controller::Editor
