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


# ---------------------------------------------------------------------------------------------------------
# Start page, playlist, search bar, key dialog, scroll bars and partial zoom.

ACCENT = "#edd118"


def tiles(width, height, states, draw):
    """A vertical strip of width x height tiles; draw(state) gives each tile's body in tile coordinates."""
    body = ""
    for i, state in enumerate(states):
        body += '<g transform="translate(0,%d)">\n%s\n</g>\n' % (i * height, draw(state))
    return svg(width, height * len(states), body)


def glyph_at(name, colour, x, y, px):
    return '<g transform="translate(%.3f,%.3f) scale(%.5f)">%s</g>' % (x, y, px / 24.0,
                                                                       GLYPHS[name].replace("{c}", colour))


GLYPHS.update({
    "chevron_down": S("M6 9 L12 15 L18 9", 2.4),
    "folder": S("M3 6.5 H9.5 L11.5 8.5 H21 V19 H3 Z"),
    "link": S("M10 14 L14 10 M8.5 11.5 L6.5 13.5 Q4 16 6.5 18.5 Q9 21 11.5 18.5 L13.5 16.5 "
              "M10.5 7.5 L12.5 5.5 Q15 3 17.5 5.5 Q20 8 17.5 10.5 L15.5 12.5"),
    "reset": S("M5.5 12 A6.5 6.5 0 1 0 8 6.8 M8.6 3.2 L8 6.8 L11.6 7.4", 2.2),
    "cross": S("M7 7 L17 17 M17 7 L7 17", 2.6),
})

LOCK_BODY = "M5 11 H19 Q20 11 20 12 V20 Q20 21 19 21 H5 Q4 21 4 20 V12 Q4 11 5 11 Z"
LOCK_HOLE = "M12 14 m-1.6 0 a1.6 1.6 0 1 0 3.2 0 a1.6 1.6 0 1 0 -3.2 0 M11.2 15 H12.8 L13.2 18.2 H10.8 Z"


def padlock(colour, hole, open_shackle=False):
    """A padlock in a 24 x 24 box; the keyhole in its own colour."""
    shackle = "M8 11 V7.5 Q8 3.5 12 3.5 Q16 3.5 16 7.5 V11" if not open_shackle else \
              "M8 11 V7.5 Q8 3.5 12 3.5 Q16 3.5 16 7.5 V8"
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>'
            '<path d="%s" fill="%s"/><path d="%s" fill="%s"/>' % (shackle, colour, LOCK_BODY, colour,
                                                                   LOCK_HOLE, hole))


# Start page (on the page colour rgb(0,12,17)).
def start_panel():
    w, h = 520, 328
    body = ('<defs><radialGradient id="glow" cx="260" cy="128" r="190" gradientUnits="userSpaceOnUse">'
            '<stop offset="0" stop-color="#123644" stop-opacity="0.85"/>'
            '<stop offset="1" stop-color="#000c11" stop-opacity="0"/></radialGradient></defs>'
            '<rect width="%d" height="%d" fill="#000c11"/>' % (w, h))
    body += '<rect width="%d" height="%d" fill="url(#glow)"/>' % (w, h)
    # The drop zone around everything: files dropped anywhere on the page open.
    body += ('<rect x="8.5" y="8.5" width="503" height="311" rx="10" fill="none" stroke="#1e3a46" '
             'stroke-width="1.5" stroke-dasharray="7 5"/>')
    # A screen with a play mark ...
    body += ('<rect x="182" y="50" width="156" height="104" rx="8" fill="#06171e" stroke="#3a5662" '
             'stroke-width="3"/>'
             '<rect x="193" y="61" width="134" height="82" rx="3" fill="#0b2530"/>'
             '<path d="M248 80 L282 102 L248 124 Z" fill="%s"/>'
             '<path d="M238 154 L232 170 H288 L282 154" fill="#1d343e"/>'
             '<rect x="218" y="169" width="84" height="5" rx="2.5" fill="#2a4550"/>' % ACCENT)
    # ... above a recording time line with ticks and the play head.
    body += '<rect x="150" y="205" width="220" height="4" rx="2" fill="#1d3640"/>'
    body += '<rect x="150" y="205" width="92" height="4" rx="2" fill="%s" fill-opacity="0.85"/>' % ACCENT
    for i in range(12):
        x = 150 + i * 20
        body += '<rect x="%d" y="%d" width="1" height="%d" fill="#2d4a56"/>' % (x, 214, 8 if i % 3 == 0 else 4)
    body += '<circle cx="242" cy="207" r="6" fill="#000c11" stroke="%s" stroke-width="2.5"/>' % ACCENT
    return svg(w, h, body)


