// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of long background jobs the settings page shows (folder scans and syncs): each
// entry has an id, a kind, a display text, a total, a done count and the semaphore that asks
// its job to stop. The list turns into one status line with a progress bar and the
// background-task event of remote clients; whoever shows them installs the sinks. Main
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Data {

class BackgroundActivity {
public:
    enum Kind : int { scanning = 0, synching = 1, batchAnalysis = 2 };

    struct Entry {
        std::shared_ptr<xplatform::Semaphore> cancel;
        std::int64_t id = 0;
        int kind = scanning;
        std::string text;
        double total = 0;
        double done = 0;
    };

    // (display text, fraction or nothing): the event for remote clients; an empty text with
    // nothing says that no job runs any more.
    using ProgressSink = std::function<void(const std::string& text, std::optional<double> fraction)>;
    // (text, shown): the status line; (fraction): its bar.
    using LineSink = std::function<void(const std::string& text, bool shown)>;
    using BarSink = std::function<void(double fraction)>;

    // A new entry shown with an empty bar; ids count up from 0 and are never given twice. Its
    // text is the kind's prefix and the name for the two folder kinds, the batch analysis's
    // text for that kind, the name alone for any other kind.
    std::int64_t add(int kind, const std::string& name, std::shared_ptr<xplatform::Semaphore> cancel, double total);
    // Removes the entry of that id; an unknown id changes nothing. The line then shows the
    // last entry left, with its fraction when it has a total, or goes away.
    void clear(std::int64_t id);
    // Sets the done count and reports the fraction (0 to 1) when the entry has a total.
    void setDone(std::int64_t id, double done);

    const std::vector<Entry>& entries() const { return m_entries; }
    ProgressSink progressSink;
    LineSink lineSink;
    BarSink barSink;
    // The localised prefixes of the two kinds.
    std::string scanningPrefix = "Scanning ";
    std::string synchingPrefix = "Syncing ";
    // The text of the batch loudness analysis (followed by the entry's name).
    std::string batchAnalysisText = "Analysing albums";

private:
    void m_show(const std::string& text, bool shown) const;
    void m_report(const std::string& text, std::optional<double> fraction) const;
    std::vector<Entry> m_entries;
    std::int64_t m_nextId = 0;
};

}  // namespace Corvelane::Data
