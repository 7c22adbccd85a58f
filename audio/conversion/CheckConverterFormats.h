// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Validates a conversion from interleaved float or double samples to a slot format and picks
// the converter that writes it.

#include "audio/conversion/SampleConverter.h"
#include "audio/output/StreamFormat.h"

namespace Corvelane::Audio {

// Sets `converter`, or throws std::runtime_error with "Input Output num channels differ",
// "Not float input format", "Wrong input format", "Wrong output format" or "Wrong output
// format: too precise for float input", checked in that order. Any thread.
void checkConverterFormats(SampleConverter& converter, const StreamFormat& input, const StreamFormat& output);

// The float input format of the conversion chain: interleaved doubles.
StreamFormat chainInputFormat(std::uint32_t rate, std::uint16_t channels);

}  // namespace Corvelane::Audio
