// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading one device row by its model id: shared by the user's and the manufacturers'
// device records.

#include "library/tracks/TrackSql.h"

#include <string>
#include <string_view>

namespace Corvelane::Audio {

// The kept statement `sql` with `id` bound to its one parameter and stepped to its row; an
// empty loan when the statement does not compile or there is no row. Database thread.
inline Platform::SqliteCachedStatement deviceRowById(Platform::SqliteConnection& connection, std::string_view sql,
                                                     const std::string& id)
{
    auto s = Data::TrackSql::prepare(connection, sql);
    if (!s)
        return s;
    s->bindText(1, id);
    if (s->stepResult() != Data::TrackSql::Code::Row)
        return {};
    return s;
}

}  // namespace Corvelane::Audio
