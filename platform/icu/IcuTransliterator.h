// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One ICU transliterator (RAII). A transliterator is not safe for concurrent use: keep one
// per thread.

#include <memory>
#include <string>
#include <string_view>

namespace Corvelane::Platform {

class IcuTransliterator {
public:
    // A forward transliterator for the rule identifier; throws IcuError when ICU cannot make it.
    explicit IcuTransliterator(const std::string& identifier);
    ~IcuTransliterator();
    IcuTransliterator(const IcuTransliterator&) = delete;
    IcuTransliterator& operator=(const IcuTransliterator&) = delete;

    // UTF-8 in and out; malformed UTF-8 becomes replacement characters.
    std::string transliterate(std::string_view utf8) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
