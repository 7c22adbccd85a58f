// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One document built for many requests. A request starts a build at once while fewer than
// a few builds run; otherwise it waits for the next build that starts, and shares it with
// the requests that waited meanwhile. Under a burst of clients the main queue then copies
// the page's state once per build instead of once per request, while every answer still
// comes from a state taken after its request arrived.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Remote {

class SharedDocumentBuild : public std::enable_shared_from_this<SharedDocumentBuild> {
public:
    // A reply writer of documentReplyWriter's form: (success, text).
    using Reply = std::function<void(bool success, std::string text)>;
    // Builds the document once for waiting replies that named the same source (the
    // presenter a request looked up, held weakly): (success, text), or nothing to leave the
    // replies unwritten (they answer 503, as they do when it throws). `source` is null when
    // the requests named none or it has gone. May block.
    using Build = std::function<std::optional<std::pair<bool, std::string>>(const std::shared_ptr<void>& source)>;

    // At most `maxBuilds` builds run at a time.
    static std::shared_ptr<SharedDocumentBuild> create(Build build, int maxBuilds = 4);

    // Queues the reply for the next build and, when a build may start, runs the builds on
    // the calling thread (which must be free to block) until no reply is left waiting.
    void requestHere(Reply reply, std::weak_ptr<void> source = {});
    // The same, the builds running on a worker thread: the caller returns at once.
    void requestOnWorker(Reply reply, std::weak_ptr<void> source = {});
    // The same, for a document of state only the main thread may read: the build runs as a
    // main-queue task (the build must not block), one build per task so that a stream of
    // requests never holds the main queue. The replies of a shared build go out from a worker
    // thread, leaving the main thread to build. Any thread; create with at most one build.
    void requestOnMain(Reply reply, std::weak_ptr<void> source = {});

    SharedDocumentBuild(Build build, int maxBuilds)
        : m_build(std::move(build)), m_maxBuilds(maxBuilds < 1 ? 1 : maxBuilds)
    {
    }

private:
    struct Waiting {
        std::weak_ptr<void> source;
        Reply reply;
    };
    // True when the caller is to run the builds.
    bool m_queue(Waiting waiting);
    void m_runBuilds();
    // Takes the replies of the next build; false (and one build fewer running) when none waits.
    bool m_takeNext(std::weak_ptr<void>& source, std::vector<Reply>& replies);
    // The document for the replies of `source`: (success, text), or nothing when the build
    // gave nothing or threw.
    std::optional<std::pair<bool, std::shared_ptr<const std::string>>> m_buildFor(const std::weak_ptr<void>& source);
    void m_runOneOnMain();

    const Build m_build;
    const int m_maxBuilds;
    std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    int m_running = 0;  // builds running or about to
};

}  // namespace Corvelane::Remote
