// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON entry points' common step: the input parsed as the program parses outside JSON,
// and every object of it (the document, or the elements of a top-level array) handed to
// a record reader. A reader's exception is its clear refusal, not a failure.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/records/JsonTypes.h"

namespace Corvelane::Fuzz {

void forEachJsonRecord(const std::uint8_t* data, std::size_t size,
                       const std::function<void(const Data::JsonValue&)>& read);

}  // namespace Corvelane::Fuzz
