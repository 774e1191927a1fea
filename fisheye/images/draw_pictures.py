#!/usr/bin/env python3
"""Draws the fisheye window's pictures as SVG sources into ./svg (run by hand after a change; the build
turns the SVGs into the PNGs the style sheets load from ":/images/").

A picture set S is one file per state: S_nor (normal), S_hov (under the mouse), S_click (pressed, also
the selected look) and, where a button can be disabled, S_dis. Sub-folders of svg/ become sub-folders
of ":/images/".
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

# (background, ink) per state.
STATE = {
    "nor": (None, "#c1c4c8"),
    "hov": ("#35505c", "#ffffff"),
    "click": ("#1d7fb0", "#edd118"),
    "dis": (None, "#4a575d"),
}


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (w, h, w, h, body))


def backdrop(w, h, fill, rx=3):
    if not fill:
        return ""
    return '<rect x="0.5" y="0.5" width="%g" height="%g" rx="%g" fill="%s"/>' % (w - 1, h - 1, rx, fill)


def line(pts, ink, width=1.6, close=False):
    tag = "polygon" if close else "polyline"
    return '<%s points="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" ' \
           'stroke-linejoin="round"/>' % (tag, " ".join("%g,%g" % p for p in pts), ink, width)


def poly(pts, ink):
    return '<polygon points="%s" fill="%s"/>' % (" ".join("%g,%g" % p for p in pts), ink)


def rect(x, y, w, h, ink, width=1.4, fill="none", rx=1):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" stroke-width="%g"/>' % (
        x, y, w, h, rx, fill, ink, width)


def circle(cx, cy, r, ink, width=1.5, fill="none"):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"/>' % (cx, cy, r, fill, ink, width)


def state_set(pictures, name, w, h, glyph, states=("nor", "hov", "click"), rx=3):
    """glyph(w, h, ink) draws the symbol; one file per state."""
    for st in states:
        fill, ink = STATE[st]
        pictures["%s_%s" % (name, st)] = svg(w, h, backdrop(w, h, fill, rx) + glyph(w, h, ink))


# ---- Glyphs, each drawn into a w x h box.

def g_max(w, h, ink):
    return rect(w * .22, h * .25, w * .56, h * .5, ink)


def g_restore(w, h, ink):
    return rect(w * .32, h * .18, w * .46, h * .42, ink) + rect(w * .2, h * .38, w * .46, h * .42, ink, fill="#001c27")


def g_close(w, h, ink):
    return line([(w * .28, h * .28), (w * .72, h * .72)], ink, 1.8) + line([(w * .72, h * .28), (w * .28, h * .72)],
                                                                          ink, 1.8)


def g_circle_adjust(w, h, ink):
    return (circle(w / 2, h / 2, w * .32, ink, 1.3) + line([(w / 2, h * .08), (w / 2, h * .92)], ink, 1)
            + line([(w * .08, h / 2), (w * .92, h / 2)], ink, 1))


def g_screen(w, h, ink):
    return (rect(w * .15, h * .3, w * .7, h * .5, ink, 1.5, rx=2) + rect(w * .36, h * .2, w * .28, h * .12, ink, 1.2)
            + circle(w / 2, h * .55, w * .14, ink, 1.5))


def g_magnify(w, h, ink):
    a, b, c = w * .2, w * .8, w * .18
    return (line([(a, a + c), (a, a), (a + c, a)], ink) + line([(b - c, a), (b, a), (b, a + c)], ink)
            + line([(a, b - c), (a, b), (a + c, b)], ink) + line([(b - c, b), (b, b), (b, b - c)], ink))


def g_chevron(up):
    def g(w, h, ink):
        y0, y1 = (h * .62, h * .36) if up else (h * .38, h * .64)
        return line([(w * .25, y0), (w * .5, y1), (w * .75, y0)], ink, 1.8)
    return g


def g_mount(kind):
    """A lens dome hanging from the ceiling, set on a wall, or standing on the floor."""
    def g(w, h, ink):
        m = w * .18
        if kind == "ceiling":
            base = line([(m, h * .3), (w - m, h * .3)], ink, 2)
            dome = '<path d="M%g %g A%g %g 0 0 0 %g %g" fill="none" stroke="%s" stroke-width="1.6"/>' % (
                w * .3, h * .3, w * .2, w * .2, w * .7, h * .3, ink)
            lens = circle(w / 2, h * .46, w * .06, ink, 1, ink)
        elif kind == "floor":
            base = line([(m, h * .7), (w - m, h * .7)], ink, 2)
            dome = '<path d="M%g %g A%g %g 0 0 1 %g %g" fill="none" stroke="%s" stroke-width="1.6"/>' % (
                w * .3, h * .7, w * .2, w * .2, w * .7, h * .7, ink)
            lens = circle(w / 2, h * .54, w * .06, ink, 1, ink)
        else:
            base = line([(w * .3, m), (w * .3, h - m)], ink, 2)
            dome = '<path d="M%g %g A%g %g 0 0 1 %g %g" fill="none" stroke="%s" stroke-width="1.6"/>' % (
                w * .3, h * .3, w * .2, w * .2, w * .3, h * .7, ink)
            lens = circle(w * .46, h / 2, w * .06, ink, 1, ink)
        return base + dome + lens
    return g


def g_view(cells):
    """cells: (x, y, w, h, kind) in a unit square; kind f fisheye, p panorama strip, b PTZ box."""
    def g(w, h, ink):
        m = w * .16
        s = w - 2 * m
        out = ""
        for (x, y, cw, ch, kind) in cells:
            X, Y, W, H = m + x * s, m + y * s, cw * s, ch * s
            if kind == "f":
                out += circle(X + W / 2, Y + H / 2, min(W, H) / 2 - .6, ink, 1.2)
            elif kind == "p":
                out += rect(X + .5, Y + .5, W - 1, H - 1, ink, 1.1)
                out += '<path d="M%g %g Q%g %g %g %g" fill="none" stroke="%s" stroke-width="0.9"/>' % (
                    X + 1.5, Y + H - 1.5, X + W / 2, Y + H * .25, X + W - 1.5, Y + H - 1.5, ink)
            else:
                out += rect(X + .5, Y + .5, W - 1, H - 1, ink, 1.1, fill=ink if kind == "B" else "none")
        return out
    return g


def grid3(centre):
    cells = []
    for r in range(3):
        for c in range(3):
            cells.append((c / 3, r / 3, 1 / 3, 1 / 3, centre if (r, c) == (1, 1) else "b"))
    return cells


VIEWS = {
    "FEC": [(0, 0, 1, 1, "f")],
    "180": [(0, 0, 1, .5, "p"), (0, .5, 1, .5, "p")],
    "360": [(0, .25, 1, .5, "p")],
    "360+ptz": [(0, 0, 1, .5, "b"), (0, .5, 1, .5, "p")],
    "360+3ptz": [(0, 0, .5, .5, "b"), (.5, 0, .5, .5, "p"), (0, .5, .5, .5, "b"), (.5, .5, .5, .5, "b")],
    "360+6ptz": [(c / 3, r / 3, 1 / 3, 1 / 3, "b") for r in range(2) for c in range(3)] + [(0, 2 / 3, 1, 1 / 3, "p")],
    "360+8ptz": grid3("p"),
    "2ptz": [(0, .2, .5, .6, "b"), (.5, .2, .5, .6, "b")],
    "4ptz": [(0, 0, .5, .5, "b"), (.5, 0, .5, .5, "b"), (0, .5, .5, .5, "b"), (.5, .5, .5, .5, "b")],
    "FEC+3ptz": [(0, 0, .5, .5, "b"), (.5, 0, .5, .5, "f"), (0, .5, .5, .5, "b"), (.5, .5, .5, .5, "b")],
    "FEC+8ptz": grid3("f"),
    "Wall360": [(0, .2, 1, .6, "p")],
    "Wall360+3ptz": [(0, 0, .5, .5, "b"), (.5, 0, .5, .5, "p"), (0, .5, .5, .5, "b"), (.5, .5, .5, .5, "b")],
    "Wall360+8ptz": grid3("p"),
}


def g_arrow(dx, dy):
    """A filled triangle pointing along (dx, dy), each -1, 0 or 1."""
    def g(w, h, ink):
        cx, cy = w / 2, h / 2
        n = (dx * dx + dy * dy) ** .5
        ux, uy = dx / n, dy / n
        px, py = -uy, ux
        tip = (cx + ux * w * .28, cy + uy * h * .28)
        back = (cx - ux * w * .12, cy - uy * h * .12)
        return poly([tip, (back[0] + px * w * .2, back[1] + py * h * .2),
                     (back[0] - px * w * .2, back[1] - py * h * .2)], ink)
    return g


def g_ptz(w, h, ink):
    return circle(w / 2, h / 2, w * .3, ink, 1.6) + circle(w / 2, h / 2, w * .1, ink, 1, ink)


def g_plus(w, h, ink):
    return line([(w * .28, h / 2), (w * .72, h / 2)], ink, 2.2) + line([(w / 2, h * .28), (w / 2, h * .72)], ink, 2.2)


def g_minus(w, h, ink):
    return line([(w * .28, h / 2), (w * .72, h / 2)], ink, 2.2)


def g_double(forward):
    def g(w, h, ink):
        s = 1 if forward else -1
        cx, cy, a = w / 2, h / 2, w * .17
        t1 = [(cx - s * a * 1.1, cy - a), (cx, cy), (cx - s * a * 1.1, cy + a)]
        t2 = [(cx, cy - a), (cx + s * a * 1.1, cy), (cx, cy + a)]
        return poly(t1, ink) + poly(t2, ink)
    return g


def g_step(forward):
    def g(w, h, ink):
        cx, cy, a = w / 2, h / 2, w * .17
        if forward:
            return poly([(cx - a, cy - a), (cx + a * .6, cy), (cx - a, cy + a)], ink) + rect(
                cx + a * .7, cy - a, a * .35, 2 * a, ink, 0, ink, 0)
        return poly([(cx + a, cy - a), (cx - a * .6, cy), (cx + a, cy + a)], ink) + rect(
            cx - a * 1.05, cy - a, a * .35, 2 * a, ink, 0, ink, 0)
    return g


def g_stop(w, h, ink):
    return rect(w * .33, h * .33, w * .34, h * .34, ink, 0, ink, 1)


def g_play(w, h, ink):
    return circle(w / 2, h / 2, w * .42, ink, 2) + poly([(w * .41, h * .3), (w * .7, h / 2), (w * .41, h * .7)], ink)


def g_pause(w, h, ink):
    return (circle(w / 2, h / 2, w * .42, ink, 2) + rect(w * .36, h * .3, w * .09, h * .4, ink, 0, ink, 0)
            + rect(w * .55, h * .3, w * .09, h * .4, ink, 0, ink, 0))


def speaker(w, h, ink):
    return poly([(w * .15, h * .38), (w * .3, h * .38), (w * .5, h * .2), (w * .5, h * .8), (w * .3, h * .62),
                 (w * .15, h * .62)], ink)


def g_voice(w, h, ink):
    return speaker(w, h, ink) + '<path d="M%g %g Q%g %g %g %g M%g %g Q%g %g %g %g" fill="none" stroke="%s" ' \
        'stroke-width="1.3"/>' % (w * .6, h * .35, w * .72, h / 2, w * .6, h * .65,
                                  w * .68, h * .22, w * .9, h / 2, w * .68, h * .78, ink)


def g_silence(w, h, ink):
    return speaker(w, h, ink) + line([(w * .62, h * .36), (w * .88, h * .64)], ink, 1.4) + line(
        [(w * .88, h * .36), (w * .62, h * .64)], ink, 1.4)


def g_list(show):
    def g(w, h, ink):
        out = "".join(line([(w * .42, h * y), (w * .8, h * y)], ink, 1.6) for y in (.3, .5, .7))
        if show:
            out += poly([(w * .18, h * .36), (w * .32, h / 2), (w * .18, h * .64)], ink)
        else:
            out += poly([(w * .32, h * .36), (w * .18, h / 2), (w * .32, h * .64)], ink)
        return out
    return g


def plain(w, h, fill, rx=1):
    return svg(w, h, '<rect x="0" y="0" width="%d" height="%d" rx="%g" fill="%s"/>' % (w, h, rx, fill))


def handle(fill, ring):
    return svg(17, 16, circle(8.5, 8, 6, ring, 1.5, fill))


def text_button(pictures, name, fills):
    for st, (fill, edge) in zip(("nor", "hov", "click", "dis"), fills):
        pictures["%s_%s" % (name, st)] = svg(60, 24, '<rect x="0.5" y="0.5" width="59" height="23" rx="3" '
                                             'fill="%s" stroke="%s" stroke-width="1"/>' % (fill, edge))


def build():
    top, other, cradle, play = {}, {}, {}, {}
    state_set(top, "max", 20, 20, g_max)
    state_set(top, "restore", 20, 20, g_restore)
    for mount, kind in (("Ceiling", "ceiling"), ("Wall", "wall"), ("Floor", "floor")):
        state_set(top, mount, 35, 35, g_mount(kind))
    for name, cells in VIEWS.items():
        state_set(top, name, 32, 32, g_view(cells))

    four = ("nor", "hov", "click", "dis")
    state_set(other, "close", 20, 20, g_close)
    state_set(other, "CircleAdjust", 16, 16, g_circle_adjust, four, rx=2)
    state_set(other, "screen", 24, 24, g_screen, four)
    for st in four:
        fill, ink = STATE[st]
        # The normal picture carries the name the form asks for.
        name = "magnitf_nor" if st == "nor" else "magnify_" + st
        other[name] = svg(24, 24, backdrop(24, 24, fill) + g_magnify(24, 24, ink))
    other["up"] = svg(16, 16, g_chevron(True)(16, 16, STATE["nor"][1]))
    other["down"] = svg(16, 16, g_chevron(False)(16, 16, STATE["nor"][1]))
    text_button(other, "btn", [("#2b3c44", "#56646b"), ("#35505c", "#c1c4c8"), ("#1f6f8f", "#edd118"),
                               ("#22292d", "#3a4449")])
    text_button(other, "btn1", [("#1d7fb0", "#ffffff"), ("#2593c9", "#ffffff"), ("#16658c", "#edd118"),
                                ("#22292d", "#3a4449")])

    for name, (dx, dy) in (("upleft", (-1, -1)), ("up", (0, -1)), ("upright", (1, -1)), ("left", (-1, 0)),
                           ("right", (1, 0)), ("left-down", (-1, 1)), ("down", (0, 1)), ("right-down", (1, 1))):
        state_set(cradle, name, 32, 32, g_arrow(dx, dy), four)
    state_set(cradle, "ptz", 32, 32, g_ptz, four)
    state_set(cradle, "add", 32, 32, g_plus, four)
    state_set(cradle, "reduce", 32, 32, g_minus, four)

    state_set(play, "list-hide", 24, 24, g_list(False))
    state_set(play, "list-show", 24, 24, g_list(True))
    state_set(play, "slow", 30, 30, g_double(False), four)
    state_set(play, "fast", 30, 30, g_double(True), four)
    state_set(play, "stepback", 30, 30, g_step(False), four)
    state_set(play, "step", 30, 30, g_step(True), four)
    state_set(play, "stop", 30, 30, g_stop, four)
    state_set(play, "pause", 54, 54, g_pause, rx=27)
    state_set(play, "play", 54, 54, g_play, rx=27)
    state_set(play, "voice", 20, 20, g_voice)
    state_set(play, "silence", 20, 20, g_silence)
    play["progress_volume_bg"] = plain(16, 3, "#3a4a52")
    play["progress_volume_bg_sel"] = plain(16, 3, "#1d9ad6")
    play["progress_volume_point_normal"] = handle("#cecfd0", "#1d7fb0")
    play["progress_volume_point"] = handle("#ffffff", "#edd118")
    return {"": top, "other": other, "CradleHead": cradle, "PlayComponent": play}


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    for folder, pictures in build().items():
        path = os.path.join(OUT, folder)
        os.makedirs(path, exist_ok=True)
        for name, text in pictures.items():
            with open(os.path.join(path, name + ".svg"), "w") as f:
                f.write(text)


if __name__ == "__main__":
    main()
