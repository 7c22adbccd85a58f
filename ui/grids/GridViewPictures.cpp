// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the grid's tiles: asked for the tiles in view, decoded off the main thread,
// shown unless the tile changed meanwhile, forgotten when their tiles are reloaded, and trimmed
// to a budget far from view.
#include "ui/grids/GridViewParts.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Corvelane::Ui::Grids {

namespace {

// Decoded covers kept beyond those in view: about a hundred 400-pixel tiles.
constexpr std::size_t kPictureBudgetBytes = std::size_t(64) << 20;

// A cover's bytes as an image `pixels` wide at most, decoded on the pool thread that calls it.
QImage decodeCover(const std::vector<std::uint8_t>& bytes, int pixels)
{
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    if (image.isNull() || pixels <= 0 || std::max(image.width(), image.height()) <= pixels) return image;
    return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// While the tiles are resized no picture is asked for; once the resize ends the tiles in
// view that still lack theirs ask.
void GridView::setLiveResizing(bool live)
{
    if (live == m_liveResizing) return;
    m_liveResizing = live;
    if (live) return;
    for (std::size_t index : visibleItemIndexes())
        if ((!m_images.count(index) && !m_placeholders.count(index)) || m_askedAgain.count(index))
            m_requested.erase(index);
    viewport()->update();
}

// The bytes are decoded on a pool thread; the tile shows them once they are, unless it was
// reloaded or given another picture meanwhile. No bytes: the tile shows `placeholder`.
void GridView::setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes,
                            Controller::TilePlaceholder placeholder)
{
    const std::uint64_t token = ++m_nextToken;
    m_tokens[index] = token;
    if (bytes.empty()) {
        m_askedAgain.erase(index);
        m_dropImage(index);
        m_placeholders[index] = placeholder;
        m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
        return reloadTile(index);
    }
    const int pixels = static_cast<int>(std::ceil(std::max(1, m_layout.tile) * std::max(1.0, devicePixelRatioF())));
    std::weak_ptr<bool> alive = m_alive;
    GridView* self = this;
    Dispatch::runAsync([bytes, pixels, alive, self, index, token] {
        QImage image = decodeCover(bytes, pixels);
        Dispatch::runOnMain([image = std::move(image), alive, self, index, token] {
            const auto live = alive.lock();
            if (!live || !*live) return;
            self->m_showDecoded(index, token, image);
        });
    });
}

void GridView::m_forgetPictures()
{
    m_images.clear();
    m_imageBytes = 0;
    m_placeholders.clear();
    m_tokens.clear();
    m_pictureKeys.clear();
    m_requested.clear();
    m_askedAgain.clear();
    m_wanted.clear();
}

// Every tile (or the one tile `only`) asks for its picture again once it is drawn. One whose
// picture address is what it was keeps its picture, or its placeholder, until the answer comes;
// the others wait under the loading drawing.
void GridView::m_askPicturesAgain(std::optional<std::size_t> only)
{
    const std::size_t count = m_source ? m_source->count() : 0;
    std::vector<std::size_t> tiles;
    if (only) tiles.push_back(*only);
    else
        for (const auto& [index, key] : m_pictureKeys) tiles.push_back(index);
    std::map<std::size_t, QImage> images;
    std::map<std::size_t, Controller::TilePlaceholder> placeholders;
    std::map<std::size_t, std::string> keys;
    for (std::size_t index : tiles) {
        const auto named = m_pictureKeys.find(index);
        if (index >= count || named == m_pictureKeys.end() || named->second.empty() ||
            named->second != m_source->pictureKey(index))
            continue;
        if (const auto image = m_images.find(index); image != m_images.end()) images.emplace(index, image->second);
        else if (const auto placeholder = m_placeholders.find(index); placeholder != m_placeholders.end())
            placeholders.emplace(index, placeholder->second);
        else continue;
        keys.emplace(index, named->second);
    }
    if (only) m_forgetPicture(*only);
    else m_forgetPictures();
    for (auto& [index, image] : images) {
        m_imageBytes += static_cast<std::size_t>(image.sizeInBytes());
        m_images[index] = std::move(image);
    }
    for (const auto& [index, placeholder] : placeholders) m_placeholders[index] = placeholder;
    for (auto& [index, key] : keys) {
        m_pictureKeys[index] = std::move(key);
        m_askedAgain.insert(index);
    }
}

// The pictures of tiles [first, end) that now name another picture (or none known) go;
// the others stay as they are drawn.
void GridView::m_forgetChangedPictures(std::size_t first, std::size_t end)
{
    for (std::size_t index = first; index < end; ++index) {
        const auto named = m_pictureKeys.find(index);
        if (named != m_pictureKeys.end() && !named->second.empty() && named->second == m_source->pictureKey(index))
            continue;
        m_forgetPicture(index);
    }
}

void GridView::m_forgetRange(std::size_t first, std::size_t end)
{
    for (auto found = m_images.lower_bound(first); found != m_images.end() && found->first < end;) {
        m_imageBytes -= static_cast<std::size_t>(found->second.sizeInBytes());
        found = m_images.erase(found);
    }
    const auto eraseRange = [first, end](auto& map) { map.erase(map.lower_bound(first), map.lower_bound(end)); };
    eraseRange(m_placeholders);
    eraseRange(m_tokens);
    eraseRange(m_pictureKeys);
    m_requested.erase(m_requested.lower_bound(first), m_requested.lower_bound(end));
    m_askedAgain.erase(m_askedAgain.lower_bound(first), m_askedAgain.lower_bound(end));
}

void GridView::m_forgetPicture(std::size_t index)
{
    m_dropImage(index);
    m_placeholders.erase(index);
    m_tokens.erase(index);
    m_pictureKeys.erase(index);
    m_requested.erase(index);
    m_askedAgain.erase(index);
}

// A tile in view without its picture: asked for once, never while the tiles are resized.
void GridView::m_wantPicture(std::size_t index)
{
    if (m_liveResizing || !m_requested.insert(index).second) return;
    m_wanted.push_back(index);
}

void GridView::m_askForPictures()
{
    m_askScheduled = false;
    auto wanted = std::move(m_wanted);
    m_wanted.clear();
    for (std::size_t index : wanted)
        if (m_source && index < m_source->count() && m_requested.count(index)) m_source->askPicture(index);
}

void GridView::m_showDecoded(std::size_t index, std::uint64_t token, const QImage& image)
{
    const auto current = m_tokens.find(index);
    if (current == m_tokens.end() || current->second != token) return;
    m_askedAgain.erase(index);
    if (image.isNull()) {
        m_dropImage(index);
        m_placeholders[index] = Controller::TilePlaceholder::missingCover;
        m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
    } else {
        m_dropImage(index);
        m_images[index] = image;
        m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
        m_imageBytes += static_cast<std::size_t>(image.sizeInBytes());
        m_placeholders.erase(index);
        if (Util::debugLogging()) logMessage("Grid cover shown: tile" + std::to_string(index), Util::LogDebug);
        m_trimPictures();
        // What the decoded covers hold now, for whoever watches the grid's memory.
        setProperty("keptPictureBytes", qulonglong(m_imageBytes));
    }
    reloadTile(index);
}

void GridView::m_dropImage(std::size_t index)
{
    const auto found = m_images.find(index);
    if (found == m_images.end()) return;
    m_imageBytes -= static_cast<std::size_t>(found->second.sizeInBytes());
    m_images.erase(found);
}

// A library of ten thousand albums scrolled through would keep every decoded cover: past a
// budget the pictures of the tiles farthest from view go, and those tiles ask again when
// they come back. The budget holds a few screens of tiles whatever their size.
void GridView::m_trimPictures()
{
    std::size_t visibleBytes = 0;
    const auto visible = visibleItemIndexes();
    for (std::size_t index : visible)
        if (const auto found = m_images.find(index); found != m_images.end())
            visibleBytes += static_cast<std::size_t>(found->second.sizeInBytes());
    const std::size_t budget = std::max(kPictureBudgetBytes, 3 * visibleBytes);
    if (m_imageBytes <= budget) return;
    const std::size_t first = visible.empty() ? 0 : *std::min_element(visible.begin(), visible.end());
    const std::size_t last = visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
    const auto distance = [first, last](std::size_t index) {
        return index < first ? first - index : index > last ? index - last : 0;
    };
    std::vector<std::size_t> far;
    for (const auto& [index, image] : m_images)
        if (distance(index) > 0) far.push_back(index);
    std::sort(far.begin(), far.end(), [&](std::size_t a, std::size_t b) { return distance(a) > distance(b); });
    for (std::size_t index : far) {
        if (m_imageBytes <= budget) break;
        m_forgetPicture(index);
    }
}

}  // namespace Corvelane::Ui::Grids
