#!/usr/bin/python3
# Builds the UI's glyph font for controller and keyboard inputs, "promptfont.ttf", from the drawings in
# glyphs.py.  Usage: build_promptfont.py OUTPUT.ttf      writes the font
#                    build_promptfont.py --check FONT.ttf  exits 1 when FONT.ttf is not what it builds
# The font in assets/promptfont is made with: tools/promptfont/build_promptfont.py assets/promptfont/promptfont.ttf
# Needs FontForge's Python module (Debian: python3-fontforge), hence the system interpreter.
# The output is byte-stable: the font's dates come from SOURCE_DATE_EPOCH, fixed below.
import os
import sys

os.environ["SOURCE_DATE_EPOCH"] = "1767225600"  # 2026-01-01; FontForge stamps the font with it

try:
    import fontforge  # noqa: E402
except ImportError:
    sys.stderr.write("FontForge's Python module is missing (Debian: python3-fontforge)\n")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glyphs  # noqa: E402

K = 0.5523  # cubic handle length of a quarter circle
CX, CY = 500, 350  # centre of a square badge

# The UI sets prompts at its label size, about 18 px to the em at 1280 x 960: a legend must stand
# about 8 px tall (a keycap's) or 6 px (a badge's) with strokes of a pixel and a half to be read
# there. A keycap's outline spans nearly the whole line; names of several letters are set narrower
# and closer, and the cap grows with them.
CAP_BOTTOM, CAP_TOP, CAP_RIM, CAP_MID = -130, 790, 55, 330
KEY_LEGEND, KEY_STROKE = 500, 100             # one letter or digit
NAME_LEGEND, NAME_STROKE, NAME_GAP, NAME_NARROW = 470, 90, 1.1, 0.8  # names of several letters


def circle(pen, cx, cy, r):
    k = r * K
    pen.moveTo((cx + r, cy))
    pen.curveTo((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r))
    pen.curveTo((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy))
    pen.curveTo((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r))
    pen.curveTo((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))
    pen.closePath()


