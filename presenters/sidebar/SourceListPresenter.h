#pragma once
// The sidebar's presenter: the entries of the source list and what their buttons do.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {

class AppController;
class PlayQueue;

class SourceListPresenter : public std::enable_shared_from_this<SourceListPresenter> {
public:
    // The queue entries go to, asked for at each use (none while no player exists).
    using QueueLookup = std::function<std::shared_ptr<PlayQueue>()>;

    // `app` outlives the presenter. Without `queue`, the playback controller's queue. Main
    // thread.
    static std::shared_ptr<SourceListPresenter> create(AppController& app, QueueLookup queue = {});
    SourceListPresenter(const SourceListPresenter&) = delete;
    SourceListPresenter& operator=(const SourceListPresenter&) = delete;

    // The Radios entry's add button: asks for a stream address in a text popup whose buttons
    // add it to the queue (0), play it at once (1) or cancel (2). Nothing while the queue
    // mirrors the external player. Main thread.
    void showRadioUrlEntry();
    // That popup's answer. A text that is no http or https stream address shows the popup
    // again with the text; cancel and an empty text do nothing. Main thread.
    void addRadioUrl(unsigned button, const std::string& text);

private:
    SourceListPresenter(AppController& app, QueueLookup queue);
    void m_showRadioUrlEntry(const std::string& initialText);

    AppController& m_app;
    QueueLookup m_queue;
};

}  // namespace Corvelane::Controller
