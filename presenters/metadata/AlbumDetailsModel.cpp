#include "presenters/metadata/AlbumDetailsModel.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/util/Paths.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/AlbumFileTags.h"
#include "presenters/metadata/TechnicalText.h"

namespace Corvelane::Controller::Editor {

struct AlbumDetailsModel::SaveInputs {
    Data::LibraryDatabase* database = nullptr;
    Data::Album edited;
    std::vector<ArtistCard> cards;
    std::optional<std::vector<std::uint8_t>> artwork;
    std::vector<Data::Track> tracks;
};

namespace {

Tags::SortableName sortable(const std::string& name, const std::string& sortName)
{
    Tags::SortableName pair;
    pair.name = name;
    // Only a sort name that differs from the name is written.
    if (!sortName.empty() && sortName != name) pair.sortName = sortName;
    return pair;
}

AlbumTagValues tagValues(const Data::Album& album, const std::vector<ArtistCard>& cards,
                         const std::optional<std::vector<std::uint8_t>>& artwork)
{
    AlbumTagValues values;
    values.album = sortable(album.title, album.sortTitle);
    for (const ArtistCard& card : cards)
        if (!card.name.empty()) values.albumArtists.push_back(sortable(card.name, card.sortName));
    values.albumRating = album.rating;
    values.releaseDate = album.releaseDate;
    values.label = album.labelName;
    values.frontCover = artwork;
    return values;
}

std::vector<std::string> filePaths(std::vector<Data::Track>& tracks)
{
    std::vector<std::string> paths;
    for (Data::Track& track : tracks) {
        if (track.objectSource == Data::ObjectSource::radio || track.objectSource == Data::ObjectSource::podcast) continue;
        if (std::optional<std::string> location = track.fileLocation()) paths.push_back(Util::fileUrlToPath(*location));
    }
    return paths;
}

}  // namespace

std::shared_ptr<AlbumDetailsModel> AlbumDetailsModel::create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                             const Data::Album& album)
{
    std::shared_ptr<AlbumDetailsModel> model(new AlbumDetailsModel(database, undoStack));
    model->m_load(album);
    std::weak_ptr<AlbumDetailsModel> weak = model;
    model->m_listener = database.addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto alive = weak.lock()) alive->m_libraryChanged(changes);
    });
    return model;
}

AlbumDetailsModel::~AlbumDetailsModel()
{
    // Never waits for another thread: a save task may hold the last reference.
    m_database.removeChangeListener(m_listener);
}

void AlbumDetailsModel::m_libraryChanged(const Data::DbChangeSet& changes)
{
    // A running save owns the values; its end reloads them.
    if (m_busy.load() || !m_loaded.albumId) return;
    auto touches = [&](const std::vector<Data::DbChange>& list) {
        for (const Data::DbChange& change : list)
            if (change.table == "TRACKS" || change.table == "ALBUMS_ARTISTS"
                || (change.table == "ALBUMS" && change.rowid == *m_loaded.albumId))
                return true;
        return false;
    };
    if (!touches(changes.inserted) && !touches(changes.updated) && !touches(changes.deleted)) return;
    Data::Album stored(&m_database);
    const std::int64_t id = *m_loaded.albumId;
    if (!m_database.runSync([&] { return stored.load(id); })) {
        m_readOnly = true;
        if (onRefresh) onRefresh();
        return;
    }
    if (!modified) {
        m_load(stored);
    } else {
        // The user's edits stay; the counts, the format and the rest come from the library.
        Data::Album edited = stored;
        edited.title = m_edited.title;
        edited.setSortTitle(m_edited.sortTitle);
        copyEditedFields(m_edited, edited);
        const auto cards = m_cards;
        const auto artwork = m_artwork;
        m_load(stored);
        m_edited = edited;
        m_cards = cards;
        m_artwork = artwork;
        modified = true;
    }
    if (onRefresh) onRefresh();
}

AlbumDetailsModel::AlbumDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack)
    : m_database(database), m_undoStack(undoStack)
{
}

void AlbumDetailsModel::m_load(const Data::Album& album)
{
    m_loaded = album;
    m_loaded.database = &m_database;
    m_edited = m_loaded;
    m_cards.clear();
    for (const Data::Artist& artist : m_loaded.artists()) m_cards.push_back({artist.artist_id, artist.name, artist.sortName});
    m_artwork.reset();
    const auto [count, seconds] = m_loaded.tracksCountAndDuration();
    m_trackCount = count;
    m_duration = seconds;
    modified = false;
}

void AlbumDetailsModel::refillAlbum(const Data::Album& album)
{
    m_load(album);
}

