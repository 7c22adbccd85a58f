#include "platform/chromaprint/Chromaprint.h"

#include <chromaprint.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Corvelane::Platform {

namespace {
ChromaprintContext* context(void* raw) { return static_cast<ChromaprintContext*>(raw); }
}  // namespace

Chromaprint::Chromaprint() : m_context(chromaprint_new(CHROMAPRINT_ALGORITHM_TEST2))
{
    if (!m_context)
        throw std::runtime_error("chromaprint: no context");
}

Chromaprint::~Chromaprint() { chromaprint_free(context(m_context)); }

bool Chromaprint::start(int sampleRate, int channels)
{
    return chromaprint_start(context(m_context), sampleRate, channels) == 1;
}

bool Chromaprint::feed(const std::int16_t* samples, std::size_t count)
{
    while (count > 0) {
        const int part = count > std::size_t(INT_MAX) ? INT_MAX & ~1 : int(count);
        if (chromaprint_feed(context(m_context), samples, part) != 1)
            return false;
        samples += part;
        count -= std::size_t(part);
    }
    return true;
}

bool Chromaprint::finish() { return chromaprint_finish(context(m_context)) == 1; }

std::optional<std::string> Chromaprint::fingerprint()
{
    char* text = nullptr;
    if (chromaprint_get_fingerprint(context(m_context), &text) != 1 || !text)
        return std::nullopt;
    std::string copy(text);
    chromaprint_dealloc(text);
    return copy;
}

std::vector<std::uint32_t> Chromaprint::rawFingerprint()
{
    std::uint32_t* items = nullptr;
    int size = 0;
    if (chromaprint_get_raw_fingerprint(context(m_context), &items, &size) != 1 || !items)
        return {};
    std::vector<std::uint32_t> copy(items, items + std::max(size, 0));
    chromaprint_dealloc(items);
    return copy;
}

std::optional<std::size_t> Chromaprint::itemCount(const std::string& fingerprint)
{
    std::uint32_t* items = nullptr;
    int size = 0;
    int algorithm = 0;
    if (chromaprint_decode_fingerprint(fingerprint.data(), int(fingerprint.size()), &items, &size, &algorithm, 1) != 1)
        return std::nullopt;
    chromaprint_dealloc(items);
    return size < 0 ? 0 : std::size_t(size);
}

}  // namespace Corvelane::Platform
