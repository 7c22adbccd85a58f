// SPDX-License-Identifier: GPL-3.0-or-later
// Covers composed into one picture: solid-colour and two-colour covers made by ffmpeg, the
// mosaic's pixels read at the places each cover must and must not cover, and which part of a
// cover shows where the picture cuts it off.

#include "controller/analysis/CoverMosaic.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace TestFile_controller_analysis_CoverMosaicTest {

using namespace Corvelane;

std::vector<std::uint8_t> solidCover(const Testing::TempDir& dir, const std::string& colour)
{
    const std::string path = dir.file(colour + ".png");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=" + colour + ":s=40x40 -frames:v 1 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cover whose upper half is `top` and lower half `bottom`: which half shows can be told.
std::vector<std::uint8_t> twoToneCover(const Testing::TempDir& dir, const std::string& top, const std::string& bottom)
{
    const std::string path = dir.file(top + "-over-" + bottom + ".png");
    const std::string command = "ffmpeg -v error -y -f lavfi -i 'color=c=" + top + ":s=40x20,pad=40:40:0:0:color=" +
                                bottom + "' -frames:v 1 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "r", "g", "b" for a mostly red, green or blue pixel, "0" for black.
std::string at(const Platform::VipsPicture& picture, int x, int y)
{
    const auto p = picture.pixel(x, y);
    if (p.size() < 3) return "?";
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return "r";
    if (p[1] > 100 && p[0] < 60 && p[2] < 60) return "g";
    if (p[2] > 200 && p[0] < 60 && p[1] < 60) return "b";
    if (p[0] < 20 && p[1] < 20 && p[2] < 20) return "0";
    return "?";
}

TEST(CoverMosaic, CoversTakeTheirSquaresInWideAndTallPictures)
{
    Testing::TempDir dir;
    const auto red = solidCover(dir, "red"), green = solidCover(dir, "lime"), blue = solidCover(dir, "blue");

    // Wide, 300 × 100: squares of 100 at x = 0, 100 and 200.
    const auto wide = Audio::makeCoverMosaic({red, green, blue}, 300, 100);
    ASSERT_EQ(wide.width(), 300);
    ASSERT_EQ(wide.height(), 100);
    EXPECT_EQ(at(wide, 50, 50) + at(wide, 150, 50) + at(wide, 250, 50), "rgb");

    // Wide, 300 × 50: the same squares of 100 standing on the bottom edge, cut off at the top:
    // what shows is the lower half of each, still its own colour.
    const auto low = Audio::makeCoverMosaic({red, green, blue}, 300, 50);
    ASSERT_EQ(low.height(), 50);
    EXPECT_EQ(at(low, 50, 1) + at(low, 150, 48) + at(low, 250, 25), "rgb");

    // Which half: covers of two colours, the lower half of each shows, whole and alone (the
    // upper halves are cut off above the picture).
    const auto redBlue = twoToneCover(dir, "red", "blue"), limeRed = twoToneCover(dir, "lime", "red"),
               blueLime = twoToneCover(dir, "blue", "lime");
    const auto halves = Audio::makeCoverMosaic({redBlue, limeRed, blueLime}, 300, 50);
    ASSERT_EQ(halves.height(), 50);
    for (const int y : {5, 25, 45}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at(halves, 50, y) + at(halves, 150, y) + at(halves, 250, y), "brg");
    }
    // Not cut off, the same covers show both halves, each in its place.
    const auto whole = Audio::makeCoverMosaic({redBlue, limeRed, blueLime}, 300, 100);
    EXPECT_EQ(at(whole, 50, 20) + at(whole, 150, 20) + at(whole, 250, 20), "rgb");
    EXPECT_EQ(at(whole, 50, 80) + at(whole, 150, 80) + at(whole, 250, 80), "brg");

    // An empty or broken cover leaves its place empty, and the others keep theirs.
    const auto gap = Audio::makeCoverMosaic({red, {}, blue}, 300, 100);
    EXPECT_EQ(at(gap, 50, 50) + at(gap, 150, 50) + at(gap, 250, 50), "r0b");
    const auto broken = Audio::makeCoverMosaic({red, {1, 2, 3, 4}, blue}, 300, 100);
    EXPECT_EQ(at(broken, 150, 50), "0");

    // Tall, 100 × 300, two covers: k = 3; the first square is 100 wide at the right (the whole
    // width), the second 66.67 at the left, both on the bottom edge, the second over the first.
    const auto tall = Audio::makeCoverMosaic({red, green}, 100, 300);
    EXPECT_EQ(at(tall, 50, 100), "0") << "above the first square";
    EXPECT_EQ(at(tall, 90, 220), "r") << "the first square, right of the second";
    EXPECT_EQ(at(tall, 30, 280), "g") << "the second square, over the first";
    EXPECT_EQ(at(tall, 30, 220), "r") << "the first square, above the second";

    // Square 120 × 120, three covers: k = 5; sides 120, 96 and 72 at x = 0, 0 and 48.
    const auto square = Audio::makeCoverMosaic({red, green, blue}, 120, 120);
    EXPECT_EQ(at(square, 110, 10), "r") << "only the first reaches the top right";
    EXPECT_EQ(at(square, 10, 40), "g") << "the second at the left, above the third";
    EXPECT_EQ(at(square, 100, 100), "b") << "the third at the right, on top";
    EXPECT_EQ(at(square, 30, 100), "g") << "left of the third";
}

TEST(CoverMosaic, NoCoversOrNoSizeGiveAnEmptyPicture)
{
    Testing::TempDir dir;
    const auto red = solidCover(dir, "red");
    const auto none = Audio::makeCoverMosaic({}, 200, 100);
    EXPECT_EQ(none.width(), 200);
    EXPECT_EQ(none.height(), 100);
    EXPECT_EQ(at(none, 100, 50), "0");
    const auto flat = Audio::makeCoverMosaic({red}, 200, 0);
    EXPECT_EQ(flat.width(), 200);
    EXPECT_EQ(at(flat, 100, 0), "0");
}

}  // namespace TestFile_controller_analysis_CoverMosaicTest