std::string AlbumDetailsModel::technicalText() const
{
    return formatAlbumTechInfo(m_loaded.sampleRate, m_loaded.bitdepth, m_loaded.audioChannels,
                               static_cast<std::uint32_t>(m_loaded.mqa));
}

void AlbumDetailsModel::m_edit()
{
    modified = true;
}

void AlbumDetailsModel::setTitle(const std::string& title)
{
    if (m_busy.load() || m_readOnly) return;
    m_edited.title = title;
    m_edited.setSortTitle(title);
    m_edit();
}

void AlbumDetailsModel::setLabel(const std::string& label)
{
    if (m_busy.load() || m_readOnly) return;
    m_edited.labelName = label;
    m_edit();
}

void AlbumDetailsModel::setReleaseDate(std::optional<std::int64_t> date)
{
    if (m_busy.load() || m_readOnly) return;
    m_edited.releaseDate = date;
    m_edit();
}

void AlbumDetailsModel::setStars(std::optional<int> stars)
{
    if (m_busy.load() || m_readOnly) return;
    m_edited.rating = stars ? std::optional<std::int32_t>(*stars * 20) : std::nullopt;
    m_edit();
}

void AlbumDetailsModel::setArtists(std::vector<ArtistCard> cards)
{
    if (m_busy.load() || m_readOnly) return;
    m_cards = std::move(cards);
    m_edit();
}

void AlbumDetailsModel::setArtwork(std::vector<std::uint8_t> bytes)
{
    if (m_busy.load() || m_readOnly) return;
    m_artwork = std::move(bytes);
    m_edit();
}

void AlbumDetailsModel::save()
{
    if (m_readOnly || m_busy.exchange(true)) return;
    saving = true;
    auto inputs = std::make_shared<SaveInputs>();
    inputs->database = &m_database;
    inputs->edited = m_edited;
    inputs->cards = m_cards;
    inputs->artwork = m_artwork;
    inputs->tracks = m_loaded.tracks();
    std::weak_ptr<AlbumDetailsModel> weak = weak_from_this();
    Dispatch::runAsync([weak, inputs] { runSaveTask(weak, inputs); });
}

void AlbumDetailsModel::runSaveTask(std::weak_ptr<AlbumDetailsModel> weak, std::shared_ptr<SaveInputs> inputs)
{
    if (weak.expired()) return;
    auto post = [weak](auto step) {
        Dispatch::runOnMain([weak, step = std::move(step)]() mutable {
            if (auto model = weak.lock()) step(*model);
        });
    };
    const std::vector<std::string> paths = filePaths(inputs->tracks);
    // Artwork no decoder takes would fail the library step after the files took it: no file
    // is written then.
    if (inputs->artwork) {
        std::vector<std::uint8_t> probe = *inputs->artwork;
        if (!Util::scaleImageData(probe, 600, 0.8f)) {
            const std::string text = metadataSaveErrorText(static_cast<int>(paths.size()));
            post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
            return;
        }
    }
    AlbumFileWrite files = writeAlbumFileTags(paths, tagValues(inputs->edited, inputs->cards, inputs->artwork));
    if (files.failures > 0) {
        const std::string text = metadataSaveErrorText(files.failures);
        post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
        return;
    }
    AlbumEditRecord record;
    if (!saveAlbumToLibrary(*inputs->database, inputs->edited, inputs->cards, inputs->artwork, record)) {
        // The library kept its rows: the files go back to theirs.
        restoreFileTags(files.tagsBefore, inputs->artwork.has_value());
        const std::string text = metadataSaveErrorText(static_cast<int>(paths.size()));
        post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
        return;
    }
    record.tagsBefore = std::move(files.tagsBefore);
    post([record = std::move(record)](AlbumDetailsModel& model) mutable { model.finishSave(std::move(record)); });
}

void AlbumDetailsModel::reportSaveErrors(const std::string& text)
{
    m_busy = false;
    saving = false;
    if (onSaveError) onSaveError(text);
}

void AlbumDetailsModel::finishSave(AlbumEditRecord record)
{
    const std::optional<std::int64_t> shownId = record.savedAlbumId;
    pushAlbumEditUndo(m_undoStack, std::move(record), onSaveError);
    m_busy = false;
    saving = false;
    Data::Album reloaded(&m_database);
    if (shownId && m_database.runSync([&] { return reloaded.load(*shownId); })) m_load(reloaded);
    modified = false;
    if (onRefresh) onRefresh();
    if (afterSave) afterSave();
}

}  // namespace Corvelane::Controller::Editor
