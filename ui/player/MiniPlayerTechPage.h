// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mini player's technical page: the track and the transport above, the device's and the
// software volume side by side, and the signal path from the file to the device (loading,
// processing, upsampling, volume levelling, software volume; the device's volume control and
// its input), each step's text dimmed while the step does nothing. The steps and the volumes
// come from the player's audio status, which the page listens to while it exists. Main thread.

#include "controller/playback/PlayingTexts.h"
#include "ui/player/TransportControls.h"

class QPushButton;

namespace Corvelane::Audio {
class HdAnalyzer;
struct HdAnalyzerDisplay;
}

namespace Corvelane::Ui {

class HdAnalyzerView;

struct MiniPlayerTechMetrics {
    double titleSize, linkSize, timeSize, volumeSize, sectionSize, stepSize, infoSize;
    int lineHeight, artistsTop, totalHeight, sliderWidth;
};
MiniPlayerTechMetrics miniPlayerTechMetrics(bool largeFont);

// The one colour rule of a step's title and of its state text.
Theme::Colour stepTitleColour(bool active);
Theme::Colour stepStateColour(bool active);

class MiniPlayerTechPage final : public TransportControls {
public:
    explicit MiniPlayerTechPage(std::shared_ptr<TransportActions> actions, QWidget* parent = nullptr);
    ~MiniPlayerTechPage() override;
    void reloadTheme() override;
    std::vector<QWidget*> namedControls() const;

    // What the player reports (its audio status listener calls these).
    void showSignalPath(const Controller::SignalPathTexts& path);
    void showDeviceInput(const std::string& signal, const std::string& input);
    void showVolumes(double deviceDb, double softwareDb, bool softwareActive);

protected:
    void colourTexts() override;
    // Scripts on a display read where the controls are once the page is laid out.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_step(const char* name, const char* titleKey, QLabel*& state);
    void m_watchAnalyzer();
    void m_startFileAnalysis();
    void m_showAnalysis(bool ok, const Audio::HdAnalyzerDisplay& display);

    int m_listener = 0;
    bool m_processing = false, m_upsampling = false, m_levelling = false, m_softwareVolume = false;
    bool m_deviceVolume = false;
    QLabel* m_computerTitle = nullptr;
    QLabel* m_deviceTitle = nullptr;
    QLabel* m_loadingTitle = nullptr;
    QLabel* m_processingTitle = nullptr;
    QLabel* m_upsamplingTitle = nullptr;
    QLabel* m_levellingTitle = nullptr;
    QLabel* m_swVolumeTitle = nullptr;
    QLabel* m_dacVolumeTitle = nullptr;
    QLabel* m_dacInputTitle = nullptr;
    QLabel* m_loadingState = nullptr;
    QLabel* m_processingState = nullptr;
    QLabel* m_upsamplingState = nullptr;
    QLabel* m_levellingState = nullptr;
    QLabel* m_swVolumeState = nullptr;
    QLabel* m_dacVolumeState = nullptr;
    QLabel* m_dacInputState = nullptr;
    QLabel* m_dacSliderTitle = nullptr;
    QLabel* m_swSliderTitle = nullptr;
    VolumeSlider* m_dacSlider = nullptr;
    VolumeSlider* m_swSlider = nullptr;
    QLabel* m_dacDb = nullptr;
    QLabel* m_swDb = nullptr;
    QLabel* m_analyzerTitle = nullptr;
    HdAnalyzerView* m_analyzerView = nullptr;
    QPushButton* m_startAnalysis = nullptr;
    std::weak_ptr<Audio::HdAnalyzer> m_analyzer;
};

}  // namespace Corvelane::Ui
