#include "library/sync/BackgroundActivity.h"

#include <algorithm>

namespace Corvelane::Data {

std::int64_t BackgroundActivity::add(int kind, const std::string& name, std::shared_ptr<xplatform::Semaphore> cancel,
                                     double total)
{
    std::int64_t id = 0;
    for (const auto& e : m_entries)
        id = std::max(id, e.id + 1);
    const std::string text = (kind == synching ? synchingPrefix : scanningPrefix) + name;
    m_entries.push_back({std::move(cancel), id, kind, text, total, 0});
    if (progressSink)
        progressSink(text, std::nullopt);
    return id;
}

void BackgroundActivity::clear(std::int64_t id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it != m_entries.end())
        m_entries.erase(it);
    if (!progressSink)
        return;
    if (m_entries.empty())
        progressSink({}, std::nullopt);
    else
        progressSink(m_entries.back().text,
                     m_entries.back().total > 0 ? std::optional(m_entries.back().done / m_entries.back().total)
                                                : std::nullopt);
}

void BackgroundActivity::setDone(std::int64_t id, double done)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    it->done = done;
    if (it->total > 0 && progressSink)
        progressSink(it->text, std::clamp(done / it->total, 0.0, 1.0));
}

}  // namespace Corvelane::Data
