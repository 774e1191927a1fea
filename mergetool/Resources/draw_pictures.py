#!/usr/bin/env python3
"""Draws Jointra's pictures as SVG sources into ./svg (run by hand after a change; the build turns the
SVGs into the PNGs the widgets load).

A button picture is a strip of equal state tiles stacked from the top: normal, hover, pressed (also the
selected look) and disabled. Glyphs are drawn in a 24 x 24 box and scaled into each tile.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

GLYPH = {"normal": "#4d5a60", "hover": "#1f7bc1", "pressed": "#d79419", "disabled": "#b4bcc0"}
DARK_FILL = [("#12313d", "#2e4f5b"), ("#1b4453", "#5b7d89"), ("#0c2630", "#edd118"), ("#3f4f56", "#55666d")]
STATES = ["normal", "hover", "pressed", "disabled"]


def write(name, w, h, body):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (w, h, w, h))
        f.write(body)
        f.write("</svg>\n")


def dark_strip(name, w, h):
    body = ""
    for i, (fill, stroke) in enumerate(DARK_FILL):
        body += ('<g transform="translate(0,%d)"><rect x="0.5" y="0.5" width="%d" height="%d" rx="3" '
                 'fill="%s" stroke="%s"/></g>\n' % (i * h, w - 1, h - 1, fill, stroke))
    write(name, w, h * 4, body)


def glyph_strip(name, size, glyph):
    body = ""
    scale = size / 24.0
    for i, state in enumerate(STATES):
        c = GLYPH[state]
        body += '<g transform="translate(0,%d)">' % (i * size)
        if state in ("hover", "pressed"):
            body += ('<rect x="0.5" y="0.5" width="%d" height="%d" rx="3" fill="#ffffff" fill-opacity="0.6"/>'
                     % (size - 1, size - 1))
        body += '<g transform="scale(%.5f)">%s</g></g>\n' % (scale, glyph.format(c=c))
    write(name, size, size * 4, body)


def icon(name, size, glyph, colour):
    write(name, size, size, '<g transform="scale(%.5f)">%s</g>\n' % (size / 24.0, glyph.format(c=colour)))


def S(d, w=2.4):
    return ('<path d="%s" fill="none" stroke="{c}" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (d, w))


def main():
    os.makedirs(OUT, exist_ok=True)
    dark_strip("btns_1", 90, 28)        # Start / Stop
    dark_strip("btns_2", 72, 24)        # Open Dir, and the background of Add
    dark_strip("btns_5_select", 50, 23) # Browse
    # Import: a flat, transparent button.
    body = ""
    for i, op in enumerate(["0", "0.15", "0.3", "0"]):
        body += ('<g transform="translate(0,%d)"><rect x="0.5" y="0.5" width="59" height="23" rx="3" '
                 'fill="#ffffff" fill-opacity="%s"/></g>\n' % (i * 24, op))
    write("BtnTransBkg", 60, 96, body)

    glyph_strip("combine_remove", 24, S("M6 6 L18 18 M18 6 L6 18"))
    glyph_strip("combine_move_up", 24, S("M12 19 V5 M6 11 L12 5 L18 11"))
    glyph_strip("combine_move_down", 24, S("M12 5 V19 M6 13 L12 19 L18 13"))
    # The Add icon: a 4-state strip of 16 x 16 tiles on a dark button, so light glyphs.
    body = ""
    for i, c in enumerate(["#c1c4c8", "#ffffff", "#edd118", "#5d6a70"]):
        body += ('<g transform="translate(0,%d) scale(0.66667)">%s</g>\n'
                 % (i * 16, S("M12 4 V20 M4 12 H20", 3).format(c=c)))
    write("transcoding_add", 16, 64, body)

    write("transcoding_list_bg", 8, 32,
          '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
          '<stop offset="0" stop-color="#fbfcfc"/><stop offset="1" stop-color="#e3e7e9"/></linearGradient></defs>'
          '<rect width="8" height="32" fill="url(#g)"/>\n')
    for suffix, border in [("n", "#a9b3b8"), ("p", "#1f7bc1"), ("h", "#6fa6cf"), ("d", "#d3d8db")]:
        fill = "#f0f2f3" if suffix == "d" else "#ffffff"
        write("controls_input_bg_" + suffix, 20, 23,
              '<rect x="0.5" y="0.5" width="19" height="22" rx="2" fill="%s" stroke="%s"/>\n' % (fill, border))

    icon("combine_waiting", 16, '<circle cx="12" cy="12" r="8" fill="none" stroke="{c}" stroke-width="2.4"/>'
         + S("M12 7 V12 L15.5 14"), "#7a868c")
    icon("combine_error", 16, '<circle cx="12" cy="12" r="9" fill="{c}"/>'
         + '<path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5" stroke="#ffffff" stroke-width="2.6" '
           'stroke-linecap="round"/>', "#d0363a")
    icon("combine_working", 16, S("M12 3 A9 9 0 1 1 3 12", 3) + '<path d="M1 9 L3 13 L7 10 Z" fill="{c}"/>',
         "#1f7bc1")
    icon("combine_complete", 16, '<circle cx="12" cy="12" r="9" fill="{c}"/>'
         + '<path d="M7.5 12.5 L10.5 15.5 L16.5 8.5" fill="none" stroke="#ffffff" stroke-width="2.6" '
           'stroke-linecap="round" stroke-linejoin="round"/>', "#2f9e4f")
    # The title icon: two strips joining into one.
    icon("Jointra_TitleIcon", 18, S("M3 6 H10 L14 12 H21 M3 18 H10 L14 12", 2.6), "#edd118")


if __name__ == "__main__":
    main()
