#!/usr/bin/env python3
"""Draws the player's pictures as SVG sources into ./svg (run by hand after a change; the build turns
the SVGs into the PNGs the widgets load).

A button picture is a strip of equal state tiles stacked from the top, in the order the skinned buttons
cut them: normal, hover, pressed (also the selected look) and, unless the button is set up without one,
disabled. Glyphs are drawn in a 24 x 24 box and scaled into each tile.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

# Colours of the dark bars: grey icons that light up under the pointer and turn yellow when pressed.
DARK = {
    "normal": "#a3aeb3",
    "hover": "#eef1f2",
    "pressed": "#edd118",
    "disabled": "#3b4b53",
}
# Pop-ups with a white client area.
LIGHT_LAYOUT = {"normal": "#7a7a7a", "hover": "#d79419", "pressed": "#d79419"}
LIGHT_TOOLS = {"normal": "#616f74", "hover": "#d79419", "pressed": "#b8770e"}


def S(d, w=2.0):
    return ('<path d="%s" fill="none" stroke="{c}" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (d, w))


def F(d):
    return '<path d="%s" fill="{c}"/>' % d


def C(cx, cy, r, fill=False, w=2.0):
    if fill:
        return '<circle cx="%s" cy="%s" r="%s" fill="{c}"/>' % (cx, cy, r)
    return '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="{c}" stroke-width="%s"/>' % (cx, cy, r, w)


def R(x, y, w, h, rx=0, fill=False, sw=2.0):
    if fill:
        return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="{c}"/>' % (x, y, w, h, rx)
    return ('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="{c}" '
            'stroke-width="%s" stroke-linejoin="round"/>' % (x, y, w, h, rx, sw))


PIN = "M9 3 H15 L14 9 L18 13.5 H6 L10 9 Z"
SPEAKER = "M3 9 H7 L12 5 V19 L7 15 H3 Z"

GLYPHS = {
    "more": S("M5 7 H19 M5 12 H19 M5 17 H19"),
    "minimize": S("M6 16 H18"),
    "max": R(5, 5, 14, 14, 1),
    "restore": R(4, 9, 11, 11, 1) + S("M8.5 9 V5 H19.5 V15.5 H15"),
    "close": S("M6 6 L18 18 M18 6 L6 18"),
    "language": C(12, 12, 8.5) + S("M12 3.5 Q6.5 12 12 20.5 M12 3.5 Q17.5 12 12 20.5 M3.5 12 H20.5", 1.6),
    "add": S("M12 5 V19 M5 12 H19"),
    "remove": S("M4 7 H20 M9.5 7 V4.5 H14.5 V7 M6.5 7 L7.5 19.5 H16.5 L17.5 7 M10 11 V16 M14 11 V16"),
    "cycle": S("M5 12 A7 7 0 0 1 16.5 6.6 M16.8 3 V7 H12.8 M19 12 A7 7 0 0 1 7.5 17.4 M7.2 21 V17 H11.2"),
    "search": C(10.5, 10.5, 6) + S("M15 15 L20 20", 2.4),
    "fec": C(12, 12, 9.5, w=2.4) + S("M12 2.5 Q6.5 12 12 21.5 M12 2.5 Q17.5 12 12 21.5 M2.5 12 H21.5", 1.8),
    "zoom": C(10.5, 10.5, 6.5) + S("M15.3 15.3 L20.5 20.5 M10.5 7.5 V13.5 M7.5 10.5 H13.5", 2.2),
    "snapshot": R(3, 7, 18, 13, 2) + S("M8 7 L9.5 4.5 H14.5 L16 7") + C(12, 13.5, 3.5),
    "snapshot_multiple": R(6, 8, 16, 12, 2) + S("M10 8 L11.3 5.8 H15.7 L17 8 M3 17 V9.5 Q3 7.5 5 7.5") + C(14, 14, 3),
    "front": S(PIN + " M12 13.5 V21"),
    "front_n": S("M7 3 H12 L11.2 8 L14.5 11.8 H4.5 L7.8 8 Z M9.5 11.8 V19") + F("M15 14 L21.5 17.5 L15 21 Z"),
    "front_always": F(PIN) + S(PIN + " M12 13.5 V21"),
    "fullscreen": S("M4 9 V4 H9 M15 4 H20 V9 M20 15 V20 H15 M9 20 H4 V15"),
    "fullscreen_back": S("M9 4 V9 H4 M20 9 H15 V4 M15 20 V15 H20 M4 15 H9 V20"),
    "list_hide": S("M11 6.5 H20 M11 12 H20 M11 17.5 H20 M7.5 8.5 L4 12 L7.5 15.5"),
    "list_show": S("M4 6.5 H13 M4 12 H13 M4 17.5 H13 M16.5 8.5 L20 12 L16.5 15.5"),
    "open": S("M3 6.5 H9.5 L11.5 8.5 H21 V19 H3 Z M3 11.5 H21"),
    "tools": R(3, 9, 18, 11, 1.5) + S("M9 9 V6 H15 V9 M3 14 H21 M10.5 12.5 V15.5 H13.5 V12.5"),
    "backwards": F("M17 5 L6 12 L17 19 Z"),
    "slow_down": F("M12 6 L3.5 12 L12 18 Z M20.5 6 L12 12 L20.5 18 Z"),
    "butui": S("M6 5.5 V18.5", 2.6) + F("M19 5.5 L9 12 L19 18.5 Z"),
    "play": C(12, 12, 11, w=1.4) + F("M9.5 6.5 L17.5 12 L9.5 17.5 Z"),
    "pause": C(12, 12, 11, w=1.4) + R(8, 7, 3, 10, 0.6, fill=True) + R(13, 7, 3, 10, 0.6, fill=True),
    "stop": R(6.5, 6.5, 11, 11, 1, fill=True),
    "bujin": S("M18 5.5 V18.5", 2.6) + F("M5 5.5 L15 12 L5 18.5 Z"),
    "speedup": F("M3.5 6 L12 12 L3.5 18 Z M12 6 L20.5 12 L12 18 Z"),
    "play_sync": F("M3.5 4 L11 8 L3.5 12 Z M13 12 L20.5 16 L13 20 Z")
    + S("M15 4.5 Q19.5 4.5 19.5 9 M9 19.5 Q4.5 19.5 4.5 15", 1.8),
    "volume": F(SPEAKER) + S("M15 9 Q17.5 12 15 15"),
    "volume_2": F(SPEAKER) + S("M15 9 Q17.5 12 15 15 M18 6 Q22.5 12 18 18"),
    "mute": F(SPEAKER) + S("M15.5 9.5 L20.5 14.5 M20.5 9.5 L15.5 14.5"),
    "multiple_screen": R(4, 4, 7, 7, 1) + R(13, 4, 7, 7, 1) + R(4, 13, 7, 7, 1) + R(13, 13, 7, 7, 1),
    "clip": C(7, 18, 3) + C(17, 18, 3) + S("M9 16 L18 4 M15 16 L6 4"),
    "transcoding": S("M4 9 H18 M15 5.5 L18.5 9 L15 12.5 M20 15 H6 M9 11.5 L5.5 15 L9 18.5"),
    "combine": S("M4 5 L11 12 L4 19 M11 12 H20 M16.5 8.5 L20 12 L16.5 15.5"),
    "trs": C(12, 13, 2, fill=True) + S("M8 9.5 Q12 5.5 16 9.5 M5 6.5 Q12 -0.5 19 6.5 M12 15 V21"),
}


def grid_glyph(n, box=24.0, gap=2.0, fill=True):
    cell = (box - gap * (n - 1)) / n
    out = ""
    for r in range(n):
        for c in range(n):
            out += R(round(c * (cell + gap), 3), round(r * (cell + gap), 3), round(cell, 3), round(cell, 3),
                     0.8 if n < 4 else 0.5, fill=fill)
    return out


for n in (1, 2, 3, 4):
    GLYPHS["grid%d" % n] = grid_glyph(n)


def svg(width, height, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s</svg>\n'
            % (width, height, width, height, body))


def strip(glyph, size, states, colours, scale_to, hover_bg=None, pressed_bg=None, width=None, glyph_top=None):
    """A vertical strip of square (or width x size) tiles, one per state."""
    w = width or size
    body = ""
    for i, state in enumerate(states):
        y = i * size
        body += '<g transform="translate(0,%d)">\n' % y
        if state == "hover" and hover_bg:
            body += '  <rect x="1" y="1" width="%d" height="%d" rx="3" fill="#ffffff" fill-opacity="%s"/>\n' % (w - 2, size - 2, hover_bg)
        if state == "pressed" and pressed_bg:
            body += '  <rect x="1" y="1" width="%d" height="%d" rx="3" fill="#ffffff" fill-opacity="%s"/>\n' % (w - 2, size - 2, pressed_bg)
        s = scale_to / 24.0
        ox = (w - scale_to) / 2.0
        oy = (size - scale_to) / 2.0 if glyph_top is None else glyph_top
        body += '  <g transform="translate(%.3f,%.3f) scale(%.5f)">%s</g>\n' % (
            ox, oy, s, GLYPHS[glyph].replace("{c}", colours[state]))
        body += "</g>\n"
    return svg(w, size * len(states), body)


FOUR = ["normal", "hover", "pressed", "disabled"]
THREE = ["normal", "hover", "pressed"]
HOVER_BG = "0.08"    # opacity of a white backing under the pointer
PRESSED_BG = "0.05"


def dark(name, glyph, size, states, glyph_px):
    return name, strip(glyph, size, states, DARK, glyph_px, HOVER_BG, PRESSED_BG)


PICTURES = [
    # Title bar: 30 x 30, normal / hover / pressed.
    dark("top_more", "more", 30, THREE, 18),
    dark("top_minimize", "minimize", 30, THREE, 18),
    dark("top_max", "max", 30, THREE, 18),
    dark("top_restore", "restore", 30, THREE, 18),
    dark("top_close", "close", 30, THREE, 18),
    dark("BtnTransBkg", "language", 30, FOUR, 18),
    # Playlist tool bar: 30 x 30, four states.
    dark("playlist_add", "add", 30, FOUR, 18),
    dark("playlist_remove", "remove", 30, FOUR, 18),
    dark("playlist_cycle", "cycle", 30, FOUR, 18),
    dark("filter", "search", 30, FOUR, 18),
    # Status bar.
    ("FEC", strip("fec", 16, FOUR, DARK, 14)),
    dark("dingbugongjulan_zoom", "zoom", 30, FOUR, 19),
    dark("dingbugongjulan_snapshot", "snapshot", 30, FOUR, 19),
    dark("dingbugongjulan_snapshot_multiple", "snapshot_multiple", 30, FOUR, 19),
    dark("dingbugongjulan_front", "front", 30, FOUR, 19),
    dark("dingbugongjulan_front_n", "front_n", 30, FOUR, 19),
    dark("dingbugongjulan_front_ shizhongzhiding", "front_always", 30, FOUR, 19),
    dark("dingbugongjulan_fullscreen", "fullscreen", 30, FOUR, 19),
    dark("dingbugongjulan_fullscreen_back", "fullscreen_back", 30, FOUR, 19),
    # Control bar: 35 x 35, four states.
    dark("zhugongjulan_left_playlist_folder", "list_hide", 35, FOUR, 21),
    dark("zhugongjulan_left_playlist_unfolder", "list_show", 35, FOUR, 21),
    dark("zhugongjulan_left_open", "open", 35, FOUR, 21),
    dark("zhugongjulan_left_tools", "tools", 35, FOUR, 21),
    dark("zhugongjulan_middle_backwards", "backwards", 35, FOUR, 20),
    dark("zhugongjulan_middle_slow_down", "slow_down", 35, FOUR, 20),
    dark("zhugongjulan_middle_butui", "butui", 35, FOUR, 20),
    dark("zhugongjulan_middle_play", "play", 35, FOUR, 29),
    dark("zhugongjulan_middle_pause", "pause", 35, FOUR, 29),
    dark("zhugongjulan_middle_stop", "stop", 35, FOUR, 20),
    dark("zhugongjulan_middle_bujin", "bujin", 35, FOUR, 20),
    dark("zhugongjulan_middle_speedup", "speedup", 35, FOUR, 20),
    dark("zhugongjulan_middle_play_sync", "play_sync", 35, FOUR, 21),
    dark("zhugongjulan_right_volume", "volume", 35, FOUR, 21),
    dark("zhugongjulan_right_volume_2", "volume_2", 35, FOUR, 21),
    dark("zhugongjulan_right_mute", "mute", 35, FOUR, 21),
    dark("zhugongjulan_right_multiple_screen", "multiple_screen", 35, FOUR, 19),
    # Layout pop-up: 26 x 33 tiles, icon above the caption row that starts at 25.
    ("multiple_screen_1", strip("grid1", 33, THREE, LIGHT_LAYOUT, 19, glyph_top=3, width=26)),
    ("multiple_screen_4", strip("grid2", 33, THREE, LIGHT_LAYOUT, 19, glyph_top=3, width=26)),
    ("multiple_screen_9", strip("grid3", 33, THREE, LIGHT_LAYOUT, 19, glyph_top=3, width=26)),
    ("multiple_screen_16", strip("grid4", 33, THREE, LIGHT_LAYOUT, 19, glyph_top=3, width=26)),
    # Tool box: 80 x 70 tiles, icon above the caption row that starts at 49.
    ("tools_clip", strip("clip", 70, THREE, LIGHT_TOOLS, 34, glyph_top=8, width=80)),
    ("tools_transcoding", strip("transcoding", 70, THREE, LIGHT_TOOLS, 34, glyph_top=8, width=80)),
    ("tools_combine", strip("combine", 70, THREE, LIGHT_TOOLS, 34, glyph_top=8, width=80)),
    ("tools_Trs", strip("trs", 70, THREE, LIGHT_TOOLS, 34, glyph_top=8, width=80)),
]

# Single pictures.
PICTURES += [
    ("progress_point", svg(16, 16, '<circle cx="8" cy="8" r="7" fill="#edd118"/>'
                                   '<circle cx="8" cy="8" r="3" fill="#fffbe0"/>')),
    ("progress_cycle_1", svg(17, 23,
                             '<path d="M3 0.5 H14 Q16.5 0.5 16.5 3 V11 Q16.5 13.5 14 13.5 H11.5 L8.5 19.5 '
                             'L5.5 13.5 H3 Q0.5 13.5 0.5 11 V3 Q0.5 0.5 3 0.5 Z" fill="#edd118" '
                             'stroke="#6a5b0a" stroke-width="1"/>'
                             '<path d="M5.3 11 L8.5 3 L11.7 11 M6.5 8.2 H10.5" fill="none" stroke="#1d2a30" '
                             'stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')),
    ("progress_cycle_2", svg(17, 23,
                             '<path d="M3 0.5 H14 Q16.5 0.5 16.5 3 V11 Q16.5 13.5 14 13.5 H11.5 L8.5 19.5 '
                             'L5.5 13.5 H3 Q0.5 13.5 0.5 11 V3 Q0.5 0.5 3 0.5 Z" fill="#9cc0e4" '
                             'stroke="#536c88" stroke-width="1"/>'
                             '<path d="M6 3.2 V10.8 H9.4 Q11.6 10.8 11.6 8.8 Q11.6 6.9 9.4 6.9 H6 '
                             'M6 3.2 H9 Q11.1 3.2 11.1 5 Q11.1 6.9 9 6.9" fill="none" stroke="#1d2a30" '
                             'stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>')),
    ("tips_time", svg(140, 36,
                      '<path d="M4.5 0.5 H135.5 Q139.5 0.5 139.5 4.5 V23.5 Q139.5 27.5 135.5 27.5 H78 L70 35 '
                      'L62 27.5 H4.5 Q0.5 27.5 0.5 23.5 V4.5 Q0.5 0.5 4.5 0.5 Z" fill="#0b1a21" fill-opacity="0.92" '
                      'stroke="#edd118" stroke-opacity="0.55" stroke-width="1"/>')),
    ("progress_volume_point_normal", svg(16, 16, '<circle cx="8" cy="8" r="5" fill="#a3aeb3"/>')),
    ("progress_volume_point", svg(16, 16, '<circle cx="8" cy="8" r="6" fill="#edd118"/>'
                                          '<circle cx="8" cy="8" r="2.5" fill="#fffbe0"/>')),
    ("progress_volume_bg", svg(4, 2, '<rect width="4" height="2" fill="#283a41"/>')),
    ("progress_volume_bg_sel", svg(4, 2, '<rect width="4" height="2" fill="#edd118"/>')),
    # Drag-expand hint.
    ("tuozhaipingmu_bg_n", svg(494, 56, '<rect x="0.5" y="0.5" width="493" height="55" rx="6" fill="#00141c" '
                                        'fill-opacity="0.86" stroke="#ffffff" stroke-opacity="0.18"/>')),
    ("tuozhaipingmu_bg_f", svg(494, 56, '<rect x="1" y="1" width="492" height="54" rx="6" fill="#00222e" '
                                        'fill-opacity="0.93" stroke="#edd118" stroke-width="2"/>')),
]
for n, cells in ((4, 2), (9, 3), (16, 4)):
    body = '<g transform="translate(2,2) scale(%.5f)">%s</g>' % (29 / 24.0, GLYPHS["grid%d" % cells].replace(
        "{c}", "#edd118"))
    PICTURES.append(("tuozhaipingmu_bg_icon_%d" % n, svg(33, 33, body)))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in PICTURES:
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    print("%d pictures" % len(PICTURES))


if __name__ == "__main__":
    main()
