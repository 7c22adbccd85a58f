// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the file-quality window offers its presenter. The window toolkit implements it.
// Main thread.

#include <string>

namespace Corvelane::Audio {
struct HdAnalyzerDisplay;
}

namespace Corvelane::Controller {

class FileQualityView {
public:
    virtual ~FileQualityView() = default;
    // A run of the file of `title` starts: the results make way for the progress.
    virtual void showStarted(const std::string& title) = 0;
    // The fraction of the file analysed, 0 to 1.
    virtual void showProgress(double fraction) = 0;
    // The run ended; the results and the plot show only when `ok`.
    virtual void showResult(bool ok, const Audio::HdAnalyzerDisplay& display) = 0;
    // The track's file could not be found: nothing was analysed.
    virtual void showMissingFile(const std::string& title) = 0;
};

}  // namespace Corvelane::Controller
