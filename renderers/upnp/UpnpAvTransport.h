// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selected renderer's AVTransport service: its addresses and event subscription, one
// member per action, the asynchronous Stop, Seek and unsubscription, and the reading of its
// LastChange events, including the repair of the badly escaped texts some renderers send.
//
// Threads: the synchronous actions block their (worker) thread; the asynchronous ones run on
// the global queue holding the record weakly; handleLastChange runs on the library's event
// thread and reports through onChange there.

#include "platform/libxml2/XmlTree.h"
#include "renderers/upnp/UpnpServices.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Renderers {

enum class UpnpAvTransportChange : std::int32_t { avTransportUri = 0, currentTransportActions = 1, transportState = 2 };

struct UpnpMediaInfo {
    std::int32_t nrTracks = 0;
    std::string mediaDuration;
    std::string currentUri;
    std::string currentUriMetaData;
    std::string nextUri;
    std::string nextUriMetaData;
    std::string playMedium;
    std::string recordMedium;
    std::string writeStatus;
};

// STOPPED 0, PLAYING 1, TRANSITIONING 2, PAUSED_PLAYBACK 3, PAUSED_RECORDING 4, RECORDING 5,
// NO_MEDIA_PRESENT 6, anything else 7.
using UpnpTransportState = std::int32_t;
UpnpTransportState upnpTransportStateOf(const std::string& text);

struct UpnpPositionInfo {
    std::string trackUri;
    std::int64_t relTimeMs = 0;
};

// "H+:MM:SS[.fff|.F0/F1]" to milliseconds (unreadable parts count 0); empty optional for a
// text whose time does not fit 64 bits of milliseconds.
std::optional<std::int64_t> upnpRelTimeMs(std::string text);
// The Seek target "%d:%02d:%02d.%03d" of a time in milliseconds.
std::string upnpSeekTarget(std::uint64_t positionMs);
// Escapes the DIDL-Lite blocks of AVTransportURIMetaData values left unescaped by a renderer.
std::string upnpRepairLastChange(std::string text);

// A LastChange text above this size is not parsed (the parser's time grows with nesting).
inline constexpr std::size_t kMaxLastChangeBytes = 64 * 1024;

// The InstanceID elements of a LastChange text whose "val" is `instanceId`, in document
// order; empty optional when the text is not well-formed XML. Read by libxml2: libixml keeps
// part of every malformed document it is given, and renderers send such texts often.
std::optional<std::vector<Platform::XmlElement>> upnpLastChangeInstances(const std::string& text, std::int64_t instanceId);
// The descendants of `element` named `localName` (any prefix), in document order.
std::vector<const Platform::XmlElement*> upnpDescendants(const Platform::XmlElement& element, const std::string& localName);

class UpnpAvTransport : public std::enable_shared_from_this<UpnpAvTransport> {
public:
    explicit UpnpAvTransport(std::shared_ptr<Platform::UpnpStack> stack) : m_stack(std::move(stack)) {}

    // Set through moveTo once requests may run (a test's set-up may write them directly).
    std::string controlUrl;
    std::int32_t instanceId = 0;
    std::string eventSubUrl;
    // The addresses, read and changed under a lock of their own: a renderer that moved to
    // another address is followed there while requests to it run. Any thread.
    std::string control() const;
    std::string eventAddress() const;
    void moveTo(const std::string& control, const std::string& event);
    // Given the address that did not take an action's connection and the library's code:
    // true when the renderer has been found at another address since, where the action is
    // sent once more. Set before any request runs; called on the request's thread.
    std::function<bool(const std::string&, int)> followRenderer;
    std::function<void(UpnpAvTransportChange, const std::string&)> onChange = [](UpnpAvTransportChange, const std::string&) {};
    // An action that starts or changes playback has waited kStillWaitingAfter for its answer
    // (true), and later got it or gave up (false). Main thread.
    std::function<void(bool)> onStillWaiting = [](bool) {};
    static constexpr std::chrono::milliseconds kStillWaitingAfter{3000};

    // Actions that start or change playback sent and not answered yet, and how many were
    // ever sent. A renderer busy with one (a TV waking up to take an address) may answer
    // nothing else until it has, as many take one action at a time: a quick request's time-out
    // meanwhile says it is busy, not gone, and that action's own deadline says whether it is.
    // Any thread.
    bool playbackActionUnanswered() const { return m_playbackUnanswered.load() > 0; }
    // Only next addresses are unanswered: the renderer plays on meanwhile, and one that
    // answers several actions at once can say where.
    bool onlyNextAddressUnanswered() const
    {
        const int next = m_nextUnanswered.load();
        return next > 0 && next == m_playbackUnanswered.load();
    }
    std::uint64_t playbackActionsSent() const { return m_playbackSent.load(); }
    // Where the playback actions stood as a question went out, for busySince to read once the
    // question went unanswered.
    struct PlaybackMark {
        std::uint64_t sent = 0;
        std::uint64_t answered = 0;
    };
    PlaybackMark playbackMark() const { return {m_playbackSent.load(), m_playbackAnswered.load()}; }
    // A question that went out at `mark` and was not answered in time was held behind a
    // playback action at a renderer that answers one action at a time: one still unanswered,
    // one sent since, or one the renderer answered since, the question then waiting its turn
    // behind it and answered after its own time-out, however soon the held answer came. The
    // time-out says the renderer busy, not gone. Any thread.
    bool busySince(const PlaybackMark& mark) const
    {
        return (m_playbackUnanswered.load() > 0 || m_playbackSent.load() != mark.sent ||
                m_playbackAnswered.load() != mark.answered) &&
               !answersBesidePlaybackActions();
    }
    // The renderer answered another request while such an action, sent before it, stayed
    // unanswered well after that answer: it takes several actions at once, so a request it
    // leaves unanswered beside one is its silence, not its being busy. Known from the renderer
    // chosen last (forgetAnswerHabits). Any thread.
    bool answersBesidePlaybackActions() const;
    // A renderer was chosen: what was learnt of how the one before it answers no longer holds.
    void forgetAnswerHabits();
    // An answer that came less than this before the action beside it was answered may have
    // waited behind it at a renderer that answers one action at a time; one this much earlier
    // did not.
    static constexpr std::chrono::milliseconds kAnsweredBesideMargin{1000};

