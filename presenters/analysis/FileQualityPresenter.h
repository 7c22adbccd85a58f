// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-quality window's presenter: it finds the file of the track the user chose, hands
// it to its own quality analyzer, one run at a time, and shows the run's progress and
// verdict in the window. Main thread.

#include "controller/analysis/HdAnalyzer.h"

#include <memory>
#include <string>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

class FileQualityView;

// Whether the track stands for a file on this computer that the analysis can read.
bool hasAnalysableFile(const Data::Track& track);

class FileQualityPresenter final : public std::enable_shared_from_this<FileQualityPresenter> {
public:
    // `runner` runs one analysis off the main thread (the analyzer's own by default).
    static std::shared_ptr<FileQualityPresenter> create(Audio::HdAnalyzer::Runner runner = {});
    // A run in work stops within one block.
    ~FileQualityPresenter();
    FileQualityPresenter(const FileQualityPresenter&) = delete;
    FileQualityPresenter& operator=(const FileQualityPresenter&) = delete;

    void setView(std::shared_ptr<FileQualityView> view) { m_view = std::move(view); }
    // Looks for the track's file off the main thread, then analyses it. False, and nothing
    // starts, for a track without a file or while a run is in work.
    bool analyse(const Data::Track& track);
    bool running() const { return m_running; }
    const std::shared_ptr<Audio::HdAnalyzer>& analyzer() const { return m_analyzer; }

private:
    FileQualityPresenter() = default;
    void m_start(const std::string& location, const std::string& title);

    std::shared_ptr<Audio::HdAnalyzer> m_analyzer;
    std::shared_ptr<FileQualityView> m_view;
    bool m_running = false;
};

}  // namespace Corvelane::Controller
