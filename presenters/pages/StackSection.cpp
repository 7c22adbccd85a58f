// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StackSection.h"

namespace Corvelane::Data {

// Compares sections by the content they list, so two that differ only in title, record or
// breadcrumb settings are equal, and builds the section pages start from.
bool StackSection::operator==(const StackSection& other) const
{
    return kind == other.kind && service == other.service && integerId == other.integerId &&
           stringId == other.stringId && otherIntegerId == other.otherIntegerId &&
           streamingArtistId == other.streamingArtistId && otherStringId == other.otherStringId &&
           option == other.option;
}

StackSection pageSection(StackContentKind kind)
{
    StackSection section;
    section.kind = kind;
    // Differs from the struct's own default of 0, which operator== would tell apart.
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    return section;
}

}  // namespace Corvelane::Data
