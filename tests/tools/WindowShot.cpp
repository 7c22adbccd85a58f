// SPDX-License-Identifier: GPL-3.0-or-later
// A window read back from the X server, for the program tests: written as a PNG for a person to
// look at, or printed a pixel a line for a test to check colours. ImageMagick's import did this
// at 70 to 90 ms of CPU a call, most of it its own start and its PNG writer; this is one
// GetImage and a fast PNG.
//
//   cvl_window_shot WINDOW FILE.png [WxH+X+Y]   the window (or that part of it) as a PNG
//   cvl_window_shot WINDOW - [WxH+X+Y]          its pixels, "X,Y: (R,G,B)  #RRGGBB  srgb(R,G,B)"
//   cvl_window_shot WINDOW ppm:- [WxH+X+Y]      its pixels as a binary PPM ("P6 W H 255", then R G B
//                                               bytes a pixel): a whole window's text lines are some
//                                               50 MB, which a reader spends seconds parsing
//
// WINDOW is a window id, decimal or 0x hex as xdotool prints it, or "root". A part is given in
// the window's coordinates; the pixels' X,Y are counted from the part's corner, as import's
// txt: output counts them. Like import, only the part of a window inside the screen is read
// (import counts a part from the corner of what it read, which differs for a window past the
// screen's left or top edge).
// Errors go to the standard error with status 1 (2 for a wrong command line).

#include <png.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Failure {
    std::string message;
};

[[noreturn]] void fail(std::string message)
{
    throw Failure{std::move(message)};
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

std::string hex(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, id);
    return text;
}

std::optional<std::uint32_t> parseWindow(const char* text)
{
    if (*text < '0' || *text > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Rect> parsePart(const char* text)
{
    Rect part;
    char rest = 0;
    if (std::sscanf(text, "%dx%d+%d+%d%c", &part.width, &part.height, &part.x, &part.y, &rest) != 4) return std::nullopt;
    if (part.width <= 0 || part.height <= 0 || part.x < 0 || part.y < 0) return std::nullopt;
    return part;
}

// What an error reply says, with the request it answered.
[[noreturn]] void failWith(const char* request, std::uint32_t window, xcb_generic_error_t* error)
{
    const Reply<xcb_generic_error_t> owned(error);
    switch (error->error_code) {
    case XCB_WINDOW:
    case XCB_DRAWABLE:
        fail("no window " + hex(window) + " on this display");
    case XCB_MATCH:
        fail(std::string(request) + " of window " + hex(window) + ": the part asked for is not on the screen");
    default:
        fail(std::string(request) + " of window " + hex(window) + " failed with X error " + std::to_string(error->error_code));
    }
}

// How one channel sits in a pixel, and its value on 0..255 as import gives it (rounded down):
// a screen of fewer bits per channel reads the same through either.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t top = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        while (m != 0 && (m & 1) == 0) {
            m >>= 1;
            ++shift;
        }
        top = m;
    }
    std::uint8_t of(std::uint32_t pixel) const
    {
        if (top == 0) return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>(top == 255 ? value : static_cast<std::uint32_t>(255ull * value / top));
    }
};

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == id) return visuals.data;
    }
    return nullptr;
}

const xcb_format_t* findFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth) return formats.data;
    return nullptr;
}

