#include "presenters/pages/StackSection.h"

namespace Corvelane::Data {

bool StackSection::operator==(const StackSection& other) const
{
    return kind == other.kind && service == other.service && integerId == other.integerId &&
           stringId == other.stringId && otherIntegerId == other.otherIntegerId &&
           streamingArtistId == other.streamingArtistId && otherStringId == other.otherStringId &&
           option == other.option;
}

}  // namespace Corvelane::Data