def start_corner(width, right):
    """A bracket in the page's top corner with a line fading out along the top edge; drawn for the left
    corner and mirrored for the right one, which also carries a recording mark and a level meter."""
    body = ('<defs><linearGradient id="fade" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#2f4c58" stop-opacity="1"/>'
            '<stop offset="1" stop-color="#2f4c58" stop-opacity="0"/></linearGradient></defs>')
    g = '<path d="M1.5 30 V1.5 H30" fill="none" stroke="%s" stroke-width="3" stroke-linecap="square"/>' % ACCENT
    g += '<rect x="36" y="0" width="%d" height="2" fill="url(#fade)"/>' % (width - 36)
    for i in range(3):
        g += '<path d="M%d 12 h6 l-7 14 h-6 Z" fill="#1b3540"/>' % (16 + i * 10)
    if not right:
        return svg(width, 44, body + g)
    body += '<g transform="translate(%d,0) scale(-1,1)">%s</g>' % (width, g)
    body += '<circle cx="%d" cy="19" r="3.5" fill="#c0392b"/>' % (width - 82)
    for i in range(4):
        body += '<rect x="%d" y="%d" width="3" height="%d" rx="1" fill="#2f4c58"/>' % (
            width - 72 + i * 6, 22 - i * 3, 4 + i * 3)
    return svg(width, 44, body)


START_BTN = {  # fill, border, glyph
    "normal": ("#17313b", ACCENT, "#dfe4e6"),
    "hover": ("#214754", ACCENT, "#ffffff"),
    "pressed": ("#0f242c", "#b89f10", ACCENT),
}


def start_open_file(state):
    fill, border, _ = START_BTN[state]
    return ('<path d="M171 0.75 H5 Q0.75 0.75 0.75 5 V33 Q0.75 37.25 5 37.25 H171" fill="%s" stroke="%s" '
            'stroke-width="1.5"/>' % (fill, border))


def start_open_menu(state):
    fill, border, glyph = START_BTN[state]
    return ('<path d="M0 0.75 H28 Q32.25 0.75 32.25 5 V33 Q32.25 37.25 28 37.25 H0" fill="%s" stroke="%s" '
            'stroke-width="1.5"/><rect x="0" y="8" width="1" height="22" fill="%s" fill-opacity="0.45"/>%s'
            % (fill, border, border, glyph_at("chevron_down", glyph, 7.5, 10, 18)))


MENU_BG = {"normal": "#0f232b", "hover": "#1b3c48", "pressed": "#24505f"}
MENU_ICON = {"normal": "#6f858e", "hover": "#dfe4e6", "pressed": ACCENT}


def start_menu_entry(glyph, top):
    def draw(state):
        # Top entry: rounded top corners; bottom entry: rounded bottom corners and a separator above.
        if top:
            shape = "M0.5 32 V3.5 Q0.5 0.5 3.5 0.5 H200.5 Q203.5 0.5 203.5 3.5 V32"
        else:
            shape = "M0.5 0 V28.5 Q0.5 31.5 3.5 31.5 H200.5 Q203.5 31.5 203.5 28.5 V0"
        out = '<path d="%s" fill="%s" stroke="#2a4753" stroke-width="1"/>' % (shape, MENU_BG[state])
        if not top:
            out += '<rect x="10" y="0" width="184" height="1" fill="#23404b"/>'
        if state != "normal":
            out += '<rect x="1" y="%d" width="3" height="22" fill="%s"/>' % (5, ACCENT)
        out += glyph_at(glyph, MENU_ICON[state], 176, 7, 18)
        return out
    return draw