// The pixels read, packed RGB, a row after the other.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Image capture(xcb_connection_t* connection, const xcb_screen_t* screen, std::uint32_t window, const std::optional<Rect>& part)
{
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error));
    if (!attributes) failWith("GetWindowAttributes", window, error);
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error));
    if (!geometry) failWith("GetGeometry", window, error);
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        fail("window " + hex(window) + " is not shown (unmapped, or inside an unmapped window)");
    const Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), &error));
    if (!origin) failWith("TranslateCoordinates", window, error);

    // GetImage takes only what is on the screen: the rest of the window is cut off, as import does.
    Rect shown;
    shown.x = std::max(0, -origin->dst_x);
    shown.y = std::max(0, -origin->dst_y);
    const int right = std::min<int>(geometry->width, screen->width_in_pixels - origin->dst_x);
    const int bottom = std::min<int>(geometry->height, screen->height_in_pixels - origin->dst_y);
    shown.width = right - shown.x;
    shown.height = bottom - shown.y;
    if (shown.width <= 0 || shown.height <= 0)
        fail("window " + hex(window) + " (" + std::to_string(geometry->width) + "x" + std::to_string(geometry->height) + " at " +
             std::to_string(origin->dst_x) + "," + std::to_string(origin->dst_y) + ") is off the screen");
    Rect read = shown;
    if (part) {
        read.x = std::max(shown.x, part->x);
        read.y = std::max(shown.y, part->y);
        read.width = std::min(shown.x + shown.width, part->x + part->width) - read.x;
        read.height = std::min(shown.y + shown.height, part->y + part->height) - read.y;
        if (read.width <= 0 || read.height <= 0)
            fail("the part " + std::to_string(part->width) + "x" + std::to_string(part->height) + "+" + std::to_string(part->x) +
                 "+" + std::to_string(part->y) + " is outside what window " + hex(window) + " shows on the screen (" +
                 std::to_string(shown.width) + "x" + std::to_string(shown.height) + "+" + std::to_string(shown.x) + "+" +
                 std::to_string(shown.y) + ")");
    }

    const Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(read.x), static_cast<std::int16_t>(read.y),
                      static_cast<std::uint16_t>(read.width), static_cast<std::uint16_t>(read.height), ~0u),
        &error));
    if (!image) failWith("GetImage", window, error);

    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_format_t* format = findFormat(setup, image->depth);
    if (!format) fail("the display lists no pixel format of depth " + std::to_string(image->depth));
    const int bits = format->bits_per_pixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("pixels of " + std::to_string(bits) + " bits are not read (depth " + std::to_string(image->depth) + ")");
    const xcb_visualid_t visualId = image->visual != XCB_NONE ? image->visual : attributes->visual;
    const xcb_visualtype_t* visual = findVisual(screen, visualId);
    if (!visual) fail("window " + hex(window) + " has visual " + hex(visualId) + ", which the screen does not list");
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        fail("window " + hex(window) + " has a visual of class " + std::to_string(visual->_class) + "; only TrueColor is read");

    const std::size_t pad = format->scanline_pad;
    const std::size_t stride = (static_cast<std::size_t>(read.width) * bits + pad - 1) / pad * pad / 8;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < stride * read.height)
        fail("the X server sent " + std::to_string(xcb_get_image_data_length(image.get())) + " bytes for " +
             std::to_string(read.width) + "x" + std::to_string(read.height) + " pixels");
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const bool nativeOrder = lsbFirst == (std::endian::native == std::endian::little);
    const int bytes = bits / 8;
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);

    Image out;
    out.width = read.width;
    out.height = read.height;
    out.rgb.resize(static_cast<std::size_t>(read.width) * read.height * 3);
    std::uint8_t* to = out.rgb.data();
    for (int y = 0; y < read.height; ++y) {
        const std::uint8_t* from = data + stride * y;
        for (int x = 0; x < read.width; ++x, from += bytes) {
            std::uint32_t pixel = 0;
            if (bytes == 4 && nativeOrder) {
                std::memcpy(&pixel, from, 4);
            } else {
                for (int b = 0; b < bytes; ++b) pixel |= static_cast<std::uint32_t>(from[b]) << (8 * (lsbFirst ? b : bytes - 1 - b));
            }
            *to++ = red.of(pixel);
            *to++ = green.of(pixel);
            *to++ = blue.of(pixel);
        }
    }
    return out;
}

// Written beside the file and renamed over it: a person or a test reading the screenshots
// folder (shared by every run of a build) never meets half a file.
void writePng(const Image& image, const std::string& path)
{
    const std::string partial = path + ".partial-" + std::to_string(getpid());
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) fail("cannot write " + partial + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Screens are mostly flat colour: the fastest level with no row filters makes a file a
        // few times larger than import's at a tenth of the CPU.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(partial.c_str());
        fail("cannot write " + path + (written && closed ? ": " + reason : ""));
    }
}

void printPixels(const Image& image)
{
    std::string text = "# pixel enumeration: " + std::to_string(image.width) + "," + std::to_string(image.height) + ",255,srgb\n";
    char line[96];
    const std::uint8_t* p = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, p += 3) {
            std::snprintf(line, sizeof line, "%d,%d: (%u,%u,%u)  #%02X%02X%02X  srgb(%u,%u,%u)\n", x, y, p[0], p[1], p[2], p[0], p[1],
                          p[2], p[0], p[1], p[2]);
            text += line;
        }
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) fail("cannot write the pixels");
}

void printPpm(const Image& image)
{
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    if (std::fwrite(header.data(), 1, header.size(), stdout) != header.size() ||
        std::fwrite(image.rgb.data(), 1, image.rgb.size(), stdout) != image.rgb.size() || std::fflush(stdout) != 0)
        fail("cannot write the pixels");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s WINDOW FILE.png|-|ppm:- [WxH+X+Y]\n", argv[0]);
        return 2;
    }
    const bool root = std::strcmp(argv[1], "root") == 0;
    const std::optional<std::uint32_t> window = root ? std::optional<std::uint32_t>(0) : parseWindow(argv[1]);
    if (!window) {
        std::fprintf(stderr, "cvl_window_shot: '%s' is not a window id (a number, decimal or 0x hex) nor root\n", argv[1]);
        return 2;
    }
    std::optional<Rect> part;
    if (argc == 4 && !(part = parsePart(argv[3]))) {
        std::fprintf(stderr, "cvl_window_shot: '%s' is not a part WIDTHxHEIGHT+X+Y\n", argv[3]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    try {
        if (xcb_connection_has_error(connection)) {
            const char* display = std::getenv("DISPLAY");
            fail(std::string("cannot connect to the X server at DISPLAY=") + (display ? display : "(unset)"));
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int n = 0; n < screenNumber && screens.rem; ++n) xcb_screen_next(&screens);
        if (!screens.rem) fail("the display has no screen " + std::to_string(screenNumber));
        const Image image = capture(connection, screens.data, root ? screens.data->root : *window, part);
        if (std::strcmp(argv[2], "-") == 0)
            printPixels(image);
        else if (std::strcmp(argv[2], "ppm:-") == 0)
            printPpm(image);
        else
            writePng(image, argv[2]);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "cvl_window_shot: %s\n", failure.message.c_str());
        xcb_disconnect(connection);
        return 1;
    }
    xcb_disconnect(connection);
    return 0;
}
