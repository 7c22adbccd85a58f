// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour terms and state rules every drawing chooses its colours by, one table for both
// halves of the artwork. A rule is an ordered list of conditions on the flags of a call; the
// first that holds names the colour. Flags a drawing does not take count as false, except
// `enabled`, which counts as true (the defaults of Flags).

#include "artwork/draw/Colour.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Corvelane::Artwork {

struct Flags {
    bool darkMode = false;
    bool enabled = true;
    bool pressed = false;
    bool active = false;
    bool operator==(const Flags&) const = default;
};

// The colours a rule can name; all but highlightBlue depend on darkMode, iconBase on enabled.
enum class Term {
    iconNormal,
    iconDisabled,
    iconBase,
    iconStrong,
    iconStrongBlack,
    highlightBlue,
    ratingStar,
    alertRed,
    buttonBack,
    coverCircle,
    rowIdle,
    slate,
    checkRest,
    settingsText,
    black,
    disclosureRest,
    tileVeil,
    white,
    badgeDark,
    qobuzWords,
    tidalLogo,
    hraMark,
    tileLight,
};

// iconNormal: grey 0.784 dark, 0.463 light. iconDisabled: grey 0.431 dark, 0.725 light.
// iconBase: iconNormal when enabled, else iconDisabled. iconStrong: white dark, grey 0.29 light.
// iconStrongBlack: white dark, black light. highlightBlue: the palette's. rowIdle: white dark,
// grey 0.463 light. slate: (0.459, 0.459, 0.522) in both. checkRest: slate at brightness 0.3 dark,
// buttonBack_light light. settingsText: settingsText_dark dark, whiteTextColor light. black:
// opaque black. disclosureRest: grey 0.412 dark, whiteTextColor light. tileVeil: (0.094, 0.102,
// 0.11) in both (painted at alpha 0.8). white: the palette's in both. badgeDark: (0.133, 0.141,
// 0.137) in both. qobuzWords: (1, 0.999, 0.996) dark, (0, 0.006, 0.026) light. tidalLogo: white dark, (0.235, 0.251,
// 0.259) light. hraMark: (1, 0.999, 0.996) dark, (0.182, 0.193, 0.212) light. tileLight: (0.948,
// 0.949, 0.946) in both. Made on each call.
Colour termColour(Term term, const Flags& flags);

enum class Rule {
    // pressed -> iconStrong; otherwise iconBase (pressed wins over disabled).
    highlightOnPress,
    // not enabled -> iconDisabled; pressed -> iconNormal; otherwise iconStrong.
    dimOnPress,
    // pressed -> iconStrongBlack; enabled and active -> highlightBlue; otherwise iconBase.
    toggleOnPress,
    // active -> highlightBlue; otherwise iconBase (active wins over disabled).
    blueOnActive,
    // iconBase whatever else: the drawings without a pressed look.
    iconBase,
    // The header's filter button: active -> highlightBlue; pressed -> iconStrongBlack;
    // otherwise iconBase.
    filterButton,
    // The folder and genre browse icons: active -> highlightBlue; pressed -> iconNormal;
    // otherwise iconStrong.
    browse,
    // The button faces whose colour is not chosen by the flags at all (backgrounds).
    fixed,
    // iconNormal whatever else, enabled included: the figures drawn without state.
    iconNormal,
    // The rating star's fill: not active -> iconDisabled (whatever pressed); pressed ->
    // iconNormal; otherwise ratingStar.
    ratingStar,
    // The rating star's outline: not active -> iconDisabled; otherwise ratingStar.
    ratingStarOutline,
    // The alert disc: alertRed in both modes.
    alert,
    // The bordered panel: buttonBack.
    borderedView,
    // The missing cover's disc: coverCircle.
    missingCover,
    // The track row's buttons: pressed -> iconNormal; active -> highlightBlue; enabled ->
    // rowIdle; otherwise slate (a light pressed button looks like an idle one).
    rowButton,
    // The check mark: enabled and active -> ratingStar (white, whiteTextColor); active -> slate;
    // otherwise checkRest.
    checkMark,
    // Titles of the filter button: not enabled -> slate; otherwise ratingStar.
    filterTitle,
    // The settings plus and minus: pressed -> highlightBlue; not enabled -> slate; otherwise
    // settingsText.
    plusMinus,
    // The alert button: pressed -> highlightBlue; otherwise alertRed.
    alertButton,
    // highlightBlue whatever else: the outlines of the titled faces, the slider knob.
    blue,
    // The settings device button: pressed -> highlightBlue; otherwise buttonBack.
    deviceButton,
    // The selected album's veil: black (painted at alpha 0.8).
    albumVeil,
    // The playlists tree's disclosure: pressed -> highlightBlue; not enabled -> slate;
    // otherwise disclosureRest.
    playlistDisclosure,
    // The album tile's heart: active -> highlightBlue; pressed -> iconNormal; otherwise
    // iconStrong (its inside is left unpainted unless active).
    favoriteOverlay,
    // The album tile's plain veil: tileVeil (painted at alpha 0.8).
    tileVeil,
    // White whatever else: the playing album's loudspeaker.
    white,
    // The analysis logo's level bars: not enabled -> iconDisabled; otherwise highlightBlue
    // (whatever pressed says).
    signalAuditBars,
    // The playlist-folder mark: not enabled -> slate; otherwise ratingStar (white dark,
    // whiteTextColor light).
    playlistFolderMark,
    // The plays-with badge's pill and emblem: badgeDark in both appearances.
    badgeDark,
    // The Qobuz logos' wordmark: qobuzWords (the emblem's colours do not change).
    qobuzWords,
    // The TIDAL logo: tidalLogo.
    tidalLogo,
    // The HRA logo's box and words: hraMark.
    hraMark,
    // The onboarding tiles' line work: tileLight in both appearances.
    tileLight,
};

enum class Condition { always, pressed, notEnabled, active, notActive, enabledAndActive, enabled };

struct RuleStep {
    Condition condition = Condition::always;
    Term term = Term::iconBase;
};

// The rule's steps in the order they are tried; the last is always Condition::always.
const std::vector<RuleStep>& ruleSteps(Rule rule);
Term ruleTerm(Rule rule, const Flags& flags);
Colour ruleColour(Rule rule, const Flags& flags);
const char* ruleName(Rule rule);
// A rule by any of its names, including the other half's ("grey state colour" is
// highlightOnPress, "toggle colour" toggleOnPress, "enabled grey" iconBase, ...).
std::optional<Rule> ruleNamed(std::string_view name);

}  // namespace Corvelane::Artwork
