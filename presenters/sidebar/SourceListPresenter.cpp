#include "presenters/sidebar/SourceListPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "presenters/sidebar/RadioStreamEntry.h"

#include <exception>
#include <vector>

namespace Corvelane::Controller {

namespace {

constexpr unsigned kRadioEntryAddButton = 0;
constexpr unsigned kRadioEntryPlayNowButton = 1;
// What the log keeps of a typed text: its start, with control characters made visible.
constexpr std::size_t kRadioEntryLoggedBytes = 256;

std::string radioEntryTextForLog(const std::string& text)
{
    std::string shown = Util::utf8Prefix(Util::ensureUtf8(text), kRadioEntryLoggedBytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

void logRefusedRadioEntry(const std::string& text)
{
    ::logMessage("Playqueue Add radio URL, erroneous URL entered: " + radioEntryTextForLog(text), Util::LogError);
}

}  // namespace

std::shared_ptr<SourceListPresenter> SourceListPresenter::create(AppController& app, QueueLookup queue)
{
    if (!queue) {
        std::weak_ptr<AppController> weakApp = app.weakSelf();
        queue = [weakApp]() -> std::shared_ptr<PlayQueue> {
            const auto controller = weakApp.lock();
            if (!controller || !controller->services || !controller->services->playbackController) return nullptr;
            return controller->services->playbackController->playQueue;
        };
    }
    return std::shared_ptr<SourceListPresenter>(new SourceListPresenter(app, std::move(queue)));
}

SourceListPresenter::SourceListPresenter(AppController& app, QueueLookup queue) : m_app(app), m_queue(std::move(queue))
{
}

void SourceListPresenter::showRadioUrlEntry()
{
    m_showRadioUrlEntry("https://");
}

void SourceListPresenter::m_showRadioUrlEntry(const std::string& initialText)
{
    const auto queue = m_queue();
    if (queue && queue->isITunesQueue()) return;
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    // A text-input popup is the window's alone: remote clients are not shown it.
    m_app.showFilledPopup(
        ModalPopupType::textInput,
        [&initialText](ModalPopupPresenter& popup) {
            popup.title = Util::localizedString("RadioUrlInputTitle");
            popup.message = Util::localizedString("RadioUrlInputText");
            popup.inputText = initialText;
            popup.buttons = {Util::localizedString("RadioUrlEnterButton"),
                             Util::localizedString("RadioUrlPlayNowButton"), Util::localizedString("CancelButton")};
        },
        [weak](int index, const std::string& text) {
            const auto self = weak.lock();
            if (!self || index < 0) return;
            self->addRadioUrl(static_cast<unsigned>(index), text);
        });
}

void SourceListPresenter::addRadioUrl(unsigned button, const std::string& text)
{
    if (button > kRadioEntryPlayNowButton || text.empty()) return;
    const auto address = radioStreamAddress(text);
    if (!address) {
        logRefusedRadioEntry(text);
        m_showRadioUrlEntry(text);
        return;
    }
    try {
        Data::Track track = radioStreamTrack(*address);
        auto queue = m_queue();
        auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
        if (!local || local->isITunesQueue()) return;
        std::vector<Data::Track> tracks{std::move(track)};
        if (button == kRadioEntryPlayNowButton)
            local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"));
        else if (button == kRadioEntryAddButton)
            local->appendTracks(std::move(tracks), Util::localizedString("AddRadioUrlUndo"), false);
    } catch (const std::exception&) {
        logRefusedRadioEntry(text);
    }
}

}  // namespace Corvelane::Controller
