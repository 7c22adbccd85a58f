// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text of the artwork and of the whole interface: the font chain the program's texts take, fonts
// sized in user units, and multi-line measuring. The toolkit stays in the .cpp file; the fonts
// need the program's QGuiApplication (or the tests' offscreen one) before they are asked for.

#include "artwork/draw/Geometry.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Artwork {

// A font of the artwork: a family, a weight (100 thin to 900 black, 400 regular, 700 bold) and a
// size in user units: a size of 14 is 14 points of the drawing at any scale and on any device,
// never a size the device's resolution converts.
struct Font {
    std::string family;
    int weight = 400;
    double size = 12;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

// The families the interface's texts take, first choice first: the first installed is used.
inline constexpr std::array<std::string_view, 3> kInterfaceFontChain = {"Rubik", "Inter", "DejaVu Sans"};

// The chain's first installed family (the last one when none is, which the system's fontconfig
// then stands in for). Chosen once per program; written to the log once as "Interface font:
// <family>", by the first call made after the log is set up. Any thread.
const std::string& interfaceFontFamily();
// Whether the font database has the family (exactly that family, not a stand-in for it).
bool familyInstalled(std::string_view family);

// A face by its PostScript name, "Rubik-Medium" or "Inter-BoldItalic": the family before the dash
// and the weight and slant its style names. None for a name the table does not know.
struct FaceName {
    std::string family;
    int weight = 400;
    bool italic = false;
};
std::optional<FaceName> faceNamed(std::string_view postScriptName);
// Whether a face of that PostScript name is installed: the chain's lookup for faces.
bool faceExists(std::string_view postScriptName);
// The face at `size` user units where it is installed, else the chain's family at the face's
// weight and slant.
Font faceFont(std::string_view postScriptName, double size);

// The button faces' system fonts, the chain's family at fixed sizes so that a face looks the same
// on every machine: regular and bold at 14, the small size 11.
inline constexpr double kSystemFontSize = 14;
inline constexpr double kSmallSystemFontSize = 11;
Font systemFont(double size);
Font boldSystemFont(double size);

// The size `text` takes in `font`, centred lines wrapped at word boundaries at `width` (a word wider
// than that overhangs it); its height may be more than any box it is meant for. An empty text
// takes no room.
struct TextSize {
    double width = 0;
    double height = 0;
};
TextSize measureText(std::string_view text, const Font& font, double width);

}  // namespace Corvelane::Artwork
