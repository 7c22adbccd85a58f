# SPDX-License-Identifier: GPL-3.0-or-later
"""What the grid sessions read of a tile on screen: its cover's colour away from the marks, the
white loudspeaker of the playing mark in its middle, the veil's play button under the pointer.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import window_driver as s


def part(rect):
    x, y, w, h = rect
    return "%dx%d+%d+%d" % (w, h, x, y)


def veiled(colour):
    """A cover's colour under a black veil of 80 %: a fifth of each channel, give or take."""
    return tuple(int(round(c * 0.2)) for c in colour)


def near(found, wanted):
    return bool(found) and all(abs(a - b) <= 6 for a, b in zip(found, wanted))


class Tile:
    def __init__(self, window, place):
        self.window = window
        self.x, self.y, self.w, _ = s.place(place)

    def corner(self):
        """The colour a quarter of the way into the cover, away from the marks and buttons."""
        pixels = s.window_pixels(self.window, part((self.x + self.w // 4, self.y + self.w // 4, 1, 1)))
        return pixels[0] if pixels else None

    def white_in_middle(self):
        """How many white pixels the cover's middle fifth holds: the loudspeaker's."""
        side = self.w // 5
        pixels = s.window_pixels(self.window, part((self.x + self.w // 2 - side // 2, self.y + self.w // 2 - side // 2,
                                                    side, side)))
        return sum(1 for p in pixels if min(p) >= 240)

    def centre(self):
        return self.x + self.w // 2, self.y + self.w // 2


def status():
    """The player's state as the desktop's media controls read it."""
    return s.playerctl("status")


def until_state(condition, seconds=30):
    return s.until(condition, seconds)


def hover(window, tile, name, mark):
    s.xdotool("mousemove", "--window", window, *(str(v) for v in tile.centre()))
    return s.wait_logged(r"Grid veil on %s: play (\d+,\d+ \d+x\d+); more" % name, mark)


def away(window, tile):
    """The pointer below the tiles' texts, on no tile."""
    s.xdotool("mousemove", "--window", window, str(tile.x + tile.w // 2), str(tile.y + tile.w + 120))


def button_middle(window, button):
    x, y = s.centre(button)
    pixels = s.window_pixels(window, part((x, y, 1, 1)))
    return pixels[0] if pixels else None
