#include "library/tracks/TrackSql.h"

namespace Corvelane::Data::TrackSql {

}  // namespace Corvelane::Data::TrackSql
