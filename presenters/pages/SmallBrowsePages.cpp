// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/SmallBrowsePages.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <memory>

namespace Corvelane::Controller {

namespace {

// Each page replaces its sections with ones built from the fields taken from its navigation item,
// then goes through finishSmallPage() to announce and complete. The mix page alone waits for an
// answer: its request may be answered on another thread, dropped or refused, and MixDetailsOnce
// reduces these outcomes to one. The page itself is then changed on the main queue.
constexpr Data::StackContentKind kEmptyViewContent = 0;
constexpr Data::StackContentKind kSelectionRadiosContent = 7;
constexpr Data::StackContentKind kAlbumsStreamingFeaturedContent = 18;
constexpr Data::StackContentKind kTracksStreamingFeaturedContent = 46;
constexpr Data::StackContentKind kTracksOfMyMixContent = 48;

// Sections must be in place before this call, as the change is announced first and the completion
// runs after it. An empty completion is accepted.
void finishSmallPage(StackPage& page, const std::function<void()>& completion)
{
    page.contentChanged(true);
    if (completion) completion();
}

}  // namespace

void EmptyPage::buildSections(std::function<void()> completion)
{
    auto section = Data::pageSection(kEmptyViewContent);
    section.stringId = stringId;
    // Replaced, not appended: a page loaded twice must not show its section twice.
    sections = {std::move(section)};
    finishSmallPage(*this, completion);
}

// The casts through unsigned types cut the number to its low 32 bits: 4294967301 becomes 5.
RadiosSelectionPage::RadiosSelectionPage(const Data::NavItem& item)
    : option(item.option),
      integerId(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(item.integerId)))),
      stringId(item.stringId)
{
}

void RadiosSelectionPage::buildSections(std::function<void()> completion)
{
    auto section = Data::pageSection(kSelectionRadiosContent);
    section.integerId = integerId;
    section.stringId = stringId;
    section.option = option;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    finishSmallPage(*this, completion);
}

TidalMyMixPage::TidalMyMixPage(Streaming::Service service, std::string mixId, DetailsRequest requestDetails)
    : service(service), mixId(std::move(mixId)), m_requestDetails(std::move(requestDetails))
{
}

namespace {

// The mix page's answer: the first call counts; one never made (the request dropped, the
// client gone) counts as a failure when the last copy goes.
class MixDetailsOnce {
public:
    using Finish = std::function<void(bool, std::string, std::vector<Data::Artist>, std::string)>;
    explicit MixDetailsOnce(Finish finish) : m_finish(std::move(finish)) {}
    // Runs when the last shared copy is released, on whichever thread does that. After an answer
    // or a dismissal the flag is already set and nothing happens.
    ~MixDetailsOnce()
    {
        if (!m_answered.exchange(true)) m_finish(false, {}, {}, {});
    }
    void answer(bool ok, std::string title, std::vector<Data::Artist> artists, std::string image)
    {
        // exchange() sets the flag and returns its old value in one step, so of two threads
        // answering together only one sees false and calls m_finish.
        if (!m_answered.exchange(true)) m_finish(ok, std::move(title), std::move(artists), std::move(image));
    }
    // Ends without an answer; true when nothing had answered yet.
    bool dismiss() { return !m_answered.exchange(true); }

private:
    Finish m_finish;
    std::atomic<bool> m_answered{false};
};

}  // namespace

void TidalMyMixPage::buildSections(std::function<void()> completion)
{
    if (service != Streaming::Service::TIDAL) {
        if (completion) completion();
        return;
    }
    // Held weakly, so a slow request does not keep a closed page alive.
    std::weak_ptr<StackPage> weak = weak_from_this();
    // Everything the answer changes is changed on the main queue, once.
    auto once = std::make_shared<MixDetailsOnce>(
        [weak, completion](bool ok, std::string title, std::vector<Data::Artist> artists, std::string image) {
            Dispatch::runOnMain([weak, completion, ok, title = std::move(title), artists = std::move(artists),
                                 image = std::move(image)]() mutable {
                auto alive = weak.lock();
                // The page went away while waiting: nothing is filled in, and the completion is
                // not called either.
                if (!alive) return;
                // The pointer was taken from this very object, so its type is certain and no
                // dynamic cast is needed.
                auto& page = static_cast<TidalMyMixPage&>(*alive);
                // A failure skips only the header; the section below needs nothing but the mix id.
                if (ok) {
                    page.headerTitle = std::move(title);
                    page.albumArtists = std::move(artists);
                    page.headerImageUrl = std::move(image);
                }
                auto section = Data::pageSection(kTracksOfMyMixContent);
                section.service = page.service;
                section.stringId = page.mixId;
                section.showsBreadcrumb = true;
                page.sections = {std::move(section)};
                // Position 0 is the tracks list, the only section.
                page.expandedSection = 0;
                finishSmallPage(page, completion);
            });
        });
    // The local copy of once outlives the call, so a reply dropped inside it cannot trigger the
    // failure path before the result is known. If the request is refused, dismiss() silences the
    // destructor and the completion runs directly; if an answer came all the same, dismiss()
    // returns false and the completion is not run twice.
    const bool asked =
        m_requestDetails && m_requestDetails(mixId, [once](bool ok, std::string title, std::vector<Data::Artist> artists,
                                                          std::string image) {
            once->answer(ok, std::move(title), std::move(artists), std::move(image));
        });
    // No client to ask: no section, but the load still ends.
    if (!asked && once->dismiss() && completion) completion();
}

StreamingGenrePage::StreamingGenrePage(const Data::NavItem& item)
    : service(item.service.value_or(Streaming::Service::TIDAL)), genreId(item.stringId), integerId(item.integerId)
{
}

void StreamingGenrePage::buildSections(std::function<void()> completion)
{
    struct GenreSection {
        const char* title;
        Data::StackContentKind kind;
        std::int64_t integerId;
        bool option;
    };
    // Stays empty for a service with no branch below; the page then has no sections but still
    // announces and completes.
    std::vector<GenreSection> offered;
    if (service == Streaming::Service::HRA) {
        // Only the low 32 bits are compared: 1 selects playlists, and other numbers select new
        // albums.
        if (static_cast<std::uint32_t>(static_cast<std::uint64_t>(integerId)) == 1)
            offered = {{"StackStreamingBrowsePlaylists", kAlbumsStreamingFeaturedContent, 1, false}};
        else
            offered = {{"StackStreamingBrowseNewAlbums", kAlbumsStreamingFeaturedContent, 0, false}};
    } else if (service == Streaming::Service::TIDAL) {
        // Playlists and new albums share one content kind, so option is what tells them apart
        // here. The HRA entries differ by integerId instead, 1 against 0.
        offered = {{"StackStreamingBrowsePlaylists", kAlbumsStreamingFeaturedContent, 0, true},
                   {"StackStreamingBrowseNewTracks", kTracksStreamingFeaturedContent, 0, false},
                   {"StackStreamingBrowseNewAlbums", kAlbumsStreamingFeaturedContent, 0, false}};
    }
    // Replaced, not appended: a page loaded twice must not show its sections twice.
    sections.clear();
    for (const auto& part : offered) {
        auto section = Data::pageSection(part.kind);
        section.title = Util::localizedString(part.title);
        // This is the table's number, not the page's own integerId, which only chose the entries
        // above.
        section.integerId = part.integerId;
        section.option = part.option;
        section.stringId = genreId;
        section.service = service;
        sections.push_back(std::move(section));
    }
    finishSmallPage(*this, completion);
}

}  // namespace Corvelane::Controller
