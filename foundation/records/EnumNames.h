// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed table between an enumeration and the names it is stored under, matched by exact
// length and bytes.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace Corvelane::Data {

template <typename Enum, std::size_t N>
class EnumNames {
public:
    constexpr explicit EnumNames(std::array<std::pair<Enum, std::string_view>, N> entries)
        : m_entries(entries)
    {
    }

    // The empty name for a value outside the table.
    constexpr std::string_view name(Enum value) const
    {
        for (const auto& [v, n] : m_entries) {
            if (v == value)
                return n;
        }
        return {};
    }

    constexpr std::optional<Enum> value(std::string_view name) const
    {
        for (const auto& [v, n] : m_entries) {
            if (n == name)
                return v;
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<Enum, std::string_view>, N> m_entries;
};

}  // namespace Corvelane::Data
