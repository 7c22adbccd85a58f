// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/PlaybackProblems.h"

#include "audio/source/LocationText.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"

#include <filesystem>

namespace Corvelane::Controller {

namespace {

// Maps each problem to the key under which localizedString finds the info line's text. The same
// enumerators are listed again in logReason, so a new problem needs a case in both, or it gets an
// empty key here and no reason in the log.
const char* textKey(PlaybackProblem problem)
{
    // There is no default label, so a compiler that checks switches over enums can point out an
    // enumerator without a case.
    switch (problem) {
    case PlaybackProblem::missingFile: return "PlaybackProblemMissingFile";
    case PlaybackProblem::refusedFile: return "PlaybackProblemRefusedFile";
    case PlaybackProblem::cutShort: return "PlaybackProblemCutShort";
    case PlaybackProblem::deviceLost: return "PlaybackProblemDeviceLost";
    case PlaybackProblem::deviceTaken: return "PlaybackProblemDeviceTaken";
    case PlaybackProblem::deviceNotAnswering: return "PlaybackProblemDeviceNotAnswering";
    case PlaybackProblem::noStream: return "PlaybackProblemNoStream";
    case PlaybackProblem::refusedStream: return "PlaybackProblemRefusedStream";
    case PlaybackProblem::signedOut: return "PlaybackProblemSignedOut";
    case PlaybackProblem::notAvailable: return "PlaybackProblemNotAvailable";
    case PlaybackProblem::sessionExpired: return "PlaybackProblemSessionExpired";
    case PlaybackProblem::streamFailed: return "PlaybackProblemStreamFailed";
    case PlaybackProblem::streamCutShort: return "PlaybackProblemStreamCutShort";
    case PlaybackProblem::streamCutShortBecause: return "PlaybackProblemStreamCutShortBecause";
    case PlaybackProblem::streamStalled: return "PlaybackProblemStreamStalled";
    case PlaybackProblem::streamReconnected: return "PlaybackProblemStreamReconnected";
    case PlaybackProblem::stationSlow: return "PlaybackProblemStationSlow";
    case PlaybackProblem::streamSlow: return "PlaybackProblemStreamSlow";
    case PlaybackProblem::slowToLoad: return "PlaybackProblemSlowToLoad";
    case PlaybackProblem::hostNotAnswering: return "PlaybackProblemHostNotAnswering";
    case PlaybackProblem::lookupFailed: return "PlaybackProblemLookupFailed";
    case PlaybackProblem::streamRefused: return "PlaybackProblemStreamRefused";
    case PlaybackProblem::previewOnly: return "PlaybackProblemPreviewOnly";
    }
    // Reached only by a value that has no case above. The result is still a valid C string, since
    // a null pointer could not be turned into the std::string the text is built from.
    return "";
}

// Kept in English whatever the interface language: the log is read by whoever fixes things.
const char* logReason(PlaybackProblem problem)
{
    switch (problem) {
    case PlaybackProblem::missingFile: return "skipped, the file is missing";
    case PlaybackProblem::refusedFile: return "skipped, the file is damaged or not a kind that plays";
    case PlaybackProblem::cutShort: return "ended early, reading the file failed part-way";
    case PlaybackProblem::deviceLost: return "playback stopped, the device is no longer available";
    case PlaybackProblem::deviceTaken: return "playback stopped, another sender or application took the device";
    case PlaybackProblem::deviceNotAnswering: return "playback stopped, the device does not answer";
    case PlaybackProblem::noStream: return "skipped, the service gave no stream";
    case PlaybackProblem::refusedStream: return "skipped, the service gave an address that is no web stream";
    case PlaybackProblem::signedOut: return "playback stopped, the service was signed out";
    case PlaybackProblem::notAvailable: return "skipped, not available in your country";
    case PlaybackProblem::sessionExpired: return "skipped, your session has expired: sign in again";
    case PlaybackProblem::streamFailed: return "skipped, the stream could not be had from its host";
    case PlaybackProblem::streamCutShort: return "ended early, its stream stopped coming from the service";
    // The trailing comma and space are meant to be continued: playbackProblemLogLine appends the
    // detail straight after them. The same holds for lookupFailed and streamRefused, and these
    // three must match the test for `detailed` there.
    case PlaybackProblem::streamCutShortBecause: return "ended early, ";
    case PlaybackProblem::streamStalled: return "stalled, waiting for its stream to come again";
    case PlaybackProblem::streamReconnected: return "its host closed the stream, reconnected";
    case PlaybackProblem::stationSlow: return "stalled again, the station sends slower than it plays";
    case PlaybackProblem::streamSlow: return "stalled again, its host sends it slower than it plays";
    case PlaybackProblem::slowToLoad: return "still loading, its host sends it slowly";
    case PlaybackProblem::hostNotAnswering: return "still loading, its host has not answered yet";
    case PlaybackProblem::lookupFailed: return "skipped, ";
    case PlaybackProblem::streamRefused: return "skipped, the stream could not be had: ";
    case PlaybackProblem::previewOnly: return "only a preview plays, the service gave a sample of the track";
    }
    // Never null, because playbackProblemLogLine adds this pointer to a std::string.
    return "";
}

// Tells whether `location` is to be read as a file's place. For the other problems it already is a
// name to show (a device, a track, a service) and must not be taken apart as a path.
bool namesAFile(PlaybackProblem problem)
{
    return problem == PlaybackProblem::missingFile || problem == PlaybackProblem::refusedFile
        || problem == PlaybackProblem::cutShort;
}

// The name a user knows the file by; an address that is no file is shown as the log shows it.
std::string shownName(PlaybackProblem problem, const std::string& location)
{
    // Such a name goes out unchanged: a track title with a slash in it would lose its first half
    // if it went through filename().
    if (!namesAFile(problem))
        return location;
    const std::string path = Util::fileUrlToPath(location);
    // An empty path means the location is no file, as when cutShort is told of a stream.
    if (path.empty())
        return Audio::shownLocation(location);
    const std::string name = std::filesystem::path(path).filename().string();
    // A path that ends in a slash has an empty filename: "/music/" gives "", and the whole path is
    // shown instead of nothing.
    return name.empty() ? path : name;
}

}  // namespace

// Puts a reader's failure into words in the interface language. The result fits the `detail`
// parameter of the two functions that build a problem's text and log line.
std::string streamFailureText(const File::StreamFailure& failure)
{
    using Kind = File::StreamFailureKind;
    switch (failure.kind) {
    case Kind::status:
        // The one kind that carries a number: a status of 404 is passed as "404" to fill the
        // text's placeholder.
        return Util::fillPlaceholders(Util::localizedString("StreamFailureStatus"), {std::to_string(failure.status)});
    case Kind::webPage: return Util::localizedString("StreamFailureWebPage");
    case Kind::redirectLoop: return Util::localizedString("StreamFailureRedirectLoop");
    case Kind::tooManyRedirects: return Util::localizedString("StreamFailureTooManyRedirects");
    case Kind::plainHttpRedirect: return Util::localizedString("StreamFailurePlainHttpRedirect");
    case Kind::redirectNotWeb: return Util::localizedString("StreamFailureRedirectNotWeb");
    case Kind::hostNotFound: return Util::localizedString("StreamFailureHostNotFound");
    case Kind::connectionRefused: return Util::localizedString("StreamFailureConnectionRefused");
    case Kind::connectionReset: return Util::localizedString("StreamFailureConnectionReset");
    case Kind::notSecure: return Util::localizedString("StreamFailureNotSecure");
    case Kind::unreadable: return Util::localizedString("StreamFailureUnreadable");
    case Kind::certificateExpired: return Util::localizedString("StreamFailureCertificateExpired");
    case Kind::certificateName: return Util::localizedString("StreamFailureCertificateName");
    case Kind::certificateUntrusted: return Util::localizedString("StreamFailureCertificateUntrusted");
    case Kind::silent: return Util::localizedString("StreamFailureSilent");
    case Kind::playlist: return Util::localizedString("StreamFailurePlaylist");
    case Kind::changed: return Util::localizedString("StreamFailureChanged");
    }
    // A kind without a case gives an empty detail, so the line built from it names no cause.
    return {};
}

// Finds the reason after the event, by looking at the disk again, so the answer is about the file
// as it is now and not as it was when the load was refused.
PlaybackProblem whyRefused(const std::string& location)
{
    const std::string path = Util::fileUrlToPath(location);
    if (path.empty())
        return PlaybackProblem::refusedFile;
    // With an error_code, exists() reports a failed check here instead of throwing.
    std::error_code error;
    // Both conditions count. A file that is not there gives false with no error. A check that
    // itself fails, for instance in a directory that may not be searched, gives false with the
    // error set, and the file is not called missing on that evidence.
    if (!std::filesystem::exists(path, error) && !error)
        return PlaybackProblem::missingFile;
    return PlaybackProblem::refusedFile;
}

std::string playbackProblemText(PlaybackProblem problem, const std::string& location, const std::string& detail)
{
    // The order of the values matters to the localized texts: the name comes first, the detail
    // second. The detail is handed over for every problem, even when it is empty.
    return Util::fillPlaceholders(Util::localizedString(textKey(problem)), {shownName(problem, location), detail});
}

// Builds "Playback: subject: reason". For deviceLost and a location of "DAC" that is "Playback:
// the device DAC: playback stopped, the device is no longer available".
std::string playbackProblemLogLine(PlaybackProblem problem, const std::string& location, const std::string& detail)
{
    const bool device = problem == PlaybackProblem::deviceLost || problem == PlaybackProblem::deviceTaken ||
                        problem == PlaybackProblem::deviceNotAnswering;
    // A file goes through shownLocation here and is not cut to its bare name as in shownName, so
    // two files of the same name in different folders need not look alike.
    const std::string subject = device                                  ? "the device " + location
                                : namesAFile(problem)                   ? Audio::shownLocation(location)
                                                                        : location;
    // The problems whose reason in logReason is left open at its end. Any other problem drops its
    // detail from the log, though playbackProblemText still receives it.
    const bool detailed = problem == PlaybackProblem::lookupFailed || problem == PlaybackProblem::streamRefused ||
                          problem == PlaybackProblem::streamCutShortBecause;
    // For lookupFailed, a location of "Song" and a detail of "no answer" give "Playback: Song:
    // skipped, no answer".
    return "Playback: " + subject + ": " + logReason(problem) + (detailed ? detail : "");
}

}  // namespace Corvelane::Controller
