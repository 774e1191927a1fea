#!/usr/bin/env python3
"""Draws Flumino's pictures as SVG sources into ./svg (run by hand after a change; the build turns the
SVGs into the PNGs the widgets load).

A button picture is a strip of equal state tiles stacked from the top: normal, hover, pressed and
disabled. Glyphs are drawn in a 24 x 24 box and scaled to the picture.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

# (fill, stroke) per state: normal, hover, pressed, disabled.
DARK = [("#24404c", "#3b5a66"), ("#2f5362", "#6d8e9a"), ("#1a323c", "#e0a31c"), ("#566870", "#67787f")]
ACCENT = [("#1f7bc1", "#18629a"), ("#3590d6", "#1f7bc1"), ("#17619a", "#e0a31c"), ("#8fb4cf", "#8fb4cf")]


def write(name, w, h, body):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (w, h, w, h))
        f.write(body)
        f.write("</svg>\n")


def button_strip(name, w, h, colours):
    body = ""
    for i, (fill, stroke) in enumerate(colours):
        body += ('<g transform="translate(0,%d)"><rect x="0.5" y="0.5" width="%d" height="%d" rx="3" '
                 'fill="%s" stroke="%s"/></g>\n' % (i * h, w - 1, h - 1, fill, stroke))
    write(name, w, h * len(colours), body)


def S(d, w=2.4):
    return ('<path d="%s" fill="none" stroke="{c}" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (d, w))


def icon(name, size, glyph, colour):
    write(name, size, size, '<g transform="scale(%.5f)">%s</g>\n' % (size / 24.0, glyph.format(c=colour)))


TRASH = S("M4 7 H20 M9 7 V4.5 H15 V7 M6.5 7 L7.5 20 H16.5 L17.5 7 M10 10.5 V16.5 M14 10.5 V16.5", 2.2)
CLEAR = S("M3 6 H15 M3 11 H12 M3 16 H9 M14 14 L21 21 M21 14 L14 21", 2.2)


def main():
    os.makedirs(OUT, exist_ok=True)
    button_strip("btns_1", 80, 28, ACCENT)  # Create (publish)
    button_strip("btns_2", 72, 24, DARK)    # Cancel, Add, Copy, and the background of the strip's Add

    # The strip's Add icon: four 16 x 16 states, light glyphs for the dark button.
    body = ""
    for i, c in enumerate(["#c1c4c8", "#ffffff", "#e0a31c", "#7d8a90"]):
        body += ('<g transform="translate(0,%d) scale(0.66667)">%s</g>\n'
                 % (i * 16, S("M12 4 V20 M4 12 H20", 3).format(c=c)))
    write("transcoding_add", 16, 64, body)

    for suffix, colour in [("nor", "#4d5a60"), ("hov", "#1f7bc1"), ("dis", "#b4bcc0")]:
        icon("delete_" + suffix, 16, TRASH, colour)
        icon("clear_" + suffix, 16, CLEAR, colour)

    write("transcoding_list_bg", 8, 32,
          '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
          '<stop offset="0" stop-color="#fbfcfc"/><stop offset="1" stop-color="#dfe5e8"/></linearGradient></defs>'
          '<rect width="8" height="32" fill="url(#g)"/>\n')

    # The row's play button: pause while the task publishes, play while it is stopped.
    icon("pause", 16, '<circle cx="12" cy="12" r="10.5" fill="{c}"/>'
         '<rect x="8" y="7" width="2.8" height="10" rx="0.8" fill="#ffffff"/>'
         '<rect x="13.2" y="7" width="2.8" height="10" rx="0.8" fill="#ffffff"/>', "#1f7bc1")
    icon("play", 16, '<circle cx="12" cy="12" r="10.5" fill="{c}"/>'
         '<path d="M9.5 7 L17 12 L9.5 17 Z" fill="#ffffff"/>', "#2f9e4f")

    icon("remind", 16, '<circle cx="12" cy="12" r="10" fill="{c}"/>'
         '<rect x="10.7" y="10" width="2.6" height="8" rx="1" fill="#ffffff"/>'
         '<circle cx="12" cy="6.8" r="1.6" fill="#ffffff"/>', "#e0a31c")

    # The desktop: a monitor on a stand with a window on its screen.
    write("Desktop", 138, 93,
          '<rect x="6" y="3" width="126" height="72" rx="5" fill="#2c3e46"/>\n'
          '<rect x="11" y="8" width="116" height="62" fill="#7fb3d5"/>\n'
          '<rect x="11" y="56" width="116" height="14" fill="#5e94b8"/>\n'
          '<rect x="26" y="16" width="58" height="34" rx="2" fill="#ffffff"/>\n'
          '<rect x="26" y="16" width="58" height="7" rx="2" fill="#1f7bc1"/>\n'
          '<rect x="14" y="61" width="10" height="6" rx="1" fill="#ffffff" fill-opacity="0.8"/>\n'
          '<path d="M58 75 H80 L84 88 H54 Z" fill="#3b5058"/>\n'
          '<rect x="42" y="87" width="54" height="4" rx="2" fill="#2c3e46"/>\n')

    # The title icon: a mast sending waves both ways, one source for many viewers.
    icon("Trs_TitleIcon", 18,
         '<circle cx="12" cy="9" r="2.2" fill="{c}"/>'
         + S("M12 11 L8.5 21 M12 11 L15.5 21 M9.7 17.5 H14.3", 1.8)
         + S("M7.6 4.6 A6.2 6.2 0 0 0 7.6 13.4 M16.4 4.6 A6.2 6.2 0 0 1 16.4 13.4 "
             "M4.8 1.9 A10 10 0 0 0 4.8 16.1 M19.2 1.9 A10 10 0 0 1 19.2 16.1", 1.8), "#edd118")


if __name__ == "__main__":
    main()
