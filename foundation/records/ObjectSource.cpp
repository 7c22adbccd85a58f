// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/ObjectSource.h"

#include "foundation/records/EnumNames.h"

namespace Corvelane::Data {

namespace {
// The size must match the rows: a spare slot would hold library with an empty name, and empty text
// would then be read as library.
constexpr EnumNames<ObjectSource, 5> kNames({{
    {ObjectSource::library, "library"},
    {ObjectSource::streamingTemp, "streamingTemp"},
    {ObjectSource::fileTemp, "fileTemp"},
    {ObjectSource::radio, "radio"},
    {ObjectSource::podcast, "podcast"},
}});
}  // namespace

// Returns its own copy of the name, where navViewTypeName returns a view.
std::string objectSourceName(ObjectSource source)
{
    return std::string(kNames.name(source));
}

std::optional<ObjectSource> objectSourceFromName(std::string_view name)
{
    return kNames.value(name);
}

}  // namespace Corvelane::Data