PICTURES += [
    ("chushihuamian_bg_1", start_panel()),
    ("chushihuamian_bg_3", start_corner(148, False)),
    ("chushihuamian_bg_2", start_corner(202, True)),
    ("chushihuamian_btn_open_2", tiles(171, 38, THREE, start_open_file)),
    ("chushihuamian_btn_open_2_2", tiles(33, 38, THREE, start_open_menu)),
    ("chushihuamian_btn_open_2_3_pop_1", tiles(204, 32, THREE, start_menu_entry("folder", True))),
    ("chushihuamian_btn_open_2_3_pop_2", tiles(204, 32, THREE, start_menu_entry("link", False))),
]


# Playlist entries (on rgb(38,48,53)): a 70 x 54 picture place.
def clip_default():
    body = '<rect x="0.5" y="0.5" width="69" height="53" rx="3" fill="#1a2428" stroke="#34454c"/>'
    # A film frame, kept dim: the entry writes "Invalid" over this picture.
    body += ('<rect x="21" y="14" width="28" height="26" rx="2" fill="none" stroke="#33444c" stroke-width="2"/>'
             '<path d="M31.5 21 L40 27 L31.5 33 Z" fill="#33444c"/>')
    for y in (17, 24, 31):
        body += '<rect x="23.5" y="%d" width="2" height="3" fill="#33444c"/>' % y
        body += '<rect x="44.5" y="%d" width="2" height="3" fill="#33444c"/>' % y
    return svg(70, 54, body)


PICTURES += [
    ("playlist_clip_default", clip_default()),
    # The frame around a thumbnail drawn at (2, 2) in 64 x 48.
    ("playlist_clip_bg", svg(68, 52, '<rect x="0" y="0" width="68" height="52" rx="2" fill="#4f6873"/>'
                                     '<rect x="2" y="2" width="64" height="48" fill="#000000"/>')),
    # Encrypted, no key yet: a closed lock over the whole place.
    ("playlist_clip_lock_1", svg(70, 54, '<circle cx="35" cy="27" r="20" fill="#000000" fill-opacity="0.8"/>'
                                         '<g transform="translate(23,14.5) scale(1.0)">%s</g>'
                                         % padlock(ACCENT, "#1a2428"))),
    # Encrypted with a key: a small open lock in the corner, so a thumbnail stays visible under it.
    ("playlist_clip_lock_2", svg(70, 54, '<circle cx="57" cy="41" r="11" fill="#0b1a21" fill-opacity="0.88" '
                                         'stroke="%s" stroke-width="1"/>'
                                         '<g transform="translate(49.5,33) scale(0.625)">%s</g>'
                                         % (ACCENT, padlock(ACCENT, "#0b1a21", open_shackle=True)))),
    # The key dialog's hint (on rgb(0,28,39)).
    ("playlist_clip_lock_3", svg(34, 40, '<g transform="translate(-1,0) scale(1.5,1.65)">%s</g>'
                                         % padlock(ACCENT, "#001c27"))),
]

REMOVE = {"normal": ("#4a5a61", "#c9d0d3"), "hover": ("#6d8089", "#ffffff"), "pressed": (ACCENT, "#1a2428")}
PICTURES.append(("playlist_item_remove", tiles(16, 16, THREE, lambda s: (
    '<circle cx="8" cy="8" r="7.5" fill="%s"/>' % REMOVE[s][0] + glyph_at("cross", REMOVE[s][1], 2.5, 2.5, 11)))))


# Drag pictures: the dragged entry is painted over (0, 0, 242, 69); what shows is the edge around it.
def drag_picture(sheets):
    off = 6
    w, h = 244 + off * sheets + 4, 71 + off * sheets + 4
    body = ""
    for i in range(sheets, 0, -1):
        x = y = off * i
        body += '<rect x="%d" y="%d" width="246" height="73" rx="3" fill="#000000" fill-opacity="0.35"/>' % (x + 2, y + 2)
        body += ('<rect x="%d.5" y="%d.5" width="242" height="69" rx="2" fill="#31404a" stroke="#5f7883"/>'
                 % (x, y))
    body += '<rect x="3" y="3" width="244" height="71" rx="3" fill="#000000" fill-opacity="0.35"/>'
    body += '<rect x="0.5" y="0.5" width="242" height="69" fill="#263035" stroke="%s"/>' % ACCENT
    return svg(w, h, body)


