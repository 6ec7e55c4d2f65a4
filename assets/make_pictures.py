#!/usr/bin/env python3
"""Draws the menu's seven pictures as 16-colour indexed PNGs.

Run by hand after changing the design (python3 assets/make_pictures.py); the
PNGs are committed and the build only converts them with kxpic. Standard
library only. Every letter comes from the hand-drawn font below.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
BLACK, BLUE, CYAN, RED, BROWN, LGREY, DGREY = 0, 1, 3, 4, 6, 7, 8
LBLUE, LCYAN, LRED, YELLOW, WHITE = 9, 11, 12, 14, 15

# The arrow's tip row inside Arrow.krx. The arrow is drawn at rows 80, 150 and
# 210 and the items at 90, 160 and 230, so each item centres its plate on
# (arrow row + TIP) and the quit plate sits ten rows higher in its picture.
TIP = 42
PLATE_H = 44

# 7 x 7 glyphs, two-pixel strokes.
FONT = {
    'A': ".#####.|##...##|##...##|#######|##...##|##...##|##...##",
    'B': "######.|##...##|##...##|######.|##...##|##...##|######.",
    'C': ".#####.|##...##|##.....|##.....|##.....|##...##|.#####.",
    'D': "#####..|##..##.|##...##|##...##|##...##|##..##.|#####..",
    'E': "#######|##.....|##.....|#####..|##.....|##.....|#######",
    'F': "#######|##.....|##.....|#####..|##.....|##.....|##.....",
    'G': ".#####.|##...##|##.....|##.####|##...##|##...##|.#####.",
    'H': "##...##|##...##|##...##|#######|##...##|##...##|##...##",
    'I': "######|..##..|..##..|..##..|..##..|..##..|######",
    'J': ".....##|.....##|.....##|.....##|##...##|##...##|.#####.",
    'K': "##...##|##..##.|##.##..|####...|##.##..|##..##.|##...##",
    'L': "##.....|##.....|##.....|##.....|##.....|##.....|#######",
    'M': "##...##|###.###|#######|##.#.##|##...##|##...##|##...##",
    'N': "##...##|###..##|####.##|##.####|##..###|##...##|##...##",
    'O': ".#####.|##...##|##...##|##...##|##...##|##...##|.#####.",
    'P': "######.|##...##|##...##|######.|##.....|##.....|##.....",
    'Q': ".#####.|##...##|##...##|##...##|##.#.##|##..##.|.###.##",
    'R': "######.|##...##|##...##|######.|##.##..|##..##.|##...##",
    'S': ".#####.|##...##|##.....|.#####.|.....##|##...##|.#####.",
    'T': "######|..##..|..##..|..##..|..##..|..##..|..##..",
    'U': "##...##|##...##|##...##|##...##|##...##|##...##|.#####.",
    'V': "##...##|##...##|##...##|##...##|.##.##.|..###..|...#...",
    'W': "##...##|##...##|##...##|##.#.##|#######|###.###|##...##",
    'X': "##...##|##...##|.##.##.|..###..|.##.##.|##...##|##...##",
    'Y': "##..##|##..##|##..##|.####.|..##..|..##..|..##..",
    'Z': "#######|....##.|...##..|..##...|.##....|##.....|#######",
    '2': ".#####.|##...##|.....##|...###.|.###...|##.....|#######",
    '8': ".#####.|##...##|##...##|.#####.|##...##|##...##|.#####.",
    'o': ".......|.......|.#####.|##...##|##...##|##...##|.#####.",
    ':': "..|##|##|..|##|##|..",
    ',': "...|...|...|...|.##|.##|##.",
    '-': "......|......|......|######|......|......|......",
    ' ': "...",
}


def glyph(ch):
    return [row for row in FONT[ch].split('|')]


def text_mask(text, sx=1, sy=1, gap=1, gap_px=None):
    """Pixels of `text` at scale sx x sy, top-left at (0, 0); and its size.
    Letters stand `gap` font pixels apart, or `gap_px` screen pixels."""
    step = gap * sx if gap_px is None else gap_px
    pts = set()
    x = 0
    for ch in text:
        rows = glyph(ch)
        for gy, row in enumerate(rows):
            for gx, cell in enumerate(row):
                if cell == '#':
                    for dy in range(sy):
                        for dx in range(sx):
                            pts.add((x + gx * sx + dx, gy * sy + dy))
        x += len(rows[0]) * sx + step
    return pts, x - step, 7 * sy


def shift(pts, dx, dy):
    return {(x + dx, y + dy) for x, y in pts}


def dilate(pts, r=1):
    out = set()
    for x, y in pts:
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                out.add((x + dx, y + dy))
    return out


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def ramp(stops, t, x, y):
    """Colour at position t (0-1) of a gradient of (position, colour) stops,
    ordered-dithered between the two stops around t."""
    t = min(max(t, 0.0), 1.0)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            f = 0.0 if p1 == p0 else (t - p0) / (p1 - p0)
            return c1 if f * 16 > BAYER[y % 4][x % 4] + 0.5 else c0
    return stops[-1][1]


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[BLACK] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.w and 0 <= y < self.h else BLACK

    def fill(self, pts, colour):
        for x, y in pts:
            self.set(x, y, colour(x, y) if callable(colour) else colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill({(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}, colour)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.set(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.set(x, y, c)

    def save(self, name):
        raw = b''.join(b'\0' + bytes((r[i] << 4) | (r[i + 1] if i + 1 < self.w else 0)
                                     for i in range(0, self.w, 2)) for r in self.px)

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

        plte = b''.join(struct.pack('>I', c)[1:] for c in PALETTE)
        png = (b'\x89PNG\r\n\x1a\n' +
               chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 4, 3, 0, 0, 0)) +
               chunk(b'PLTE', plte) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(png)


def bevel_fill(pic, pts, face, light, dark, width=1):
    """Fills a shape with `face` (a colour or function), lighting its top and
    left edges and shading its bottom and right ones."""
    for x, y in pts:
        lit = any((x - d, y) not in pts or (x, y - d) not in pts for d in range(1, width + 1))
        shaded = any((x + d, y) not in pts or (x, y + d) not in pts for d in range(1, width + 1))
        if lit and not shaded:
            pic.set(x, y, light)
        elif shaded:
            pic.set(x, y, dark)
        else:
            pic.set(x, y, face(x, y) if callable(face) else face)


def shiny_text(pic, text, x0, y0, sx, sy, stops, depth=0, side=BLUE, edge=LBLUE, shadow=True,
               light=WHITE, dark=BLUE, bevel=1, gap=1, gap_px=None):
    """Letters with a gradient face, a bevel, an extruded side going down
    and right, and a black keyline that separates them from what is behind."""
    pts, w, h = text_mask(text, sx, sy, gap, gap_px)
    pts = shift(pts, x0, y0)
    body = set(pts)
    for d in range(1, depth + 1):
        body |= shift(pts, d, d)
    if shadow:
        pic.fill(dilate(body, 1), BLACK)
    for d in range(depth, 0, -1):
        layer = shift(pts, d, d)
        pic.fill(layer, edge if d == depth else side)
    top = y0
    bevel_fill(pic, pts, lambda x, y: ramp(stops, (y - top) / max(h - 1, 1), x, y), light, dark, bevel)
    return w + depth, h + depth


# Chrome: sky above a hard horizon, its reflection brightening below.
CHROME = [(0.0, WHITE), (0.45, LCYAN), (0.5, CYAN), (1.0, LCYAN)]
GOLD = [(0.0, WHITE), (0.35, YELLOW), (0.6, YELLOW), (1.0, BROWN)]


def draw_logo():
    pic = Picture(223, 90)
    _, w, _ = text_mask("KoRAX", 5, 7, gap_px=7)
    shiny_text(pic, "KoRAX", (223 - w - 4) // 2, 8, 5, 7, CHROME, depth=4, bevel=2, gap_px=7)
    # "NETWORK" on a bar under the logo, between two rules.
    for y, c in ((66, LBLUE), (68, BLUE), (87, BLUE), (89, LBLUE)):
        pic.hline(6, 216, y, c)
    label = "- NETWORK -"
    pts, w, h = text_mask(label, 1, 2, gap=2)
    x0 = (223 - w) // 2
    pic.fill(shift(pts, x0 + 1, 73), BLUE)
    pic.fill(shift(pts, x0, 72), lambda x, y: ramp([(0, WHITE), (1, LCYAN)], (y - 72) / 13, x, y))
    return pic


def draw_item(word, note, top):
    """One item: a bevelled plate with its word, and a note in small letters."""
    pic = Picture(240, top + PLATE_H)
    x0, x1, y0, y1 = 4, 235, top, top + PLATE_H - 1
    plate = {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
             if not ((x - x0) + (y - y0) < 3 or (x1 - x) + (y - y0) < 3 or
                     (x - x0) + (y1 - y) < 3 or (x1 - x) + (y1 - y) < 3)}
    face = [(0.0, LBLUE), (0.45, BLUE), (1.0, BLACK)]
    bevel_fill(pic, plate, lambda x, y: ramp(face, (y - y0) / PLATE_H, x, y), LCYAN, DGREY, 2)
    inner = {(x, y) for x, y in plate if x0 + 4 <= x <= x1 - 4 and y0 + 4 <= y <= y1 - 4}
    edge = {(x, y) for x, y in inner if (x - 1, y) not in inner or (x + 1, y) not in inner or
            (x, y - 1) not in inner or (x, y + 1) not in inner}
    pic.fill(edge, CYAN)
    shiny_text(pic, word, x0 + 14, y0 + 10, 3, 3, [(0, WHITE), (0.6, LCYAN), (1, CYAN)],
               depth=2, side=BLACK, edge=BLACK, light=WHITE, dark=CYAN)
    pts, w, h = text_mask(note, 1, 1)
    nx, ny = x1 - 10 - w, y1 - 8 - h
    pic.fill(shift(pts, nx + 1, ny + 1), BLACK)
    pic.fill(shift(pts, nx, ny), LCYAN)
    return pic


def draw_arrow():
    pic = Picture(100, 60)
    tipx, half = 96, 17
    head_start = 58
    shape = set()
    for y in range(TIP - half, TIP + half + 1):
        for x in range(head_start, tipx + 1):
            if abs(y - TIP) <= half * (tipx - x) / (tipx - head_start):
                shape.add((x, y))
    for y in range(TIP - 7, TIP + 8):
        for x in range(22, head_start):
            shape.add((x, y))
    pic.fill(dilate(shape, 1), BLACK)
    bevel_fill(pic, shape, lambda x, y: ramp(GOLD, (y - (TIP - half)) / (2 * half), x, y), WHITE, BROWN, 2)
    # Speed lines behind the shaft.
    for y, x0, x1 in ((TIP - 6, 4, 18), (TIP - 1, 0, 18), (TIP + 4, 6, 18)):
        for x in range(x0, x1 + 1):
            for row in (y, y + 1):
                pic.set(x, row, ramp([(0, BROWN), (1, YELLOW)], (x - x0) / (x1 - x0), x, row))
    return pic


def box(pic, x0, y0, x1, y1, outer, inner):
    """A double frame of box lines."""
    for (ax, ay, bx, by), c in (((x0, y0, x1, y1), outer), ((x0 + 3, y0 + 3, x1 - 3, y1 - 3), inner)):
        pic.hline(ax, bx, ay, c)
        pic.hline(ax, bx, by, c)
        pic.vline(ax, ay, by, c)
        pic.vline(bx, ay, by, c)


# The keys' signs, on a grid of 8 x 7 pixels: a terminal that shows the menu
# in character cells gives each cell 8 x 14 of them and can split it into an
# upper and a lower half, so signs set on that grid come through whole.
KEYSIGN = {
    '8': "###|#.#|###|#.#|###",
    '2': "###|..#|###|#..|###",
    'S': ".##|#..|.#.|..#|##.",
}
SIGN_W, SIGN_H = 8, 7


def keycap(pic, x, y, ch):
    """A key cap whose sign stands at (x, y), which lies on the sign's grid."""
    rows = KEYSIGN[ch].split('|')
    tw, th = len(rows[0]) * SIGN_W, len(rows) * SIGN_H
    cap = {(i, j) for j in range(y - 5, y + th + 4) for i in range(x - 8, x + tw + 8)}
    pic.fill(shift(cap, 2, 2), DGREY)
    bevel_fill(pic, cap, LGREY, WHITE, DGREY, 2)
    pts = {(x + gx * SIGN_W + dx, y + gy * SIGN_H + dy)
           for gy, row in enumerate(rows) for gx, c in enumerate(row) if c == '#'
           for dy in range(SIGN_H) for dx in range(SIGN_W)}
    bevel_fill(pic, pts, BLUE, LBLUE, BLACK, 1)


