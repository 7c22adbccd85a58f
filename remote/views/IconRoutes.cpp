// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/IconRoutes.h"

#include "platform/beast/HttpServer.h"
#include "remote/core/RemoteServer.h"

namespace Corvelane::Remote {

using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// One complete document: the declaration, the SVG 1.1 doctype and one root element whose
// size attributes come first.
std::string svg(std::string_view size, std::string_view body)
{
    // The last literal ends in a blank because the size attributes are appended directly after it.
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" ";
    // Neither argument is escaped, so both must already be valid markup. With kSquare16 the root
    // element ends in viewBox="0 0 16 16"> and the body follows at once.
    document.append(size).append(">").append(body).append("</svg>\n");
    return document;
}

// Drawn on a 25 by 25 grid and stretched to whatever box the client gives it; the coordinates of
// the drawings using it are in these units.
constexpr std::string_view kSquare25 = "width=\"100%\" height=\"100%\" viewBox=\"0 0 25 25\"";
// A fixed size of 16 pixels, where one drawing unit is one pixel. PlaylistsShortcut uses the same
// grid but fills its box, so it spells out its own size.
constexpr std::string_view kSquare16 = "width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"";

// Builds the whole table in one go. The order of the rows is the order in which /iconlist names
// them, so moving a row changes that reply. The identifiers are views of string literals and stay
// valid after the function returns.
std::vector<RemoteIcon> makeIcons()
{
    // The paints are std::string so that a literal can be joined to them with +, which two
    // literals do not allow. Each is a complete attribute without blanks around it: the text
    // before it must end in a blank, and the text after it must start with a blank or close the
    // tag.
    const std::string white = "fill=\"#ffffff\"";
    const std::string grey = "fill=\"rgb(105,105,105)\"";
    // Used by the drawings that state a pixel size of their own; their width and height equal the
    // view box, so one unit is one pixel there.
    const std::string dark = "fill=\"#020202\"";
    // A shape without a fill attribute is painted black, the SVG default, which the plain playlist
    // and folder icons rely on. A new identifier must consist of letters, digits and underscores,
    // or the icon route's pattern will not match it. The last two rows have an empty drawing: they
    // are still listed, and asking for one gives 200 with an empty body.
    return {
        {"sourceFavorite", svg(kSquare25, "<path " + white +
                                              " d=\"M12.5 2l3.1 6.6 7.2.9-5.3 5 1.4 7.1-6.4-3.6-6.4 3.6 1.4-7.1-5.3-5 "
                                              "7.2-.9z\"/>")},
        {"sourcePlayQueue", svg(kSquare25, "<g " + white +
                                               "><rect x=\"3\" y=\"5\" width=\"19\" height=\"2\"/><rect x=\"3\" y=\"11\" "
                                               "width=\"19\" height=\"2\"/><rect x=\"3\" y=\"17\" width=\"12\" "
                                               "height=\"2\"/><path d=\"M17 15.5l5 3-5 3z\"/></g>")},
        {"sourceHistory", svg(kSquare25, "<circle cx=\"12.5\" cy=\"12.5\" r=\"9.5\" fill=\"none\" stroke=\"#ffffff\" "
                                         "stroke-width=\"2\"/><path fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\" "
                                         "d=\"M12.5 6.5v6l4 3\"/>")},
        {"sourceMyMusic", svg(kSquare25, "<path " + grey +
                                             " d=\"M9 4l12-2v15.5a3 3 0 1 1-2-2.8V6.4l-8 1.4v11.7a3 3 0 1 1-2-2.8z\"/>")},
        {"sourceLibrary", svg("width=\"42.749px\" height=\"44px\" viewBox=\"0 0 42.749 44\"",
                              "<g " + dark +
                                  "><rect x=\"2\" y=\"4\" width=\"8\" height=\"38\"/><rect x=\"13\" y=\"4\" width=\"8\" "
                                  "height=\"38\"/><path d=\"M24 6.5l7.7-2.1 9.8 36.7-7.7 2.1z\"/></g>")},
        {"sourcePodcast", svg("width=\"44px\" height=\"43.584px\" viewBox=\"0 0 44 43.584\"",
                              "<g " + dark +
                                  "><rect x=\"15\" y=\"2\" width=\"14\" height=\"24\" rx=\"7\"/><path d=\"M8 20h3a11 11 "
                                  "0 0 0 22 0h3a14 14 0 0 1-12.5 13.9V40h6v3.584H14.5V40h6v-6.1A14 14 0 0 1 8 20z\"/>"
                                  "</g>")},
        {"sourceRadio", svg("width=\"44px\" height=\"36.974px\" viewBox=\"0 0 44 36.974\"",
                            "<g " + dark +
                                "><path d=\"M2 10h40v25H2z\"/><path d=\"M9 9L31 1l1 2.6L15.5 9.7z\"/></g><circle "
                                "cx=\"30\" cy=\"22.5\" r=\"7\" fill=\"#ffffff\"/><rect x=\"7\" y=\"16\" width=\"12\" "
                                "height=\"2\" fill=\"#ffffff\"/>")},
        {"sourcePlaylist", svg(kSquare25, "<g " + white +
                                              "><rect x=\"3\" y=\"5\" width=\"14\" height=\"2\"/><rect x=\"3\" y=\"10\" "
                                              "width=\"14\" height=\"2\"/><rect x=\"3\" y=\"15\" width=\"9\" "
                                              "height=\"2\"/><path d=\"M19 5h2v12.5a2.5 2.5 0 1 1-2-2.4z\"/></g>")},
        {"sourceSettings", svg("width=\"44px\" height=\"36.557px\" viewBox=\"0 0 44 36.557\"",
                               "<g " + dark +
                                   "><rect x=\"2\" y=\"6\" width=\"40\" height=\"3\"/><rect x=\"2\" y=\"17\" width=\"40\" "
                                   "height=\"3\"/><rect x=\"2\" y=\"28\" width=\"40\" height=\"3\"/><circle cx=\"12\" "
                                   "cy=\"7.5\" r=\"5\"/><circle cx=\"30\" cy=\"18.5\" r=\"5\"/><circle cx=\"18\" "
                                   "cy=\"29.5\" r=\"5\"/></g>")},
        {"sourceQobuz", svg("width=\"44px\" height=\"44px\" viewBox=\"0 0 44 44\"",
                            "<path " + dark +
                                " fill-rule=\"evenodd\" d=\"M22 2a20 20 0 1 0 11.3 36.5l4.2 4.2 2.8-2.8-4.1-4.1A20 20 0 0 "
                                "0 22 2zm0 7a13 13 0 1 1 0 26 13 13 0 0 1 0-26z\"/>")},
        {"sourceTidal", svg(kSquare25, "<g " + grey +
                                           "><path d=\"M4 8.5l4-4 4 4-4 4z\"/><path d=\"M12.5 8.5l4-4 4 4-4 4z\"/><path "
                                           "d=\"M8.25 12.75l4-4 4 4-4 4z\"/><path d=\"M8.25 17l4-4 4 4-4 4z\"/></g>")},
        {"sourceHrastreaming", svg(kSquare25, "<g " + grey +
                                                  "><rect x=\"3\" y=\"10\" width=\"3\" height=\"5\"/><rect x=\"8\" "
                                                  "y=\"6\" width=\"3\" height=\"13\"/><rect x=\"13\" y=\"3\" width=\"3\" "
                                                  "height=\"19\"/><rect x=\"18\" y=\"8\" width=\"3\" height=\"9\"/></g>")},
        {"sourceLastfm", svg("width=\"708.767px\" height=\"179.332px\" viewBox=\"0 0 708.767 179.332\"",
                             "<path d=\"M90 30a60 60 0 1 0 42 102l-12-14a42 42 0 1 1-30-72c20 0 30 10 38 30l22 52c8 "
                             "20 22 34 46 34v-18c-14 0-22-8-28-22l-22-52C136 44 118 30 90 30z\"/><text x=\"240\" "
                             "y=\"130\" font-family=\"sans-serif\" font-size=\"120\">last.fm</text>")},
        {"PlaylistsNormalIcon", svg(kSquare16, "<path d=\"M2 3h9v1.5H2zm0 4h9v1.5H2zm0 4h6v1.5H2zm10-8h1.5v7.5a1.75 "
                                               "1.75 0 1 1-1.5-1.7z\"/>")},
        {"PlaylistsSmartIcon", svg(kSquare16, "<path d=\"M8 1a1 1 0 0 1 1 1v1.1a5 5 0 0 1 2.4 1l.8-.8 1.4 1.4-.8.8a5 "
                                              "5 0 0 1 1 2.4H15v2h-1.2a5 5 0 0 1-1 2.4l.8.8-1.4 1.4-.8-.8a5 5 0 0 "
                                              "1-2.4 1V15H7v-1.2a5 5 0 0 1-2.4-1l-.8.8-1.4-1.4.8-.8a5 5 0 0 "
                                              "1-1-2.4H1V7h1.2a5 5 0 0 1 1-2.4l-.8-.8 1.4-1.4.8.8A5 5 0 0 1 7 "
                                              "3.1V2a1 1 0 0 1 1-1zm0 4.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z\"/>")},
        {"PlaylistsFolderOpenIcon", svg(kSquare16, "<path d=\"M1 3h5l1.5 1.5H13V7H4L1 13zm3.5 5H16l-3 6H1.5z\"/>")},
        {"PlaylistsFolderClosedIcon", svg(kSquare16, "<path d=\"M1 3h5l1.5 1.5H15V13H1z\"/>")},
        {"PlaylistsPublicIcon", svg(kSquare16, "<circle cx=\"8\" cy=\"8\" r=\"6.5\" fill=\"none\" stroke=\"#000000\"/>"
                                               "<path fill=\"#000000\" stroke=\"#000000\" stroke-width=\"0.5\" d=\"M5 "
                                               "4.5c2 0 2 1.5 3.5 1.5S9 8 7 8.5 5.5 11 4.5 11 3 8 3.5 6.5zm6 4c1 0 2 1 "
                                               "1.5 2.5S10 13 10 12s0-3.5 1-3.5z\"/>")},
        {"PlaylistsShortcut", svg("width=\"100%\" height=\"100%\" viewBox=\"0 0 16 16\"",
                                  "<path fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" d=\"M2 2h12v12H2zM5.5 "
                                  "10.5l5-5M6.5 5.5h4v4\"/>")},
        {"FileTemp", svg("width=\"42\" height=\"42\" viewBox=\"0 0 42 42\"",
                         "<path fill=\"rgb(200,200,200)\" d=\"M8 2h18l10 10v28H8zm17 2v9h9z\"/>")},
        {"playsWithCorvelane", {}},
        {"unlockButton", {}},
    };
}

}  // namespace