PICTURES += [
    ("tuozhanpingmu_single_file", drag_picture(0)),
    ("tuozhanpingmu_m_file", drag_picture(2)),
]

# The dark scroll bars' step arrows (in 13-pixel buttons on rgb(13,34,42)).
SCROLL = {"n": "#7f9199", "h": "#eef1f2", "p": ACCENT}
ARROWS = {"up": "M4.5 2 L8 6.5 H1 Z", "down": "M4.5 7 L8 2.5 H1 Z", "left": "M2 4.5 L6.5 1 V8 Z",
          "right": "M7 4.5 L2.5 1 V8 Z"}
for direction, d in ARROWS.items():
    for suffix, colour in SCROLL.items():
        PICTURES.append(("tongbubofang_scroll_%s_%s" % (direction, suffix),
                         svg(9, 9, '<path d="%s" fill="%s" stroke="%s" stroke-width="0.6" '
                                   'stroke-linejoin="round"/>' % (d, colour, colour))))

# Playlist search bar (on rgb(82,99,107)): light edits with black text, stretched as border images.
for suffix, border, width in (("n", "#33444b", 1), ("h", "#d9dee0", 1), ("p", ACCENT, 2)):
    inset = width / 2.0
    PICTURES.append(("filter_input_" + suffix, svg(
        200, 24, '<rect x="%s" y="%s" width="%s" height="%s" fill="#f3f5f6" stroke="%s" stroke-width="%d"/>'
        % (inset, inset, 200 - width, 24 - width, border, width))))
for suffix, colour in (("n", "#5c6b72"), ("h", "#1f2b30"), ("p", "#b8960c")):
    PICTURES.append(("search_dropdown_" + suffix, svg(10, 6, '<path d="M0.5 0.5 H9.5 L5 5.5 Z" fill="%s"/>'
                                                      % colour)))

SEARCH_BTN = {"normal": ("#3b4f57", "#e3e5e6"), "hover": ("#4b6570", "#ffffff"),
              "pressed": ("#2a3a40", ACCENT), "disabled": ("#3b4f57", "#76868c")}
PICTURES.append(("filter_search", tiles(28, 24, FOUR, lambda s: (
    '<rect x="0" y="0" width="28" height="24" fill="%s"/>' % SEARCH_BTN[s][0]
    + glyph_at("search", SEARCH_BTN[s][1], 6, 4, 16)))))
# The two search tabs: normal and selected (no hover, no disabled look).
PICTURES.append(("filter_selected", tiles(96, 24, ["normal", "pressed"], lambda s: (
    '<rect x="0" y="0" width="96" height="24" fill="none"/>' if s == "normal" else
    '<rect x="0" y="0" width="96" height="24" rx="3" fill="#3b4f57"/>'
    '<rect x="8" y="21" width="80" height="3" rx="1.5" fill="%s"/>' % ACCENT))))

# The key dialog's "Apply to all" button (its text is drawn by the button, on rgb(0,28,39)).
APPLY = {"normal": ("#12313d", "#2e4f5b"), "hover": ("#1b4453", "#5b7d89"), "pressed": ("#0c2630", ACCENT),
         "disabled": ("#0a1f27", "#183039")}
PICTURES.append(("btns_2", tiles(64, 22, FOUR, lambda s: (
    '<rect x="0.5" y="0.5" width="63" height="21" rx="3" fill="%s" stroke="%s"/>' % APPLY[s]))))

