#include "foundation/records/AdminLists.h"

namespace Corvelane::Controller {

std::vector<std::string> allowedAudioDeviceModelIds;
std::vector<std::string> syncedLibraryPaths;

}  // namespace Corvelane::Controller
