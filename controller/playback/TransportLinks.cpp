// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/TransportLinks.h"

namespace Corvelane::Controller {

namespace {

// A composer or an artist: a service's artist by its id there (an HRA artist by its library
// id), else by the library's; a name without either shows as plain text.
Data::LinkItem personLink(const Data::Artist& artist, bool composer)
{
    Data::LinkItem link;
    link.isComposer = composer;
    link.name = Data::linkName(artist.name);
    link.objectSource = artist.objectSource;
    link.streamingService = artist.service;
    link.id = Data::artistLinkId(artist, true).value_or(0);
    link.linkEnabled = link.id != 0;
    return link;
}

}  // namespace

std::vector<Data::LinkItem> albumLinks(Data::Track& track)
{
    const std::optional<Data::Album> found = track.album();
    if (!found) return {};
    const Data::Album& album = *found;
    Data::LinkItem link;
    link.isAlbum = true;
    link.name = album.title;
    link.objectSource = album.objectSource;
    link.streamingService = album.service;
    link.id = album.albumId.value_or(0);
    // A library album's field holds the place of its device, never an id.
    if (album.service) link.stringId = album.parentDeviceOrStreamingId;
    link.linkEnabled = link.id != 0 || !link.stringId.empty();
    return {link};
}

std::vector<Data::LinkItem> composerLinks(Data::Track& track)
{
    const std::optional<Data::Artist> composer = track.composer();
    if (!composer) return {};
    return {personLink(*composer, true)};
}

std::vector<Data::LinkItem> artistLinks(Data::Track& track)
{
    std::vector<Data::LinkItem> links;
    if (const auto artists = track.artists())
        for (const Data::Artist& artist : *artists) links.push_back(personLink(artist, false));
    return links;
}

}  // namespace Corvelane::Controller
