#include "platform/itunes/ITunesLibraryReader.h"

namespace Corvelane::Platform {

namespace {

class UnavailableITunesLibrary final : public ITunesLibraryReader {
public:
    std::optional<std::vector<std::int64_t>> playlistItemIds(std::int64_t) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<ITunesLibraryReader> unavailableITunesLibrary()
{
    static const auto reader = std::make_shared<UnavailableITunesLibrary>();
    return reader;
}

}  // namespace Corvelane::Platform