def draw_select():
    pic = Picture(300, 350)
    box(pic, 1, 1, 297, 348, LBLUE, BLUE)
    # Title bar: the net's name on a dithered band.
    for y in range(7, 33):
        for x in range(7, 292):
            pic.set(x, y, ramp([(0, BLUE), (0.5, BLACK), (1, BLUE)], (x - 7) / 284, x, y))
    pts, w, h = text_mask("KoRAX NET", 2, 2)
    tx = (300 - w) // 2
    pic.fill(shift(dilate(pts), tx, 11), BLACK)
    pic.fill(shift(pts, tx, 11), lambda x, y: ramp([(0, WHITE), (1, LCYAN)], (y - 11) / 13, x, y))
    pic.hline(7, 291, 33, LBLUE)
    pts, w, h = text_mask("MEMBERSHIP APPLICATION", 1, 1)
    pic.fill(shift(pts, (300 - w) // 2, 40), CYAN)

    # The heading.
    _, w, _ = text_mask("SELECT", 5, 7)
    shiny_text(pic, "SELECT", (300 - w - 4) // 2, 64, 5, 7, CHROME, depth=4, bevel=2)
    pts, w, h = text_mask("CHOOSE AN ITEM ON THE RIGHT", 1, 1)
    pic.fill(shift(pts, (300 - w) // 2, 127), LCYAN)

    # The key guide, in a frame with its title set into the top line.
    gx0, gy0, gx1, gy1 = 14, 154, 285, 312
    box(pic, gx0, gy0, gx1, gy1, CYAN, BLUE)
    pts, w, h = text_mask(" KEYS ", 2, 2)
    kx = (300 - w) // 2
    pic.rect(kx - 2, gy0 - 8, kx + w + 1, gy0 + 8, BLACK)
    pic.fill(shift(pts, kx, gy0 - 6), YELLOW)
    rows = (("8", "MOVE UP"), ("2", "MOVE DOWN"), ("S", "SELECT"))
    for i, (key, what) in enumerate(rows):
        y = 168 + i * 49
        keycap(pic, 40, y, key)
        pts, w, h = text_mask(what, 2, 2)
        pic.fill(shift(pts, 91, y + 12), BLUE)
        pic.fill(shift(pts, 90, y + 11), lambda x, y, t=y + 11: ramp([(0, WHITE), (1, LCYAN)], (y - t) / 13, x, y))

    pts, w, h = text_mask("8 AND 2 MOVE THE ARROW, S PICKS", 1, 1)
    pic.fill(shift(pts, (300 - w) // 2, 325), LBLUE)
    return pic


def main():
    draw_select().save("select.png")
    draw_logo().save("korax.png")
    draw_item("APPLY", "JOIN THE NET", 10).save("apply.png")
    draw_item("INFO", "ABOUT THE NET", 10).save("info.png")
    draw_item("QUIT", "BACK TO DOS", 0).save("quit.png")
    draw_arrow().save("arrow.png")
    Picture(100, 70).save("black.png")


if __name__ == "__main__":
    main()
