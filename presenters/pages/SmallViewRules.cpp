// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/SmallViewRules.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace Corvelane::Controller {

namespace {

// Turns plain values into what a few small views show: credits flattened into rows, the link for a
// contributor, an album's credits gathered from its tracks, a letter's colour and the artist
// editor's header. No function keeps state between calls; the caller passes in the inputs and
// holds the result. The two row tests work on the list creditRows builds and rely on its order.
// The key below is written by albumCredits as a role and matched by creditLinkItem as exact text.
constexpr const char* kComposerRole = "tracksListColHeader_Composer";

}  // namespace

// Counts of {2, 0, 1} give the rows (0,0), (0,1), (2,0). The empty credit is skipped but not
// renumbered, so `credit` still indexes the caller's own list.
std::vector<CreditRow> creditRows(const std::vector<std::size_t>& contributorCounts)
{
    std::vector<CreditRow> rows;
    for (std::size_t credit = 0; credit < contributorCounts.size(); ++credit)
        for (std::size_t contributor = 0; contributor < contributorCounts[credit]; ++contributor)
            rows.push_back({credit, contributor});
    return rows;
}

// Contributor 0 marks the start of a credit, so looking one row ahead is enough: with (0,0),
// (0,1), (2,0) only row 1 gets a separator. Adding to `row` instead of subtracting from the size
// keeps an empty list from wrapping round.
bool creditRowDrawsSeparator(const std::vector<CreditRow>& rows, std::size_t row)
{
    return row + 1 < rows.size() && rows[row + 1].contributor == 0;
}

bool creditRowShowsRole(const std::vector<CreditRow>& rows, std::size_t row)
{
    return row < rows.size() && rows[row].contributor == 0;
}

Data::LinkItem creditLinkItem(const Streaming::CreditContributor& contributor, const std::string& role)
{
    Data::LinkItem item;
    item.name = contributor.name;
    item.isComposer = role == kComposerRole;
    item.linkEnabled = contributor.link.has_value();
    // Without a link, the id, service and source keep the item's defaults.
    if (contributor.link) {
        item.id = contributor.link->id;
        item.streamingService = contributor.link->service;
        item.objectSource = contributor.link->service ? Data::ObjectSource::streamingTemp : Data::ObjectSource::library;
    }
    return item;
}

std::vector<Streaming::Credit> albumCredits(const std::vector<TrackCredits>& tracks)
{
    using Name = std::optional<std::string> TrackCredits::*;
    using Id = std::optional<std::int64_t> TrackCredits::*;
    // Member pointers let one loop serve the four roles; the order of this array is the order of
    // the result.
    const std::tuple<const char*, Name, Id> roles[] = {
        {kComposerRole, &TrackCredits::composer, &TrackCredits::composerId},
        {"tracksListColHeader_Soloist", &TrackCredits::soloist, &TrackCredits::soloistId},
        {"tracksListColHeader_Conductor", &TrackCredits::conductor, &TrackCredits::conductorId},
        {"tracksListColHeader_Ensemble", &TrackCredits::ensemble, &TrackCredits::ensembleId},
    };
    std::vector<Streaming::Credit> credits;
    for (const auto& [key, nameOf, idOf] : roles) {
        Streaming::Credit credit{key, {}};
        for (const auto& track : tracks) {
            const auto& name = track.*nameOf;
            // Only spaces and tabs count as blank. A name that passes is kept untrimmed and
            // compared exactly, so two spellings make two people.
            if (!name || name->find_first_not_of(" \t") == std::string::npos) continue;
            auto& people = credit.contributors;
            auto found = std::find_if(people.begin(), people.end(), [&](const auto& c) { return c.name == *name; });
            // The insertion may move the vector's storage, so `found` must be taken from its
            // return value.
            if (found == people.end()) found = people.insert(people.end(), {*name, std::nullopt});
            // The first positive id wins. If track 1 names a person without an id, track 2 gives 7
            // and track 3 gives 9, the link is 7.
            if (!found->link && (track.*idOf).value_or(0) > 0) found->link = Streaming::CreditLink{*(track.*idOf), std::nullopt};
        }
        if (!credit.contributors.empty()) credits.push_back(std::move(credit));
    }
    return credits;
}

IndexLetterTextColor indexLetterTextColor(bool pressed, bool pointerInside)
{
    if (pressed) return IndexLetterTextColor::highlightedText;
    return pointerInside ? IndexLetterTextColor::text : IndexLetterTextColor::tertiaryText;
}

void applyArtistEditorButtons(bool modified, ArtistEditorHeaderState& state)
{
    state.noSaveConstraintPriority = modified ? 1.0f : 995.0f;
    state.saveHidden = !modified;
    state.revertHidden = !modified;
}

ArtistEditorHeaderState artistEditorHeaderState(const ArtistEditorHeaderInput& input)
{
    ArtistEditorHeaderState state;
    if (input.hasPictureBytes) {
        state.background = ArtistEditorHeaderState::Background::picture;
        state.blurShown = true;
    } else {
        // A streaming picture on its way keeps the background it has.
        const bool pictureComing = (input.editKind == 3 || input.artistFromStreaming) && !input.imageAddress.empty();
        // Otherwise the background stays at its default, `unchanged`. An edit kind of 3 with an
        // empty address and no stored picture still gives the missing-picture image.
        if (!input.storedPicture && !pictureComing) state.background = ArtistEditorHeaderState::Background::missingPicture;
        state.blurShown = false;
    }
    state.headerName = input.editedName;
    state.name = input.editedName;
    state.nameEnabled = input.editable;
    state.sortName = input.editedSortName;
    state.sortNameEnabled = input.editable;
    state.pictureEditable = input.editable && !input.streamingArtist;
    state.pictureChangeEnabled = input.editable;
    state.pictureChangeHidden = input.streamingArtist;
    applyArtistEditorButtons(input.modified, state);
    return state;
}

}  // namespace Corvelane::Controller