const std::vector<RemoteIcon>& remoteIcons()
{
    // Built on the first call, whichever thread makes it; the language makes other callers wait
    // until it is finished. If building throws, the next call tries again. Afterwards the table is
    // constant and lives until the program exits, so the returned reference can be kept and read
    // without a lock.
    static const std::vector<RemoteIcon> icons = makeIcons();
    return icons;
}

void addIconRoutes(RemoteServer& server)
{
    // The pattern limits the identifier to letters, digits and underscores, so a path such as
    // /icon/a-b does not reach this handler. Neither handler captures anything, so they depend
    // only on the constant table.
    server.addOpenRoute(
        "GET", "^/icon/([a-zA-Z0-9_]+)$",
        [](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request) {
            std::string id;
            // Reading the path group has its own try block so that a failure here answers 500,
            // while a failure in the lookup below answers 400.
            try {
                id = request->groups.at(0);
            } catch (...) {
                response->write(500);
                return;
            }
            try {
                // A plain search from the front, exact in case: "sourceRadio" is found,
                // "sourceradio" is not. The first row with the identifier wins, so a duplicate
                // further down could never be fetched.
                for (const auto& icon : remoteIcons())
                    if (icon.id == id) {
                        // The match is by identifier alone, so a row with an empty drawing also
                        // ends here and not in the 400 below. The type is set explicitly because
                        // the body is SVG and not JSON.
                        response->write(200, icon.drawing, {{"Content-Type", "image/svg+xml"}});
                        return;
                    }
                // Reached only when no row matched; the return inside the loop keeps a found icon
                // from being answered twice.
                response->write(400);
            } catch (...) {
                // Covers a table that could not be built on first use as well as a failed write;
                // the client sees the same status as for an unknown identifier.
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Quick);
    // Names every row of the table, those without a drawing included, so a client can learn the
    // identifiers before fetching any.
    server.addOpenRoute(
        "GET", "^/iconlist$",
        [](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>&) {
            try {
                std::string list = "[";
                for (const auto& icon : remoteIcons()) {
                    // The text already holds the opening bracket, so a size above 1 means an entry
                    // has been written. The first name gets no comma and each later one does:
                    // ["sourceFavorite","sourcePlayQueue", and so on.
                    if (list.size() > 1) list += ',';
                    // Written without JSON escaping, which is correct only while identifiers
                    // contain no quote, backslash or control character.
                    list.append("\"").append(icon.id).append("\"");
                }
                list += ']';
                // The text is moved because it is not needed again; nothing has been sent before
                // this point, so a failure while building it can still be answered with 500.
                response->writeJson(200, std::move(list));
            } catch (...) {
                response->write(500);
            }
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