    std::pair<UpnpActionStatus, UpnpMediaInfo> getMediaInfo() const;
    std::pair<UpnpActionStatus, std::string> getCurrentTransportActions() const;
    // `deadline` replaces the question's own wait for its answer.
    std::pair<UpnpActionStatus, UpnpTransportState> getTransportInfo(
        std::optional<std::chrono::milliseconds> deadline = std::nullopt) const;
    std::pair<UpnpActionStatus, UpnpPositionInfo> getPositionInfo() const;
    static constexpr std::chrono::milliseconds kPositionAnsweredWithin{3000};
    // After a question the renderer did not answer in time: whether it answers another one
    // within kStillAnswersWithin. One late with a single answer gives up that question, never
    // itself; one that stopped answering altogether is still known gone within seconds.
    bool stillAnswers() const { return getTransportInfo(kStillAnswersWithin).first != kActionUnreachable; }
    static constexpr std::chrono::milliseconds kStillAnswersWithin{700};
    // A refusal (a fault) is asked again once; a second one is described in `refusal` when
    // given, as for setAVTransportURI.
    UpnpActionStatus play(std::string* refusal = nullptr) const;
    UpnpActionStatus pause() const;
    UpnpActionStatus stop() const;
    UpnpActionStatus setPlayMode(const std::string& mode) const;
    // A fault the renderer answers with is described in `refusal` when given: its own words
    // and its code ("Resource not found (error 716)").
    UpnpActionStatus setAVTransportURI(const std::string& uri, const std::string& metadata,
                                       std::string* refusal = nullptr) const;
    UpnpActionStatus setNextAVTransportURI(const std::string& uri, const std::string& metadata) const;
    // Sends Seek to a time; done(status) on the worker. Nothing runs when the record is gone.
    static void seekAsync(std::weak_ptr<UpnpAvTransport> self, std::uint64_t positionMs,
                          std::function<void(UpnpActionStatus)> done);
    static void stopAsync(std::weak_ptr<UpnpAvTransport> self, std::function<void(UpnpActionStatus)> done);
    // Sends Stop where the renderer was last known, never looking for it elsewhere, and
    // waits for no answer: the last word to a renderer being given up while it plays.
    static void farewellStopAsync(std::weak_ptr<UpnpAvTransport> self);
    static void unsubscribeAsync(std::weak_ptr<UpnpAvTransport> self, std::function<void(UpnpActionStatus)> done);
    // Subscribes to the events (1801 s asked); the code, with the SID stored on success.
    int subscribe();

    std::string subscriptionId() const;
    void setSubscriptionId(const std::string& sid);
    // Reads one event's property set; reports each AVTransportURI, CurrentTransportActions
    // and TransportState of this instance through onChange.
    void handleLastChange(const Platform::IxmlDocument& propertySet) const;

    Platform::UpnpStack& stack() const { return *m_stack; }

    // The program quits: every action from now on waits kQuitDeadline at most for its answer,
    // so that the last words to a slow renderer never hold the quit. Any thread.
    void quit() { m_quitting = true; }
    static constexpr std::chrono::milliseconds kQuitDeadline{500};

private:
    // callUpnpAction, watched when the action starts or changes playback (onStillWaiting).
    ActionCall m_call(const std::string& action, const ActionArguments& arguments, const std::string& failedStep,
                      bool answerRequired) const;
    UpnpActionStatus m_simple(const std::string& action, const ActionArguments& extra, const std::string& failedStep) const;
    // callUpnpAction at the control address, sent once more where the renderer moved when
    // the first address did not take the connection.
    ActionCall m_send(const std::string& action, const ActionArguments& arguments, const std::string& failedStep,
                      bool answerRequired = true, std::optional<std::chrono::milliseconds> deadline = std::nullopt) const;

    std::shared_ptr<Platform::UpnpStack> m_stack;
    mutable std::mutex m_subscriptionMutex;
    std::string m_subscriptionId;
    mutable std::mutex m_addressMutex;
    mutable std::atomic<int> m_playbackUnanswered{0};
    mutable std::atomic<int> m_nextUnanswered{0};
    mutable std::atomic<std::uint64_t> m_playbackSent{0};
    // Playback actions the renderer answered (a fault too), counted before the unanswered ones
    // go down, so that busySince sees one change or the other, never neither.
    mutable std::atomic<std::uint64_t> m_playbackAnswered{0};
    // Playback actions answered or given up, and the first answer to another request that came
    // while one of them was unanswered (with that count then).
    mutable std::mutex m_habitsMutex;
    mutable std::uint64_t m_playbackDone = 0;
    mutable std::optional<std::uint64_t> m_besideDone;
    mutable std::chrono::steady_clock::time_point m_besideAt;
    mutable bool m_answersBeside = false;
    std::atomic<bool> m_quitting{false};
};

}  // namespace Corvelane::Renderers
