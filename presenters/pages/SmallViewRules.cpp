// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/SmallViewRules.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Controller {

std::vector<CreditRow> creditRows(const std::vector<std::size_t>& contributorCounts)
{
    std::vector<CreditRow> rows;
    for (std::size_t credit = 0; credit < contributorCounts.size(); ++credit)
        for (std::size_t contributor = 0; contributor < contributorCounts[credit]; ++contributor)
            rows.push_back({credit, contributor});
    return rows;
}

bool creditRowDrawsSeparator(const std::vector<CreditRow>& rows, std::size_t row)
{
    return row + 1 < rows.size() && rows[row + 1].contributor == 0;
}

bool creditRowShowsRole(const std::vector<CreditRow>& rows, std::size_t row)
{
    return row < rows.size() && rows[row].contributor == 0;
}

std::vector<PageCredit> albumCredits(const std::vector<TrackCredits>& tracks)
{
    using Member = std::optional<std::string> TrackCredits::*;
    const std::pair<const char*, Member> roles[] = {
        {"tracksListColHeader_Composer", &TrackCredits::composer},
        {"tracksListColHeader_Soloist", &TrackCredits::soloist},
        {"tracksListColHeader_Conductor", &TrackCredits::conductor},
        {"tracksListColHeader_Ensemble", &TrackCredits::ensemble},
    };
    std::vector<PageCredit> credits;
    for (const auto& [key, member] : roles) {
        PageCredit credit{key, {}};
        for (const auto& track : tracks) {
            const auto& name = track.*member;
            if (!name || name->find_first_not_of(" \t") == std::string::npos) continue;
            if (std::find(credit.names.begin(), credit.names.end(), *name) == credit.names.end())
                credit.names.push_back(*name);
        }
        if (!credit.names.empty()) credits.push_back(std::move(credit));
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
