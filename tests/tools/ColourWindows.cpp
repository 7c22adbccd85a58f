// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of known colours on the X server, for the test of the window capture tool: each is
// made of child windows with a background colour, which the server paints itself, so their
// pixels are exact and need no drawing. Each argument asks for one top-level window:
//
//   NAME:X,Y:WxH:DEPTH[:hidden]
//
// DEPTH is the screen's own (24 or 16: its root visual) or 32 (an ARGB visual, whose alpha
// differs from child to child). "hidden" leaves it unmapped. Once every window shows its colours,
// prints "NAME ID" a line, then "ready", and keeps them until its standard input closes.
//
// A window of WxH is filled with #204080, its top-left quarter #E01020, its top-right #10E030,
// its bottom-left #3010E0; its last column is #FFFF00, its last row #00FFFF and its pixel at
// (1,1) #FFFFFF (tests/app/window_shot_session.py holds the same table).

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Spec {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0, depth = 24;
    bool hidden = false;
    xcb_window_t id = 0;
};

bool parse(const char* text, Spec& spec)
{
    const char* colon = std::strchr(text, ':');
    if (!colon || colon == text) return false;
    spec.name.assign(text, colon);
    char flag[16] = "";
    const int got = std::sscanf(colon + 1, "%d,%d:%dx%d:%d:%15s", &spec.x, &spec.y, &spec.width, &spec.height, &spec.depth, flag);
    if (got < 5 || spec.width < 4 || spec.height < 4) return false;
    if (got == 6 && std::strcmp(flag, "hidden") != 0) return false;
    spec.hidden = got == 6;
    return spec.depth == 16 || spec.depth == 24 || spec.depth == 32;
}

// The root's visual for the root's depth, else the first TrueColor visual of `depth`.
const xcb_visualtype_t* visualOfDepth(const xcb_screen_t* screen, int depth)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != depth) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            const bool wanted = depth == screen->root_depth ? visuals.data->visual_id == screen->root_visual
                                                            : visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            if (wanted) return visuals.data;
        }
    }
    return nullptr;
}

// An 8-bit channel placed in a visual's mask, rounded to the mask's bits.
std::uint32_t place(std::uint32_t value, std::uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && ((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

std::uint32_t pixelOf(const xcb_visualtype_t* visual, std::uint32_t rgb, std::uint32_t alpha, int depth)
{
    std::uint32_t pixel = place((rgb >> 16) & 0xff, visual->red_mask) | place((rgb >> 8) & 0xff, visual->green_mask) |
                          place(rgb & 0xff, visual->blue_mask);
    if (depth == 32) pixel |= alpha << 24;
    return pixel;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
using Reply = std::unique_ptr<xcb_get_input_focus_reply_t, FreeReply>;

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Spec> specs(static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
    for (int i = 1; i < argc; ++i) {
        if (!parse(argv[i], specs[static_cast<std::size_t>(i - 1)])) {
            std::fprintf(stderr, "cvl_colour_windows: '%s' is not NAME:X,Y:WxH:DEPTH[:hidden]\n", argv[i]);
            return 2;
        }
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cvl_colour_windows: cannot connect to the X server\n");
        return 1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = 0; n < screenNumber && screens.rem; ++n) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    for (Spec& spec : specs) {
        const xcb_visualtype_t* visual = visualOfDepth(screen, spec.depth);
        if (!visual) {
            std::fprintf(stderr, "cvl_colour_windows: the screen has no TrueColor visual of depth %d\n", spec.depth);
            return 1;
        }
        // A visual other than the root's needs a colormap and a border pixel of its own.
        const xcb_colormap_t colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual->visual_id);
        spec.id = xcb_generate_id(c);
        const std::uint32_t values[] = {pixelOf(visual, 0x204080, 0x80, spec.depth), 0, 1, colormap};
        xcb_create_window(c, static_cast<std::uint8_t>(spec.depth), spec.id, screen->root, static_cast<std::int16_t>(spec.x),
                          static_cast<std::int16_t>(spec.y), static_cast<std::uint16_t>(spec.width),
                          static_cast<std::uint16_t>(spec.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                          values);
        const int w = spec.width, h = spec.height;
        struct Child {
            int x, y, w, h;
            std::uint32_t rgb, alpha;
        };
        const Child children[] = {
            {0, 0, w / 2, h / 2, 0xE01020, 0xff},     {w / 2, 0, w - w / 2, h / 2, 0x10E030, 0x40},
            {0, h / 2, w / 2, h - h / 2, 0x3010E0, 0x00}, {w - 1, 0, 1, h, 0xFFFF00, 0xff},
            {0, h - 1, w, 1, 0x00FFFF, 0xc0},          {1, 1, 1, 1, 0xFFFFFF, 0xff},
        };
        for (const Child& child : children) {
            const xcb_window_t id = xcb_generate_id(c);
            const std::uint32_t childValues[] = {pixelOf(visual, child.rgb, child.alpha, spec.depth), 0};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, id, spec.id, static_cast<std::int16_t>(child.x), static_cast<std::int16_t>(child.y),
                              static_cast<std::uint16_t>(child.w), static_cast<std::uint16_t>(child.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, childValues);
        }
        xcb_map_subwindows(c, spec.id);
        if (!spec.hidden) xcb_map_window(c, spec.id);
    }
    xcb_flush(c);

    // The server paints a mapped window's background while it maps it, before it answers a
    // later request: once this round trip is answered, every window holds its colours (an ARGB
    // window, which the server composites itself, reaches the screen when the server next goes
    // idle, as it does before the session's next program connects). An exposure would not do:
    // a window whose children cover what the screen shows of it gets none.
    const Reply reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply) {
        std::fprintf(stderr, "cvl_colour_windows: the X server went away\n");
        return 1;
    }
    for (const Spec& spec : specs) std::printf("%s %u\n", spec.name.c_str(), spec.id);
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
    return 0;
}
