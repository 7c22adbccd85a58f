// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A slice of a list as a remote client asks for it, at the first, middle or last place of the
// list, and the page the route answers with.

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvelane::Testing {

// Where a slice of `limit` items at `place` ("first", "middle" or "last") of `listed` begins.
inline std::size_t sliceOffset(std::string_view place, std::size_t listed, std::size_t limit)
{
    return place == "first" ? 0 : place == "middle" ? listed / 2 : listed - limit;
}

// A page as the route writes it: an object counting the whole list's `listed` items and holding
// `items` of them. Fatal failures here end only this check: callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void expectSlicePage(const std::string& page, std::size_t listed, std::size_t items);

// Empty when `page` is byte for byte `expected`; else where they first differ and what each
// holds from there, for a failure's message. Compared here, where the support code is
// optimised: a table's comparison of whole pages in the test's own unoptimised code cost it a
// twentieth of its time.
std::string pageDifference(const std::string& page, const std::string& expected);

}  // namespace Corvelane::Testing
