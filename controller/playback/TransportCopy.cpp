// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/TransportCopy.h"

#include <utility>

namespace Corvelane::Controller {

namespace {

// Stores the value and says whether it differs from the one shown.
template <typename T>
bool changed(std::optional<T>& shown, const T& value)
{
    // An empty record counts as different, so the first write passes even when it is 0, false or
    // an empty string. With setSliderValue(0.0) called twice on a fresh copy, the first call
    // returns true here and reaches the view, the second returns false.
    if (shown && *shown == value)
        return false;
    // Stored before the caller writes to the view, so a view that calls back with the same value
    // while it is being written to stops at the test above.
    shown = value;
    return true;
}

}  // namespace

// A null target is replaced by a NullTransportView, so m_target is never null here and the setters
// use it without a test. Nothing is recorded yet, so there is nothing to replay.
TransportCopy::TransportCopy(std::shared_ptr<TransportView> target)
    : m_target(target ? std::move(target) : std::make_shared<NullTransportView>())
{
}

// The record survives the change of view; the view left behind gets no further writes from here. A
// null view is replaced as in the constructor, and values written meanwhile are still recorded for
// the next one.
void TransportCopy::retarget(std::shared_ptr<TransportView> view)
{
    m_target = view ? std::move(view) : std::make_shared<NullTransportView>();
    // Has to follow the assignment, since the replay writes into whatever m_target points to.
    m_replay();
}

// The view itself is not touched and goes on showing what it has. A retarget directly afterwards
// would write nothing, because the replay skips empty records.
void TransportCopy::forget()
{
    m_shown = Shown{};
}

// The order of the copy: buttons first, then the track, the times, the volume, the device.
void TransportCopy::m_replay()
{
    // The replay calls the view directly. Through this class's own setters each value would equal
    // its record and be dropped, leaving the new view unfilled. Values never written are skipped,
    // so there the new view keeps its own defaults.
    TransportView& v = *m_target;
    const Shown& s = m_shown;
    if (s.enabledMask) v.setTransportEnabled(*s.enabledMask);
    if (s.playState) v.showPlayState(s.playState->first, s.playState->second);
    if (s.lock) v.setLockState(s.lock->first, s.lock->second);
    if (s.trackActive) v.setTrackActive(*s.trackActive);
    // Two levels of optional: the outer one says whether the line was ever written, the inner one
    // may be empty and is then passed on as such.
    if (s.infoLine) v.showInfoLine(*s.infoLine);
    if (s.shuffle) v.setShuffle(*s.shuffle);
    if (s.repeatMode) v.setRepeatMode(*s.repeatMode);
    if (s.cover) v.setCover(*s.cover);
    if (s.favorite) v.setFavorite(*s.favorite);
    if (s.item) v.setTrackItem(*s.item);
    if (s.title) v.setTrackTitle(*s.title);
    if (s.grouping) v.setGrouping(*s.grouping);
    if (s.movement) v.setMovement(*s.movement);
    // The maximum goes before the value, so a slider that limits its value to its range does not
    // cut the position against an old maximum.
    if (s.sliderMaximum) v.setSliderMaximum(*s.sliderMaximum);
    if (s.sliderValue) v.setSliderValue(*s.sliderValue);
    if (s.position) v.setPositionText(*s.position);
    if (s.positionColour) v.setPositionColour(*s.positionColour);
    if (s.duration) v.setDurationText(*s.duration);
    if (s.loadStatus) v.setLoadStatus(*s.loadStatus);
    if (s.waveform) v.setWaveform(*s.waveform);
    if (s.waveformShown) v.setWaveformShown(*s.waveformShown);
    if (s.sourceService) v.setSourceService(*s.sourceService);
    if (s.sourceIcon) v.setSourceIcon(*s.sourceIcon);
    if (s.hiResBadge) v.setHiResBadge(*s.hiResBadge);
    if (s.technical) v.setTechnicalInfo(*s.technical);
    if (s.album) v.setAlbumLinks(*s.album);
    if (s.composer) v.setComposerLinks(*s.composer);
    if (s.artists) v.setArtistLinks(*s.artists);
    if (s.remaining) v.setRemainingTracks(*s.remaining);
    // Range before value, for the same reason as with the position slider.
    if (s.volumeRange) v.setVolumeRange(s.volumeRange->first, s.volumeRange->second);
    if (s.volumeValue) v.setVolumeValue(s.volumeValue->first, s.volumeValue->second);
    if (s.volumeEnabled) v.setVolumeEnabled(*s.volumeEnabled);
    if (s.muted) v.setMuted(*s.muted);
    if (s.volumeSteps) v.setVolumeStepsEnabled(*s.volumeSteps);
    if (s.volumeShown) v.setVolumeControlsShown(*s.volumeShown);
    if (s.volumeText) v.setVolumeText(*s.volumeText);
    if (s.deviceRate) v.setDeviceRateText(*s.deviceRate);
    if (s.integerMode) v.setIntegerModeText(s.integerMode->first, s.integerMode->second);
    if (s.deviceMqa) v.setDeviceMqaIcon(*s.deviceMqa);
    if (s.nextTrack) v.setNextTrack(*s.nextTrack);
    if (s.deviceButton) v.setDeviceButtonEnabled(*s.deviceButton);
}

// State and mask are compared as a pair, so a change in either sends both: (1, 3) followed by (1,
// 7) reaches the view. This mask is recorded apart from the one of setTransportEnabled; neither
// write updates the other's record.
void TransportCopy::showPlayState(int state, int enabledMask)
{
    if (changed(m_shown.playState, std::pair(state, enabledMask))) m_target->showPlayState(state, enabledMask);
}
void TransportCopy::setTransportEnabled(int mask)
{
    if (changed(m_shown.enabledMask, mask)) m_target->setTransportEnabled(mask);
}
void TransportCopy::setLockState(bool locked, bool paused)
{
    if (changed(m_shown.lock, std::pair(locked, paused))) m_target->setLockState(locked, paused);
}
void TransportCopy::setTrackActive(bool active)
{
    if (changed(m_shown.trackActive, active)) m_target->setTrackActive(active);
}
void TransportCopy::setShuffle(bool on)
{
    if (changed(m_shown.shuffle, on)) m_target->setShuffle(on);
}
void TransportCopy::setRepeatMode(int mode)
{
    if (changed(m_shown.repeatMode, mode)) m_target->setRepeatMode(mode);
}
void TransportCopy::setPositionText(const std::string& text)
{
    if (changed(m_shown.position, text)) m_target->setPositionText(text);
}
void TransportCopy::setDurationText(const std::string& text)
{
    if (changed(m_shown.duration, text)) m_target->setDurationText(text);
}
// Kept apart from the text, so the colour can change while the position text stays the same, and
// the other way round.
void TransportCopy::setPositionColour(PositionColour colour)
{
    if (changed(m_shown.positionColour, colour)) m_target->setPositionColour(colour);
}
void TransportCopy::setSliderMaximum(double frames)
{
    if (changed(m_shown.sliderMaximum, frames)) m_target->setSliderMaximum(frames);
}
// Compared exactly, without a tolerance: 44100.0 followed by 44100.5 is a new value and moves the
// slider.
void TransportCopy::setSliderValue(double frames)
{
    if (changed(m_shown.sliderValue, frames)) m_target->setSliderValue(frames);
}
void TransportCopy::setWaveformShown(bool on)
{
    if (changed(m_shown.waveformShown, on)) m_target->setWaveformShown(on);
}
void TransportCopy::setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> waveform)
{
    // The pointers are compared, not the points, so a changed waveform has to arrive in a new
    // vector. The record holds a reference to the last one, so its address cannot be reused by a
    // new one meanwhile. The record is copied before the move.
    if (changed(m_shown.waveform, waveform)) m_target->setWaveform(std::move(waveform));
}
void TransportCopy::setLoadStatus(const TransportLoadStatus& status)
{
    if (changed(m_shown.loadStatus, status)) m_target->setLoadStatus(status);
}
// The line is also the paused notice's, which the bridge takes back by asking the view:
// every write reaches it.
void TransportCopy::showInfoLine(const std::optional<std::string>& text)
{
    // Recorded without a comparison; the record serves the replay alone.
    m_shown.infoLine = text;
    m_target->showInfoLine(text);
}
std::string TransportCopy::infoLine() const
{
    // Asks the view rather than the record, so the answer is what the view reports at this moment.
    return m_target->infoLine();
}
void TransportCopy::setTrackItem(const std::string& item)
{
    if (changed(m_shown.item, item)) m_target->setTrackItem(item);
}
void TransportCopy::setTrackTitle(const std::string& title)
{
    if (changed(m_shown.title, title)) m_target->setTrackTitle(title);
}
void TransportCopy::setGrouping(const std::string& text)
{
    if (changed(m_shown.grouping, text)) m_target->setGrouping(text);
}
void TransportCopy::setMovement(const std::string& text)
{
    if (changed(m_shown.movement, text)) m_target->setMovement(text);
}
void TransportCopy::setAlbumLinks(const std::vector<Data::LinkItem>& links)
{
    // Lists are compared link by link and in order. An empty list is a value too: after a filled
    // one it reaches the view and replaces the old links.
    if (changed(m_shown.album, links)) m_target->setAlbumLinks(links);
}
void TransportCopy::setComposerLinks(const std::vector<Data::LinkItem>& links)
{
    if (changed(m_shown.composer, links)) m_target->setComposerLinks(links);
}
void TransportCopy::setArtistLinks(const std::vector<Data::LinkItem>& links)
{
    if (changed(m_shown.artists, links)) m_target->setArtistLinks(links);
}
void TransportCopy::setCover(std::shared_ptr<const std::vector<std::uint8_t>> picture)
{
    // Compared by pointer like the waveform: the same picture loaded into a second vector is sent
    // again. A null pointer counts as a value, so the first null reaches the view and a repeated
    // one does not.
    if (changed(m_shown.cover, picture)) m_target->setCover(std::move(picture));
}
void TransportCopy::setFavorite(bool on)
{
    if (changed(m_shown.favorite, on)) m_target->setFavorite(on);
}
void TransportCopy::setSourceIcon(SourceIconKind kind)
{
    if (changed(m_shown.sourceIcon, kind)) m_target->setSourceIcon(kind);
}
void TransportCopy::setSourceService(std::int32_t service)
{
    if (changed(m_shown.sourceService, service)) m_target->setSourceService(service);
}
void TransportCopy::setHiResBadge(HiResBadge badge)
{
    if (changed(m_shown.hiResBadge, badge)) m_target->setHiResBadge(badge);
}
void TransportCopy::setTechnicalInfo(const std::string& text)
{
    if (changed(m_shown.technical, text)) m_target->setTechnicalInfo(text);
}
void TransportCopy::setRemainingTracks(std::uint64_t count)
{
    if (changed(m_shown.remaining, count)) m_target->setRemainingTracks(count);
}
void TransportCopy::setVolumeText(const std::string& text)
{
    if (changed(m_shown.volumeText, text)) m_target->setVolumeText(text);
}
void TransportCopy::setVolumeRange(double minimum, double maximum)
{
    // Both ends are one value: moving just the minimum sends the maximum along with it.
    if (changed(m_shown.volumeRange, std::pair(minimum, maximum))) m_target->setVolumeRange(minimum, maximum);
}
void TransportCopy::setVolumeValue(double value, double barValue)
{
    if (changed(m_shown.volumeValue, std::pair(value, barValue))) m_target->setVolumeValue(value, barValue);
}
void TransportCopy::setVolumeEnabled(bool enabled)
{
    if (changed(m_shown.volumeEnabled, enabled)) m_target->setVolumeEnabled(enabled);
}
void TransportCopy::setMuted(bool muted)
{
    // The recorded volume value and text stay as they are when mute changes.
    if (changed(m_shown.muted, muted)) m_target->setMuted(muted);
}
void TransportCopy::setVolumeStepsEnabled(bool enabled)
{
    if (changed(m_shown.volumeSteps, enabled)) m_target->setVolumeStepsEnabled(enabled);
}
void TransportCopy::setVolumeControlsShown(bool shown)
{
    // Hiding the controls does not hold back writes to the range, value or text; they still reach
    // the view while it hides them.
    if (changed(m_shown.volumeShown, shown)) m_target->setVolumeControlsShown(shown);
}
void TransportCopy::setDeviceRateText(const std::string& text)
{
    if (changed(m_shown.deviceRate, text)) m_target->setDeviceRateText(text);
}
void TransportCopy::setIntegerModeText(const std::string& text, bool on)
{
    // Text and flag travel together, so the same text with the flag switched is written again.
    if (changed(m_shown.integerMode, std::pair(text, on))) m_target->setIntegerModeText(text, on);
}
void TransportCopy::setDeviceMqaIcon(bool shown)
{
    if (changed(m_shown.deviceMqa, shown)) m_target->setDeviceMqaIcon(shown);
}
void TransportCopy::setNextTrack(const std::optional<std::string>& title)
{
    // An empty title is recorded as a value of its own, distinct from never written: the first one
    // reaches the view, and a retarget passes it on to the next.
    if (changed(m_shown.nextTrack, title)) m_target->setNextTrack(title);
}
void TransportCopy::setDeviceButtonEnabled(bool enabled)
{
    if (changed(m_shown.deviceButton, enabled)) m_target->setDeviceButtonEnabled(enabled);
}

}  // namespace Corvelane::Controller
