# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app meets the running program's lists, with HTTP requests and python3-websockets.

Usage: lists_session.py PORT TERMINAL_FILE MUSIC_FOLDER ALBUMS
It pairs as a client that takes view reloads, adds MUSIC_FOLDER (ALBUMS albums of one artist)
to the library, waits for its import to end and two load events to pass, and for the albums grid
of the sidebar's pages to show them all; it saves a scroll position in that grid and checks,
once two more load events have passed, that no reload event came for that view; it opens the artist's page and asks every section of it for items;
it asks for the streaming browse selection and the artist's playlists directly. Prints one
JSON object: "problems" (empty when all went well), "sections" (the artist page's sections,
each with the status it answered) and "statuses".
"""
import asyncio
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import EventChannel, RemoteClient, section_form, until_async  # noqa: E402
from remote_client import albums_grid as remote_albums_grid  # noqa: E402
from remote_client import items_of as remote_items_of  # noqa: E402

port, terminal_path, music, albums = sys.argv[1:5]
client = RemoteClient(port, terminal_path)
summary = {"sections": [], "statuses": client.statuses}


def items_of(form, limit=20):
    return remote_items_of(client, form, limit)


def albums_grid():
    return remote_albums_grid(client)


def reload_events(events, view_id):
    found = []
    for frame in events:
        if frame.startswith("R{"):
            body = json.loads(frame[1:])
            if body.get("type") == "view" and body.get("id") == view_id:
                found.append(frame)
    return found


async def session():
    token = client.pair_and_login("lists-1", "Lists", view_reload=True)
    if not token:
        return
    async with EventChannel(port, token) as channel:
        events = channel.events
        loop = asyncio.get_running_loop()
        until = until_async

        def call(function, *args, **kwargs):
            return loop.run_in_executor(None, lambda: function(*args, **kwargs))

        status, _ = await call(client.curl, "POST", "/settings/local/addfolder", form={"folder": music})
        client.expect("addfolder", status, 204)
        # The import's end reloads the views it changed, the grid's among them, and that reload
        # would read as the save's: the grid is opened and the save made once the import's
        # background task is over (a syncing task, then one without a name) and two load
        # events have passed since.
        await channel.ws.send("event=C&subscribe=1")

        def synced():
            tasks = [json.loads(e[1:]) for e in events if e.startswith("M{")]
            names = [t.get("name") for t in tasks if t.get("type") == "backgroundTask"]
            return "Syncing music" in names and names[-1] == "" and len(events)
        over = await until(synced)
        if not over:
            client.problems.append("the folder's import never ended")
            return
        await until(lambda: sum(1 for e in events[over:] if e.startswith("C")) >= 2)
        grid = await until(albums_grid)
        if not grid:
            client.problems.append("no albums grid on the sidebar's pages")
            return

        def filled():
            status, page = items_of(grid)
            return page if status == 200 and isinstance(page, dict) and len(page.get("items", [])) >= int(albums) \
                else None

        page = await until(filled)
        if not page:
            client.problems.append("the albums grid never showed the folder's albums")
            return
        view_id = page.get("viewId")
        if view_id is None:
            client.problems.append("the grid page of a client taking reloads has no view id: %r" % (page,))
            return

        # The scroll position: saved, read back, and no reload of the view that saved it. Two
        # load events later any reload the save caused has long arrived.
        saved_at = len(events)
        form = dict(grid)
        form["firstVisibleItemIndex"] = "1"
        status, _ = await call(client.curl, "POST", "/view/item/scrollposition", form=form)
        client.expect("scroll position", status, 204)
        loads = await until(lambda: sum(1 for e in events[saved_at:] if e.startswith("C")) >= 2)
        await channel.ws.send("event=C&subscribe=0")
        if not loads:
            client.problems.append("fewer than two load events after the save")
        reloads = reload_events(events[saved_at:], view_id)
        if reloads:
            client.problems.append("the save reloaded its own view: %r" % (reloads,))
        status, again = await call(items_of, grid)
        if not isinstance(again, dict) or again.get("initialFirstVisibleItemIndex") != 1:
            client.problems.append("the saved position reads back as %r" % (again,))

        # The artist's page: every section answers.
        status, artists = await call(items_of, {"viewType": "artistsLocal"})
        client.expect("artists", status, 200)
        ids = [a.get("artist_id") for a in artists.get("items", []) if a.get("name") == "Band"] \
            if isinstance(artists, dict) else []
        if not ids:
            client.problems.append("no artist Band in %r" % (artists,))
            return
        status, artist_page = await call(client.curl, "POST", "/view/stack",
                                         form={"viewType": "artistDetails", "integerId": str(ids[0])})
        client.expect("artist page", status, 200)
        views = artist_page.get("views", []) if isinstance(artist_page, dict) else []
        if not any(v.get("viewType") == "playlistsWithArtist" for v in views):
            client.problems.append("the artist page has no playlists section: %r" % (views,))
        for view in views:
            status, _ = await call(items_of, section_form(view))
            summary["sections"].append({"viewType": view.get("viewType"), "status": status})
            client.expect("artist page section %s" % view.get("viewType"), status, 200)

        # The two lists asked for directly.
        status, browse = await call(items_of, {"viewType": "selectionStreamingBrowse", "service": "tidal"})
        client.expect("selectionStreamingBrowse", status, 200)
        status, playlists = await call(items_of, {"viewType": "playlistsWithArtist", "integerId": str(ids[0])})
        client.expect("playlistsWithArtist", status, 200)
        if not isinstance(playlists, dict) or "items" not in playlists:
            client.problems.append("the artist's playlists read %r" % (playlists,))


asyncio.run(session())
summary["problems"] = client.problems
print(json.dumps(summary, ensure_ascii=False))
