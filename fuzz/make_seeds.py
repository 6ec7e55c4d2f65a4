#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/.

Usage: make_seeds.py RUN_DIR, the build's run directory with the menu's
pictures (kxpic's output), which seed the picture target.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def picture_seeds(run_dir):
    pos = lambda x, y: struct.pack("<hh", x, y)
    for name, x, y in [("Arrow.krx", 300, 80), ("black.krx", 300, 140), ("QUIT.krx", 400, 230)]:
        with open(os.path.join(run_dir, name), "rb") as f:
            put("picture", name.lower(), pos(x, y) + f.read())
    # 1 x 1 in colour 15: four strips of one byte each.
    one = struct.pack("<HH", 0, 0) + bytes([0x80] * 4)
    put("picture", "one-pixel", pos(639, 349) + one)
    put("picture", "past-right-edge", pos(639, 0) + struct.pack("<HH", 1, 0) + bytes([0xC0] * 4))
    # Eight pixels wide, its last in the last column, and one column further.
    put("picture", "at-right-edge", pos(632, 10) + struct.pack("<HH", 7, 0) + bytes([0xA5, 0x5A, 0xFF, 0x81]))
    put("picture", "one-past-right-edge", pos(633, 10) + struct.pack("<HH", 7, 0) + bytes([0xA5, 0x5A, 0xFF, 0x81]))
    put("picture", "below-bottom", pos(0, 340) + struct.pack("<HH", 7, 20) + bytes([0xFF] * 4 * 21))
    put("picture", "negative", pos(-1, -1) + one)
    put("picture", "short-block", pos(0, 0) + struct.pack("<HH", 100, 100) + bytes(10))
    put("picture", "header-only", pos(0, 0) + struct.pack("<HH", 0xFFFF, 0xFFFF))
    put("picture", "empty-file", pos(0, 0))
    # One byte past the largest block the loader takes.
    put("picture", "too-large", pos(0, 0) + one + bytes(65536 - len(one)))


# SDL events, 12 bytes each: kind (0 key down, 2 text, 3 key up, 4 window,
# 131 quit: keys_fuzz.cpp takes the kind modulo 6, and 5 with the top bit set
# is a quit), scancode, keycode, modifiers, flags, two text bytes.
def ev(kind, sc=0, sym=0, mod=0, flags=0, text=b""):
    head = struct.pack("<BHiHB", kind, sc, sym, mod, flags)
    t = (text + b"\0\0")[:2]
    rest = text[2:] + b"\0" if kind == 2 and len(text) > 2 else b""
    return head + t + rest


SDLK_UP, SDLK_KP_8, SDLK_F1, SDLK_PAUSE = 0x40000052, 0x40000060, 0x4000003A, 0x40000048
KMOD_CTRL, KMOD_ALT, KMOD_SHIFT, KMOD_NUM = 0x0040, 0x0100, 0x0001, 0x1000


def keys_seeds():
    put("keys", "letter", ev(0, 4, ord("a")) + ev(2, text=b"a") + ev(3, 4, ord("a")))
    put("keys", "shift-letter", ev(0, 4, ord("a"), KMOD_SHIFT) + ev(2, text=b"A"))
    put("keys", "ctrl-letter", ev(0, 4, ord("a"), KMOD_CTRL) + ev(2, text=b"a"))
    put("keys", "alt-letter", ev(0, 22, ord("s"), KMOD_ALT))
    put("keys", "arrow", ev(0, 82, SDLK_UP) + ev(0, 82, SDLK_UP, KMOD_CTRL))
    put("keys", "keypad", ev(0, 96, SDLK_KP_8, KMOD_NUM) + ev(2, text=b"8") + ev(0, 96, SDLK_KP_8))
    put("keys", "function", ev(0, 58, SDLK_F1) + ev(0, 58, SDLK_F1, KMOD_ALT))
    put("keys", "break", ev(0, 72, SDLK_PAUSE, KMOD_CTRL))
    put("keys", "enter-escape", ev(0, 40, 13) + ev(0, 41, 27))
    put("keys", "utf8-text", ev(2, text="é≡·€".encode()))
    put("keys", "close-quit", ev(4, 14) + ev(131))


def term_seeds():
    piece = lambda b, step=0: bytes([len(b), step]) + b
    put("term_input", "letters", piece(b"as8 2\r\x7f\x08"))
    put("term_input", "arrows", piece(b"\x1b[A\x1b[B\x1bOC\x1b[1;5D"))
    put("term_input", "function", piece(b"\x1bOP\x1b[15~\x1b[24;2~\x1b[[A"))
    put("term_input", "alt", piece(b"\x1bs\x1b[") + piece(b"", 40))
    put("term_input", "lone-esc", piece(b"\x1b") + piece(b"", 30) + piece(b"\x1b") + piece(b"[A", 1))
    put("term_input", "split-csi", piece(b"\x1b[") + piece(b"1;5") + piece(b"C", 5))
    put("term_input", "utf8", piece("é≡".encode()) + piece(b"\xe2\x96", 0) + piece(b"\x91", 1))
    put("term_input", "replies", piece(b"\x1b[6;1R\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"))
    put("term_input", "controls", piece(b"\x03\x1c\x1a\x00\x01"))


def line_seeds():
    keys = lambda s: b"".join(bytes([c, 0]) for c in s)
    put("line_editor", "simple", keys(b"hello\r"))
    put("line_editor", "edit", keys(b"abc\x08\x13d\x1bxy\x01z\r"))
    put("line_editor", "template", keys(b"template line\rab\x04\x04\x06\r"))
    put("line_editor", "full", keys(b"x" * 130 + b"\r"))
    put("line_editor", "scan-codes", bytes([0, 72, 0, 80]) + keys(b"q\r"))
    put("line_editor", "break", keys(b"half") + b"\xff\xff")
    put("line_editor", "high-bytes", bytes([0xFA, 0, 0xF0, 0, 0x7F, 0, 0xFF, 0]) + keys(b"\r"))
    # Full, then copied back from the template past the limit.
    put("line_editor", "template-full", keys(b"y" * 126 + b"\r" + b"\x06\x04z\r"))
    put("line_editor", "erased-kept", keys(b"abcdef\x08\x08\x08XY\x06\r"))


def telnet_seeds():
    put("telnet", "plain", b"hello, board\r\n")
    put("telnet", "doubled", b"a\xff\xffb\xff\xff")
    put("telnet", "negotiation", b"\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f\xff\xfe\x22x")
    put("telnet", "terminal-type", b"\xff\xfa\x18\x00ANSI\xff\xf0ok")
    put("telnet", "window-size", b"\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0\r\x00")
    put("telnet", "interrupt", b"half\xff\xf4\xff\xf3\xff\xee")
    put("telnet", "unfinished", b"a\xff\xfa\x18\x01\xff")


# Pieces off a caller's line: a length byte (modulo 64; its top bit set
# makes the line telnet), a step in milliseconds, that many bytes.
def line_pieces(*pieces, telnet=False):
    out = b""
    for i, (data, step) in enumerate(pieces):
        out += bytes([len(data) | (0x80 if telnet and i == 0 else 0), step]) + data
    return out


def caller_seeds():
    put("caller_keys", "line-ends", line_pieces((b"ab\r", 0), (b"\ncd\r\x00e\r", 5), (b"\n", 200)))
    put("caller_keys", "telnet-line-ends",
        line_pieces((b"a\xff\xf1b\r", 0), (b"\xff\xf9\n\xff\xff\r\x00", 3), telnet=True))
    put("caller_keys", "code-page-437", line_pieces(("\u00e9t\u00e9\r".encode("cp437"), 0)))
    put("caller_keys", "utf8", line_pieces(("\u00e9t\u00e9\u2261\r".encode(), 0)))
    put("caller_keys", "utf8-split", line_pieces((b"\xe2", 0), (b"\x89", 40), (b"\xa1", 40)))
    # A code page 437 lead byte alone, then one that could continue it.
    put("caller_keys", "lead-waits", line_pieces((b"\xc9", 0), (b"\xcd\xbb", 150)))
    put("caller_keys", "sequences", line_pieces((b"\x1b[A\x1b[1;5C\x1bOP\x1b[24~\x1bOM", 0)))
    put("caller_keys", "lone-esc", line_pieces((b"\x1b", 0), (b"x", 30), (b"\x1b", 0), (b"[B", 10)))
    put("caller_keys", "controls", line_pieces((b"\x01\x1a\x1c\x7f\x08\t\x00", 0)))
    # The same as keys typed: kind and pause, then what.
    put("caller_keys", "typed", bytes([0x80, 0, ord("h"), 2, 1, 0x62, 0, 3, 0x82, 4, 0x4d, 5, 3, 7, 0, 0xe2, 2]))


def drop_seeds():
    crlf = lambda lines: b"".join(l + b"\r\n" for l in lines)
    board = [b"2", b"-1", b"115200", b"Door Test BBS", b"2", b"Caller One", b"caller1", b"30", b"546", b"1", b"1"]
    put("drop_file", "door32-stdio", crlf(board))
    put("drop_file", "door32-socket", crlf([b"2", b"7"] + board[2:]))
    put("drop_file", "door32-local", crlf([b"0", b"0"] + board[2:6] + [b""] + board[7:]))
    put("drop_file", "door32-lf-eof", b"".join(l + b"\n" for l in board) + b"\x1a")
    put("drop_file", "door32-short", crlf(board[:3]))
    put("drop_file", "door32-bad-node", crlf(board[:10] + [b"-1"]))
    put("drop_file", "door32-largest", crlf(board[:8] + [b"2147483647", board[9], b"2147483647"]))
    put("drop_file", "door32-eof-no-line-end", crlf(board)[:-2] + b"\x1a")
    doorsys = [b""] * 52
    for line, value in [(1, b"COM1:"), (2, b"38400"), (4, b"3"), (10, b"Jane Doe"), (18, b"3600"), (19, b"60"),
                        (36, b"Zero Cool")]:
        doorsys[line - 1] = value
    put("drop_file", "doorsys-long", crlf(doorsys))
    put("drop_file", "doorsys-short", crlf(doorsys[:31]))
    put("drop_file", "doorsys-minutes", crlf(doorsys[:17] + [b""] + doorsys[18:]))
    put("drop_file", "neither", b"hello\r\nworld\r\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    picture_seeds(sys.argv[1])
    keys_seeds()
    term_seeds()
    line_seeds()
    telnet_seeds()
    caller_seeds()
    drop_seeds()
