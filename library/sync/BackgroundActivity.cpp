// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/BackgroundActivity.h"

#include <algorithm>

namespace Corvelane::Data {

namespace {

double fractionOf(const BackgroundActivity::Entry& entry)
{
    return std::clamp(entry.done / entry.total, 0.0, 1.0);
}

}  // namespace

void BackgroundActivity::m_show(const std::string& text, bool shown) const
{
    if (lineSink)
        lineSink(text, shown);
}

void BackgroundActivity::m_report(const std::string& text, std::optional<double> fraction) const
{
    if (progressSink)
        progressSink(text, fraction);
}

std::int64_t BackgroundActivity::add(int kind, const std::string& name, std::shared_ptr<xplatform::Semaphore> cancel,
                                     double total)
{
    // Never reused: a worker that ends late must not end a newer entry that took its id.
    const std::int64_t id = m_nextId++;
    // The folder jobs name their folder after their prefix, the batch analysis has its own
    // text; the other kinds come named.
    const std::string text = kind == synching        ? synchingPrefix + name
                             : kind == scanning      ? scanningPrefix + name
                             : kind == batchAnalysis ? batchAnalysisText + name
                                                     : name;
    m_entries.push_back({std::move(cancel), id, kind, text, total, 0});
    m_show(text, true);
    if (barSink)
        barSink(0);
    m_report(text, 0.0);
    return id;
}

void BackgroundActivity::clear(std::int64_t id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    if (m_entries.empty()) {
        m_show({}, false);
        m_report({}, std::nullopt);
        return;
    }
    const Entry& last = m_entries.back();
    m_show(last.text, true);
    // Without a total the bar keeps what it showed and remote clients keep the last report.
    if (last.total <= 0)
        return;
    if (barSink)
        barSink(fractionOf(last));
    m_report(last.text, fractionOf(last));
}

void BackgroundActivity::setDone(std::int64_t id, double done)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    it->done = done;
    if (it->total <= 0)
        return;
    if (barSink)
        barSink(fractionOf(*it));
    m_report(it->text, fractionOf(*it));
}

}  // namespace Corvelane::Data