def rrect(pen, x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    k = r * K
    pen.moveTo((x0 + r, y0))
    pen.lineTo((x1 - r, y0))
    pen.curveTo((x1 - r + k, y0), (x1, y0 + r - k), (x1, y0 + r))
    pen.lineTo((x1, y1 - r))
    pen.curveTo((x1, y1 - r + k), (x1 - r + k, y1), (x1 - r, y1))
    pen.lineTo((x0 + r, y1))
    pen.curveTo((x0 + r - k, y1), (x0, y1 - r + k), (x0, y1 - r))
    pen.lineTo((x0, y0 + r))
    pen.curveTo((x0, y0 + r - k), (x0 + r - k, y0), (x0 + r, y0))
    pen.closePath()


def poly(pen, pts, closed=None):
    if closed is None:
        closed = len(pts) > 2 and pts[0] == pts[-1]
    if closed and pts[0] == pts[-1]:
        pts = pts[:-1]
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    if closed:
        pen.closePath()
    else:
        pen.endPath()


def legend(text, cx, cy, height, gap=1.4, narrow=1.0):
    """The text's stroke polylines centred on (cx, cy), and the text's width. `gap` is the space
    between letters in grid units; `narrow` scales the letters' widths."""
    unit = height / 6.0
    total = sum(glyphs.LETTERS[c][0] * narrow for c in text) + gap * (len(text) - 1)
    x = cx - total * unit / 2
    paths = []
    for c in text:
        w, lines = glyphs.LETTERS[c]
        for line in lines:
            paths.append([(round(x + px * narrow * unit), round(cy + (py - 3) * unit)) for px, py in line])
        x += (w * narrow + gap) * unit
    return paths, total * unit


def arrow(direction, cx, cy, size):
    """An arrow as stroke polylines: shaft and head."""
    s = size / 2
    base = [[(-s, 0), (s, 0)], [(s * 0.2, s * 0.8), (s, 0), (s * 0.2, -s * 0.8)]]
    rot = {"right": (1, 0), "left": (-1, 0), "up": (0, 1), "down": (0, -1)}[direction]
    out = []
    for line in base:
        out.append([(round(cx + x * rot[0] - y * rot[1]), round(cy + x * rot[1] + y * rot[0])) for x, y in line])
    return out


class Builder:
    def __init__(self, font):
        self.font = font
        self.scratch = font.createChar(-1, "zz_scratch")

    def layer(self, draw, stroke=None):
        g = self.scratch
        g.clear()
        pen = g.glyphPen()
        draw(pen)
        pen = None
        if stroke:
            g.stroke("circular", stroke, "round", "round")
        g.removeOverlap()
        return g.foreground

    def paths(self, paths, stroke):
        def draw(pen):
            for p in paths:
                poly(pen, p)
        return self.layer(draw, stroke)

    def reversed(self, cut, onto):
        g = self.scratch
        g.clear()
        g.foreground = cut
        g.correctDirection()
        layer = onto
        for c in g.foreground:
            c.reverseDirection()
            layer += c
        g.clear()
        return layer

    def glyph(self, cp, advance, solid=None, knock=None, ink=None):
        g = self.font.createChar(cp, fontforge.nameFromUnicode(cp))
        g.clear()
        if solid is not None:
            g.foreground = solid
            g.correctDirection()
            if knock is not None:
                # Cut out: the legend's outlines turned against the badge's and merged by winding.
                g.foreground = self.reversed(knock, g.foreground)
            g.removeOverlap()
        if ink is not None:
            layer = g.foreground
            layer += ink
            g.foreground = layer
            g.removeOverlap()
        g.width = int(round(advance))
        g.round()
        g.correctDirection()
        g.canonicalContours()
        g.canonicalStart()
        return g


def controller_glyph(b, cp, drawing):
    kind = drawing[0]
    L = b.layer
    if kind == "face":
        b.glyph(cp, 1000, solid=L(lambda p: circle(p, CX, CY, 400)), knock=b.paths(legend(drawing[1], CX, CY, 380)[0], 95))
    elif kind in ("view", "menu"):
        if kind == "view":
            marks = b.layer(lambda p: (rrect(p, 330, 300, 530, 470, 30), rrect(p, 470, 230, 670, 400, 30)), 55)
        else:
            marks = b.paths([[(380, y), (620, y)] for y in (260, 350, 440)], 60)
        b.glyph(cp, 1000, solid=L(lambda p: rrect(p, 80, 110, 920, 590, 240)), knock=marks)
    elif kind == "guide":
        b.glyph(cp, 1000, solid=L(lambda p: circle(p, CX, CY, 400)),
                knock=L(lambda p: circle(p, CX, CY, 190), 70))
    elif kind == "stick_press":
        ring = L(lambda p: circle(p, CX, CY, 395), 55)
        g = b.glyph(cp, 1000, solid=L(lambda p: circle(p, CX, CY, 290)),
                    knock=b.paths(legend(drawing[1], CX, CY, 380)[0], 95))
        layer = g.foreground
        layer += ring
        g.foreground = layer
        g.removeOverlap()
        g.correctDirection()
    elif kind == "bumper":
        b.glyph(cp, 1000, solid=L(lambda p: rrect(p, 50, 80, 950, 620, 240)),
                knock=b.paths(legend(drawing[1], CX, CY, 370, NAME_GAP, NAME_NARROW)[0], 90))
    elif kind == "dpad":
        a, e = 140, 420  # half arm width, arm reach
        plus = [(CX - a, CY + e), (CX + a, CY + e), (CX + a, CY + a), (CX + e, CY + a), (CX + e, CY - a),
                (CX + a, CY - a), (CX + a, CY - e), (CX - a, CY - e), (CX - a, CY - a), (CX - e, CY - a),
                (CX - e, CY + a), (CX - a, CY + a), (CX - a, CY + e)]
        arm = {"up": (CX - a, CY + 60, CX + a, CY + e), "down": (CX - a, CY - e, CX + a, CY - 60),
               "left": (CX - e, CY - a, CX - 60, CY + a), "right": (CX + 60, CY - a, CX + e, CY + a)}[drawing[1]]
        b.glyph(cp, 1000, solid=L(lambda p: rrect(p, *arm, 20)), ink=b.paths([plus], 50))
    elif kind == "pill":
        b.glyph(cp, 1000, solid=L(lambda p: rrect(p, 50, 90, 950, 610, 240)),
                knock=b.paths(legend(drawing[1], CX, CY, 360, NAME_GAP, NAME_NARROW)[0], 90))
    elif kind == "touchpad":
        b.glyph(cp, 1000, solid=L(lambda p: circle(p, 600, 420, 80)),
                ink=L(lambda p: rrect(p, 70, 110, 930, 590, 100), 55))
    elif kind == "stick":
        _, side, direction = drawing
        tip, base, half = 480, 335, 150
        tri = {"right": [(CX + tip, CY), (CX + base, CY + half), (CX + base, CY - half)],
               "left": [(CX - tip, CY), (CX - base, CY - half), (CX - base, CY + half)],
               "up": [(CX, CY + tip), (CX - half, CY + base), (CX + half, CY + base)],
               "down": [(CX, CY - tip), (CX + half, CY - base), (CX - half, CY - base)]}[direction]
        ink = L(lambda p: circle(p, CX, CY, 290), 55)
        ink += b.paths(legend(side, CX, CY, 340)[0], 85)
        b.glyph(cp, 1000, solid=L(lambda p: poly(p, tri, True)), ink=ink)
    elif kind == "trigger":
        _, text, pressed = drawing
        def shape(p):
            rrect(p, 130, -60, 870, 760, 330)
        marks = legend(text, CX, CY - 40, 380, NAME_GAP, NAME_NARROW)[0]
        if pressed:
            b.glyph(cp, 1000, solid=L(shape), knock=b.paths(marks, 85))
        else:
            ink = L(shape, 55)
            ink += b.paths(marks, 80)
            b.glyph(cp, 1000, ink=ink)
    else:
        raise ValueError("unknown glyph kind " + kind)


def keycap_glyph(b, cp, label):
    if isinstance(label, tuple):
        marks, width = arrow(label[1], CX, CAP_MID, 480), 0
        stroke, cap_w = KEY_STROKE, 860
    elif len(label) == 1:
        marks, width = legend(label, CX, CAP_MID, KEY_LEGEND)
        stroke, cap_w = KEY_STROKE, 860
    else:
        marks, width = legend(label, 0, CAP_MID, NAME_LEGEND, NAME_GAP, NAME_NARROW)
        stroke, cap_w = NAME_STROKE, max(860, width + 300)
    advance = cap_w + 140
    cx = advance / 2
    if not isinstance(label, tuple) and len(label) > 1:
        marks = [[(round(x + cx), y) for x, y in line] for line in marks]
    ink = b.layer(lambda p: rrect(p, 70, CAP_BOTTOM, 70 + cap_w, CAP_TOP, 150), CAP_RIM)
    ink += b.paths(marks, stroke)
    b.glyph(cp, advance, ink=ink)


def text_glyph(b, ch):
    w, lines = glyphs.LETTERS[ch]
    unit, stroke, side = 700 / 6.0, 90, 90
    paths = [[(round(side + stroke / 2 + x * unit), round(y * unit)) for x, y in line] for line in lines]
    b.glyph(ord(ch), w * unit + stroke + 2 * side, ink=b.paths(paths, stroke))


def build(out_path):
    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = 1000
    font.ascent, font.descent = 800, 200
    font.fontname = font.familyname = font.fullname = "promptfont"
    font.weight = "Regular"
    font.version = "1.0"
    font.copyright = "Korvalis 64: Zarnforged input glyphs, drawn for the program"
    font.os2_winascent, font.os2_windescent = 820, 200
    font.os2_typoascent, font.os2_typodescent, font.os2_typolinegap = 800, -200, 0
    font.hhea_ascent, font.hhea_descent, font.hhea_linegap = 820, -200, 0
    for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add", "os2_typodescent_add",
                 "hhea_ascent_add", "hhea_descent_add"):
        setattr(font, attr, False)

    b = Builder(font)
    notdef = font.createChar(-1, ".notdef")
    notdef.width = 600
    space = font.createChar(0x20, "space")
    space.width = 350
    for ch in glyphs.LETTERS:
        text_glyph(b, ch)
    for cp, drawing in glyphs.CONTROLLER_BUTTONS + glyphs.CONTROLLER_AXES:
        controller_glyph(b, cp, drawing)
    for cp, drawing in glyphs.KEYCAPS:
        keycap_glyph(b, cp, drawing)
    font.removeGlyph(b.scratch)
    font.generate(out_path, flags=("omit-instructions", "no-hints", "no-FFTM-table"))


def check(existing):
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "promptfont.ttf")
        build(fresh)
        with open(fresh, "rb") as a, open(existing, "rb") as b:
            if a.read() != b.read():
                sys.stderr.write(existing + " differs from what the drawings build; regenerate it\n")
                return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    if len(sys.argv) != 2:
        sys.exit("usage: build_promptfont.py OUTPUT.ttf | --check FONT.ttf")
    build(sys.argv[1])
