# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the V3 edition's preferences as its `preferences` table held them (with "coredata":
# the Core Data edition's preference objects instead), one row a line: the name, a tab, the
# value in hexadecimal. Each value is a keyed archive of one object as
# the older edition stored it (binary form, plistlib.UID references).
import plistlib, sys

NULL = "$null"


class Archive:
    def __init__(self):
        self.objects = [NULL]

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def cls(self, name):
        return self.add({"$classname": name, "$classes": [name, "NSObject"]})

    def value(self, v):
        # Plain values are stored in place; containers and dates as objects of their class.
        if isinstance(v, list):
            refs = [self.value(x) for x in v]
            return self.add({"$class": self.cls("NSArray"), "NS.objects": refs})
        if isinstance(v, dict):
            keys = [self.value(k) for k in v]
            values = [self.value(x) for x in v.values()]
            return self.add({"$class": self.cls("NSDictionary"), "NS.keys": keys, "NS.objects": values})
        if isinstance(v, Date):
            return self.add({"$class": self.cls("NSDate"), "NS.time": v.seconds})
        if isinstance(v, Url):
            return self.add({"$class": self.cls("NSURL"), "NS.base": plistlib.UID(0), "NS.relative": v.text})
        return self.add(v)

    def bytes(self, root):
        top = self.value(root)
        return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": top},
                               "$objects": self.objects}, fmt=plistlib.FMT_BINARY, sort_keys=False)


class Url:
    def __init__(self, text):
        self.text = text


class Date:
    def __init__(self, seconds):
        self.seconds = seconds


rows = {
    "LibraryLastiTunesSynchronization": Date(700000000.7),
    "LibrarySyncNasFoldersAtStartup": True,
    "LibraryTrackListSortDescriptors": [{"Key": "sort_binary_album", "Asc": True}, {"Key": "nonsense", "Asc": False},
                                        {"Key": "year", "Asc": False}],
    "TrackListColumnsLocalTrackList": {"Order": ["title", "artist", "x"], "Width": [120, 80.5, 30.0]},
    "TrackListColumnsLocalAlbumsTracks": {"Order": ["a", "b", "c"], "Width": [1, 2]},
    "TrackListColumnsStreamingAlbumsTracksTidal": {"Order": ["a\"q", 5, "c"], "Width": [1, 2, 3.25]},
    "ItunesPlaylistViewAsAlbums": True,
    "LocalFavoriteAlbumsSortCriteria": 3,
    "LocalFavoriteArtistsSortCriteria": 4,
    "StreamingQobuzFavoritesType": 1,
    "StreamingQobuzPurchasesType": 3,
    "LocalFavoriteTracksSortDescriptors": [{"Key": "sort_binary_composer", "Asc": False}],
    "AlbumCollectionViewCellSize": 151.257,
    "StreamingUsernameQobuz": "anna",
    "StreamingPasswordQobuz": "s3cret-qobuz",
    "StreamingPasswordTIDAL": "scrambled",
    "MetadataIsPanelOpen": "not a number",
    "LibrarySavedSourceListExpandedRows": ["localdb://source/3/Folder A", "localdb://source/3/Plain B", "other"],
}
coredata = {
    "LibraryFirstiTunesSynchronization": False,
    "TableColumnsAlbumsTracks": {"Order": ["a", "b", "c"], "Width": [1, 2]},
    "StreamingTracks": {"Order": ["t"], "Width": [50]},
    "LibraryFavoritesAlbums": ["x-coredata://U/Album/p1", "x-coredata://U/Album/p9"],
    "LibrarySavedSourceListExpandedRows": [Url("x-coredata://U/Playlist/p7"), "x-coredata://U/Playlist/p8"],
    "StreamingPlaylistTypeForHighResAudio": 3,
    "StreamingPlaylistTypeForNobody": 3,
    "StreamingQobuzPassHash": "hash-pw",
    "StreamingFavoriteAlbumsSortCriteriaTidal": 7,
}
if len(sys.argv) > 1 and sys.argv[1] == "coredata":
    rows = coredata
for name, value in rows.items():
    print(name + "\t" + Archive().bytes(value).hex())
# A value that is no archive at all.
print("AlbumBookletDisplayMode\t" + (b"bplist00\x00\x01garbage").hex())
