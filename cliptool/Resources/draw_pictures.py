#!/usr/bin/env python3
"""Draws Snippra's pictures as SVG sources into ./svg (run by hand after a change; the build turns the
SVGs into the PNGs the widgets load).

A button picture is a strip of four equal state tiles stacked from the top, in the order the skinned
buttons cut them: normal, hover, pressed (also the selected look), disabled.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

STATES = [("#2b3c44", "#c1c4c8"), ("#35505c", "#eef1f2"), ("#1f6f8f", "#edd118"), ("#22292d", "#56646b")]
ACCENT = [("#1d7fb0", "#ffffff"), ("#2593c9", "#ffffff"), ("#16658c", "#edd118"), ("#22292d", "#56646b")]


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (w, h, w, h, body))


def strip(w, h, tile, states=STATES):
    """Four tiles of w x h; tile(x0, y0, fill, ink) draws one."""
    return svg(w, 4 * h, "".join(tile(0, i * h, f, c) for i, (f, c) in enumerate(states)))


def rounded(w, h, states=STATES, glyph=None):
    def tile(x, y, fill, ink):
        s = '<rect x="%d" y="%d" width="%d" height="%d" rx="3" fill="%s" stroke="%s" stroke-width="1"/>' % (
            x + 0.5, y + 0.5, w - 1, h - 1, fill, ink)
        if glyph:
            s += glyph(x, y, ink)
        return s
    return strip(w, h, tile, states)


def arrow(left):
    def g(x, y, ink):
        if left:
            pts = "%d,%d %d,%d %d,%d" % (x + 15, y + 6, x + 8, y + 12, x + 15, y + 18)
        else:
            pts = "%d,%d %d,%d %d,%d" % (x + 9, y + 6, x + 16, y + 12, x + 9, y + 18)
        return '<polyline points="%s" fill="none" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>' % (pts, ink)
    return g


def folder(x, y, ink):
    return ('<path d="M%d %d h6 l2 2 h7 v9 h-15 z" fill="none" stroke="%s" stroke-width="1.5" '
            'stroke-linejoin="round"/>' % (x + 3, y + 6, ink))


def scissors(size, colour):
    return svg(size, size, (
        '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
        '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
        '<path d="M%g %g L%g %g M%g %g L%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>') % (
        size * .28, size * .75, size * .15, colour, size * .07,
        size * .72, size * .75, size * .15, colour, size * .07,
        size * .38, size * .62, size * .78, size * .1, size * .62, size * .62, size * .22, size * .1,
        colour, size * .08))


def cursor(fill):
    return svg(14, 20, '<path d="M1 1 h12 v11 l-6 7 l-6 -7 z" fill="%s" stroke="#0d1a20" stroke-width="1"/>' % fill)


def bar(w, h, fill, radius=2):
    return svg(w, h, '<rect x="0" y="0" width="%d" height="%d" rx="%d" fill="%s"/>' % (w, h, radius, fill))


def result(ok):
    colour = "#3cb371" if ok else "#d9534f"
    mark = ('<polyline points="9,17 14,22 23,11" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round"/>'
            if ok else
            '<path d="M10 10 L22 22 M22 10 L10 22" stroke="#fff" stroke-width="3" stroke-linecap="round"/>')
    return svg(32, 32, '<circle cx="16" cy="16" r="15" fill="%s"/>%s' % (colour, mark))


PICTURES = {
    "Snippra_TitleIcon": scissors(36, "#edd118"),
    "MainWndIcon": scissors(96, "#5f7a86"),
    "Snippra_TrimLast": rounded(24, 24, glyph=arrow(True)),
    "Snippra_TrimNext": rounded(24, 24, glyph=arrow(False)),
    "btns_2": rounded(80, 26),
    "btns_1": rounded(80, 26, ACCENT),
    "file": rounded(22, 22, glyph=lambda x, y, ink: folder(x - 1, y - 1, ink)),
    "btns_5_extra": rounded(70, 24, ACCENT),
    "stop_btns": rounded(120, 26),
    "open_ok_btns": rounded(90, 26),
    "btns_5_extra_2": rounded(120, 30),
    "LineEdit_Normal": svg(40, 24, '<rect x="0.5" y="0.5" width="39" height="23" fill="#e9edef" stroke="#7d8a90"/>'),
    "LineEdit_Hover": svg(40, 24, '<rect x="0.5" y="0.5" width="39" height="23" fill="#ffffff" stroke="#1d7fb0"/>'),
    "cut_progress2": bar(200, 12, "#2b3c44"),
    "cut_progress1": bar(200, 12, "#1d9fd8"),
    "progress_volume_bg": bar(100, 4, "#3b4b53", 1),
    "progress_volume_bg_sel": bar(100, 4, "#1d9fd8", 1),
    "SnippraCursor_nor": cursor("#c1c4c8"),
    "SnippraCursor_sel": cursor("#edd118"),
    "CutSucc": result(True),
    "CutFail": result(False),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in PICTURES.items():
        with open(os.path.join(OUT, name + ".svg"), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
