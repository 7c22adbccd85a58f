#include "library/migration/OlderLibraryMigration.h"

namespace Corvelane::Data {

void migrateOlderLibrary(Controller::AppController&, const std::function<void(bool, bool)>& completion)
{
    // No older edition exists on this platform, so there is never anything to take over.
    completion(false, false);
}

}  // namespace Corvelane::Data
