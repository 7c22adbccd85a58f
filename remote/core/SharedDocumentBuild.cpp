// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/SharedDocumentBuild.h"

#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Remote {

namespace {

bool sameDocumentSource(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::shared_ptr<SharedDocumentBuild> SharedDocumentBuild::create(Build build, int maxBuilds)
{
    return std::make_shared<SharedDocumentBuild>(std::move(build), maxBuilds);
}

bool SharedDocumentBuild::m_queue(Waiting waiting)
{
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(waiting));
    if (m_running >= m_maxBuilds) return false;
    ++m_running;
    return true;
}

void SharedDocumentBuild::requestHere(Reply reply, std::weak_ptr<void> source)
{
    if (m_queue({std::move(source), std::move(reply)})) m_runBuilds();
}

void SharedDocumentBuild::requestOnWorker(Reply reply, std::weak_ptr<void> source)
{
    if (m_queue({std::move(source), std::move(reply)}))
        Dispatch::runAsync([self = shared_from_this()] { self->m_runBuilds(); });
}

void SharedDocumentBuild::requestOnMain(Reply reply, std::weak_ptr<void> source)
{
    if (m_queue({std::move(source), std::move(reply)}))
        Dispatch::runOnMain([self = shared_from_this()] { self->m_runOneOnMain(); });
}

bool SharedDocumentBuild::m_takeNext(std::weak_ptr<void>& source, std::vector<Reply>& replies)
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        --m_running;
        return false;
    }
    // Every reply taken here came before the build starts, so the document is at least as
    // new as each request. Requests that named another source wait for a build of their own.
    source = m_waiting.front().source;
    std::vector<Waiting> others;
    for (auto& waiting : m_waiting) {
        if (sameDocumentSource(waiting.source, source))
            replies.push_back(std::move(waiting.reply));
        else
            others.push_back(std::move(waiting));
    }
    m_waiting = std::move(others);
    return true;
}

std::optional<std::pair<bool, std::shared_ptr<const std::string>>> SharedDocumentBuild::m_buildFor(
    const std::weak_ptr<void>& source)
{
    std::optional<std::pair<bool, std::string>> document;
    try {
        document = m_build(source.lock());
    } catch (...) {
        // A build that failed answers its requests as unfinished; the next one may work.
    }
    if (!document) return std::nullopt;  // the replies go unwritten: 503
    return std::pair{document->first, std::make_shared<const std::string>(std::move(document->second))};
}

void SharedDocumentBuild::m_runBuilds()
{
    for (;;) {
        std::weak_ptr<void> source;
        std::vector<Reply> replies;
        if (!m_takeNext(source, replies)) return;
        const auto document = m_buildFor(source);
        if (!document) continue;
        // Each reply copies the document and writes it to its socket: the others go out from
        // worker threads at once, so the next build does not wait behind every send.
        const auto& [success, text] = *document;
        for (std::size_t i = 0; i + 1 < replies.size(); ++i)
            Dispatch::runAsync(
                [reply = std::move(replies[i]), success = success, text = text] { reply(success, *text); });
        replies.back()(success, *text);
    }
}

void SharedDocumentBuild::m_runOneOnMain()
{
    std::weak_ptr<void> source;
    std::vector<Reply> replies;
    if (!m_takeNext(source, replies)) return;
    if (const auto document = m_buildFor(source)) {
        const auto& [success, text] = *document;
        if (replies.size() == 1) {
            replies.front()(success, *text);
        } else {
            // One worker writes them all: one hand-off for the main thread, however many wait.
            Dispatch::runAsync([replies = std::move(replies), success = success, text = text] {
                for (const auto& reply : replies) reply(success, *text);
            });
        }
    }
    // Requests that came during the build get a build of their own in a later task; when
    // none came, the next request starts one itself.
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        more = !m_waiting.empty();
        if (!more) --m_running;
    }
    if (more) Dispatch::runOnMain([self = shared_from_this()] { self->m_runOneOnMain(); });
}

}  // namespace Corvelane::Remote