# Partial zoom: the cursor (hot spot in the middle) and the reset button over the zoomed picture.
PICTURES.append(("PartZoom_MouseCursor", svg(32, 32, (
    '<circle cx="16" cy="16" r="8.5" fill="#ffffff" fill-opacity="0.15" stroke="#000000" stroke-width="4"/>'
    '<path d="M22.2 22.2 L29 29" stroke="#000000" stroke-width="6" stroke-linecap="round"/>'
    '<circle cx="16" cy="16" r="8.5" fill="none" stroke="#ffffff" stroke-width="2"/>'
    '<path d="M22.2 22.2 L29 29" stroke="%s" stroke-width="3.4" stroke-linecap="round"/>'
    '<path d="M16 12 V20 M12 16 H20" stroke="#000000" stroke-width="3.2" stroke-linecap="round"/>'
    '<path d="M16 12 V20 M12 16 H20" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round"/>'
    % ACCENT))))
PICTURES.append(("zoom_reset", tiles(20, 20, FOUR, lambda s: (
    '<rect x="0" y="0" width="20" height="20" rx="3" fill="#0b1a21" fill-opacity="0.8"/>'
    + glyph_at("reset", DARK[s] if s != "disabled" else "#56666d", 3, 3, 14)))))

# Synchronous play: the ruler's pointer, its scale slider and zoom buttons, and the full-screen strip's
# tab with its two buttons. The pointer's needle sits where the ruler places it (6 px, full screen 4 px,
# from the picture's left edge).
PICTURES += [
    ("tongbubofang_pointer_1", svg(15, 120, '<rect x="6" y="6" width="1.5" height="114" fill="%s"/>'
                                            '<path d="M0.5 0.5 H13 V4 L6.75 10 L0.5 4 Z" fill="%s"/>'
                                            % (ACCENT, ACCENT))),
    ("tongbubofang_pointer_fullscreen", svg(12, 70, '<rect x="4" y="4" width="1.5" height="66" fill="%s"/>'
                                                    '<path d="M0.25 0.5 H9.25 V3 L4.75 7.5 L0.25 3 Z" fill="%s"/>'
                                                    % (ACCENT, ACCENT))),
    ("tongbubofang_point_sel", svg(14, 14, '<circle cx="7" cy="7" r="6" fill="%s"/>'
                                           '<circle cx="7" cy="7" r="2.5" fill="#fffbe0"/>' % ACCENT)),
]
GLYPHS.update({
    "minus": S("M6 12 H18", 2.6),
    "plus": S("M12 6 V18 M6 12 H18", 2.6),
    "power": S("M12 4 V11.5 M7.6 7 A7 7 0 1 0 16.4 7", 2.4),
    "pause_bars": R(7, 6, 3.5, 12, 0.8, fill=True) + R(13.5, 6, 3.5, 12, 0.8, fill=True),
    "play_mark": F("M8 5.5 L18.5 12 L8 18.5 Z"),
})
TWO = ["normal", "pressed"]
PICTURES += [
    ("tongbubofang_point_pinch", strip("minus", 18, TWO, DARK, 14, pressed_bg=HOVER_BG)),
    ("tongbubofang_point_spread", strip("plus", 18, TWO, DARK, 14, pressed_bg=HOVER_BG)),
    ("zhugongjulan_play_sync_fullscreen_play", strip("play_mark", 26, FOUR, DARK, 18, HOVER_BG, PRESSED_BG)),
    ("zhugongjulan_play_sync_fullscreen_pause", strip("pause_bars", 26, FOUR, DARK, 18, HOVER_BG, PRESSED_BG)),
    ("zhugongjulan_play_sync_fullscreen_shutdown", strip("power", 26, FOUR, DARK, 18, HOVER_BG, PRESSED_BG)),
    # The tab above the full-screen strip; its opaque part becomes the window's shape.
    ("tongbubofang_btn_bg_fullscreen", svg(142, 40, (
        '<path d="M0 40 L5 5 Q5.7 0 10.5 0 H131.5 Q136.3 0 137 5 L142 40 Z" fill="#25363d"/>'
        '<path d="M5.9 4.5 Q6.6 1 10.5 1 H131.5 Q135.4 1 136.1 4.5" fill="none" stroke="%s" '
        'stroke-opacity="0.7" stroke-width="1"/>' % ACCENT)
        + glyph_at("play_sync", "#5f7883", 14, 12, 16))),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in PICTURES:
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    print("%d pictures" % len(PICTURES))


if __name__ == "__main__":
    main()
