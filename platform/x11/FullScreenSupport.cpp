// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/FullScreenSupport.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace Corvelane::Platform {

namespace {

// The reply, freed with the pointer.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

std::optional<xcb_atom_t> atom(xcb_connection_t* c, std::string_view name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!reply || reply->atom == XCB_ATOM_NONE) return std::nullopt;
    return reply->atom;
}

// The window a window manager names in `property` of `window`; none without one.
std::optional<xcb_window_t> checkWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    const auto reply =
        owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager that leaves its mark on the root window when it ends is gone once its check
// window is: the check window names itself while its manager runs.
bool managerRuns(xcb_connection_t* c, xcb_window_t root, xcb_atom_t checkProperty)
{
    const auto named = checkWindow(c, root, checkProperty);
    return named && checkWindow(c, *named, checkProperty) == named;
}

bool supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t state)
{
    // The states, actions and types a manager lists: a few hundred at the very most.
    constexpr std::uint32_t kMostAtoms = 4096;
    const auto reply = owned(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, kMostAtoms), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == state) return true;
    return false;
}

}  // namespace

FullScreenSupport fullScreenSupport()
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, &screenNumber),
                                                                          &xcb_disconnect);
    if (!c || xcb_connection_has_error(c.get())) return FullScreenSupport::notX11;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return FullScreenSupport::notX11;
    const xcb_window_t root = screens.data->root;
    const auto check = atom(c.get(), "_NET_SUPPORTING_WM_CHECK");
    const auto supported = atom(c.get(), "_NET_SUPPORTED");
    const auto fullScreen = atom(c.get(), "_NET_WM_STATE_FULLSCREEN");
    if (!check || !supported || !fullScreen || !managerRuns(c.get(), root, *check)) return FullScreenSupport::none;
    return supports(c.get(), root, *supported, *fullScreen) ? FullScreenSupport::windowManager : FullScreenSupport::none;
}

}  // namespace Corvelane::Platform
