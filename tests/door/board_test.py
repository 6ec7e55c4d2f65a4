"""kxapp as the door of a real board (ENiGMA½ or Synchronet, as KX_BOARD
says), called over telnet.

Each test logs in as a caller (the kit's caller.py: a terminal of a given
type and size that answers cursor-position queries), opens the door and
looks at what that caller's screen shows and what the door files. The
board is set up once per run by board.py; these tests run one after
another. The tests of class Board run on every board; EnigmaBoard's need
what only ENiGMA½ does.
"""

import glob
import json
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402

board.skipped()

sys.path.insert(0, board.kit())
from caller import Caller  # noqa: E402

IDLE_SECONDS = float(board.IDLE_MINUTES) * 60
BLOCKS = set("▀▄█▌▐")
ANSWERS = ["Bob", "Bob Smith", "Dark Star", "1:2/3", "Maximus", "Oslo", "555-1234", "Ann", "Ben", "Cy",
           "Fido", "", "Kx,1", "14400", "7", "none", "Binkley", "Hello", "there", "été"]


def application(answers):
    """The bytes the form writes for these answers (code page 437)."""
    a = [x.encode("cp437") for x in answers]
    lines = [b"HANDLE:" + a[0], b"REAL NAME:" + a[1], b"BOARD NAME:" + a[2], b"BBS MAILER NODE:" + a[3],
             b"BBS PROG:" + a[4], b"CITY/STATE:" + a[5], b"VOICE NUMBER:" + a[6], b"", b"THREE CO'S:",
             b",".join(a[7:10]), b"", b"THREE NETS:", b",".join(a[10:13]), b"", b"MODEM SPEED/TYPE:" + a[13],
             b"POLL:" + a[14], b"AFFILIATIONS:" + a[15], b"MAILER:" + a[16], b"", b"ESSAY:", b"", a[17], a[18],
             a[19]]
    return b"".join(line + b"\r\n" for line in lines)


def filed():
    return set(glob.glob(os.path.join(board.paths()["apps"], "*.APP")))


def calls(user, where):
    """The folders of `user`'s calls in live/ or unfinished/."""
    return set(glob.glob(os.path.join(board.paths()["apps"], where, f"*-{user}*")))


def wait_until(ok, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if ok():
            return
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {timeout} s")


class DoorExits:
    """The board's log of door exits: which ended, with what code."""

    def __init__(self):
        self.seen = len(self._exits())

    def _exits(self):
        """(user, exit code) of every door that has ended, in order."""
        out = []
        if board.name() == "sbbs":
            # The kit's shell logs each door's end.
            log = os.path.join(board.paths()["board"], "bbs.log")
            rx = re.compile(r"doortest shell: door for (\S+) on node \d+ exited with code (-?\d+)")
            with open(log, encoding="utf-8", errors="replace") as f:
                out = [(m.group(1), int(m.group(2))) for m in map(rx.search, f) if m]
            return out
        log = os.path.join(board.paths()["board"], "logs", "enigma-bbs.log")
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                if '"Door exited"' in line:
                    e = json.loads(line)
                    out.append((e.get("username"), e["exitCode"]))
        return out

    def wait(self, user, timeout=20):
        """The exit code of the next door of `user` to end."""
        found = []

        def ended():
            found[:] = [code for who, code in self._exits()[self.seen:] if who == user]
            return bool(found)
        wait_until(ended, timeout, f"end of {user}'s door")
        return found[0]


def door_log():
    """The door's own log, a line each."""
    try:
        with open(os.path.join(board.paths()["apps"], "door.log"), encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


def menu_shown(c, rows=25):
    return sum(1 for line in c.screen_lines()[:rows] if BLOCKS & set(line)) >= rows - 5


def arrow_at(c):
    """Which item the arrow points at (0 apply, 1 information, 2 quit), by
    where the arrow's block characters stand on an 80 x 25 screen."""
    lines = c.screen_lines()
    bands = [range(6, 10), range(11, 15), range(16, 20)]
    ink = [sum(1 for r in band for ch in lines[r][38:50] if ch in BLOCKS) for band in bands]
    return ink.index(max(ink)) if max(ink) > 10 else None


def door_bytes(c):
    return c.received(c.login_pos)


class Calls(unittest.TestCase):
    """What every test does: callers, their door and what it files."""
    port = board.port()

    def setUp(self):
        self.exits = DoorExits()
        self.before = filed()
        self.log_before = len(door_log())
        self.calls_before = {u: calls(u, "live") | calls(u, "unfinished") for u in ("caller1", "caller2")}

    def new_calls(self, user, where="unfinished"):
        """The call folders of `user` in live/ or unfinished/ made since the test began."""
        return calls(user, where) - self.calls_before[user]

    def new_log(self):
        """The door's log lines written since the test began."""
        return door_log()[self.log_before:]

    def tearDown(self):
        reports = glob.glob(os.path.join(board.work(), "sanitizer*"))
        self.assertEqual(reports, [], "the door's sanitizer reports")

    def open_door(self, c, user="caller1"):
        c.login(user)
        wait_until(lambda: menu_shown(c, c.rows if c.rows < 25 else 25), 15, "menu")

    def apply(self, c, answers):
        """Chooses apply and answers the twenty questions, each once its
        prompt shows; gives the screens seen on the way (the last one with
        the last answer typed, before its Enter)."""
        c.send(b"s")
        c.wait_for("HANDLE:")
        screens = ["\n".join(c.screen_lines())]
        prompts = ["REAL NAME:", "BOARD NAME:", "BBS MAILER NODE:", "BBS PROG:", "CITY/STATE:", "VOICE NUMBER:",
                   "1:", "2:", "3:", "1:", "2:", "3:", "MODEM/TYPE:", "POLL:", "AFFILIATIONS:", "MAILER TYPE:",
                   "1:", "2:", "3:"]
        for answer, prompt in zip(answers, prompts):
            c.send(answer.encode(c.encoding) + b"\r")
            c.wait_for(prompt)
            screens.append("\n".join(c.screen_lines()))
        c.send(answers[-1].encode(c.encoding))
        wait_until(lambda: c.screen_lines()[c.cursor()[0] - 1].endswith("3:" + answers[-1]), 10, "last answer")
        screens.append("\n".join(c.screen_lines()))
        c.send(b"\r")
        return screens

    def check_applies(self, term):
        with Caller(self.port, term=term) as c:
            self.open_door(c)
            self.assertEqual(arrow_at(c), 0)
            c.send(b"2")
            wait_until(lambda: arrow_at(c) == 1, 10, "arrow at information")
            c.send(b"8")
            wait_until(lambda: arrow_at(c) == 0, 10, "arrow at apply")

            screens = self.apply(c, ANSWERS)
            wait_until(lambda: len(filed() - self.before) == 1, 10, "filed application")
            (path,) = filed() - self.before
            with open(path, "rb") as f:
                self.assertEqual(f.read(), application(ANSWERS))
            self.assertRegex(os.path.basename(path), r"^\d{8}-\d{6}-node\d+-caller1(-\d+)?\.APP$")

            # The menu again, after the form.
            wait_until(lambda: menu_shown(c), 10, "menu after the form")
            c.send(b"22s")
            c.wait_for("APP by TorvandQ")
            self.assertEqual(self.exits.wait("caller1"), 0)
            c.wait_closed(10)
        self.assertEqual(self.new_calls("caller1", "live") | self.new_calls("caller1"), set(),
                         "the call's folder, its application filed")
        # The sysop's log: the call's start, and its end with what was filed.
        log = self.new_log()
        self.assertEqual(len(log), 2, log)
        self.assertIn("start: alias \"caller1\", DOOR32.SYS, standard I/O, ", log[0])
        self.assertTrue(log[1].endswith(f"end: quit, exit 0, filed {os.path.basename(path)}"), log[1])
        return c, screens


class Board(Calls):
    """What a caller sees and the sysop gets on any board."""

    def test_cp437_caller_applies(self):
        c, _ = self.check_applies("ansi")
        sent = door_bytes(c)
        # Code page 437 as it is: the title's dots and bars, the menu's
        # blocks, and no UTF-8.
        self.assertIn(b"\xfa\xfa\xfa\xf0 KoRAX APP \xf0\xfa\xfa\xfa", sent)
        self.assertIn(b"\xdb", sent)
        self.assertNotIn("█".encode(), sent)
        # Only what an ANSI-BBS terminal knows, up to the door's end.
        door_part = sent[:sent.rindex(b"APP by TorvandQ")]
        for seq in set(re.findall(rb"\x1b\[[0-9;?=>]*[A-Za-z@`]", door_part)):
            self.assertRegex(seq, rb"^\x1b\[(c|999;999H|6n|\d+;\d+H|2J|[0-9;]*m)$")
            for p in re.findall(rb"\d+", seq) if seq.endswith(b"m") else []:
                self.assertIn(int(p), [0, 1, 5] + list(range(30, 38)) + list(range(40, 48)), seq)

    def test_utf8_caller_applies(self):
        _, screens = self.check_applies("xterm")
        self.assertIn("                             ···≡ KoRAX APP ≡···", screens[0].splitlines())
        self.assertIn("HOW MANY TIMES A WEEK DO YOU POLL:7", screens[15].splitlines())
        self.assertEqual(screens[-1].splitlines()[-1], "3:été")

    def test_two_callers_apply_at_once(self):
        answers = {u: [f"{u} {i}" for i in range(20)] for u in ("caller1", "caller2")}
        errors = []

        def call(user):
            try:
                with Caller(self.port, term="ansi") as c:
                    self.open_door(c, user)
                    self.apply(c, answers[user])
                    wait_until(lambda: menu_shown(c), 15, "menu after the form")
                    c.send(b"22s")
                    c.wait_closed(15)
            except Exception as e:  # noqa: BLE001 (reported below)
                errors.append(f"{user}: {e}")

        threads = [threading.Thread(target=call, args=(u,)) for u in answers]
        for t in threads:
            t.start()
        for t in threads:
            t.join(90)
        self.assertEqual(errors, [])
        new = filed() - self.before
        self.assertEqual(len(new), 2)
        nodes = set()
        for user in answers:
            (path,) = [p for p in new if re.search(rf"-node\d+-{user}\.APP$", p)]
            nodes.add(re.search(r"-node(\d+)-", path).group(1))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), application(answers[user]))
        self.assertEqual(len(nodes), 2, "two nodes")

    def test_a_hangup_half_way_keeps_the_write_outs(self):
        h = "h" * 100
        with Caller(self.port, term="ansi") as c:
            self.open_door(c)
            c.send(b"s")
            c.wait_for("HANDLE:")
            for prompt in ("REAL NAME:", "BOARD NAME:", "BBS MAILER NODE:"):
                c.send(h.encode() + b"\r")
                c.wait_for(prompt)
            c.send(b"half")
            wait_until(lambda: "BBS MAILER NODE:half" in c.screen_lines(), 10, "the answer under way")
            (folder,) = self.new_calls("caller1", "live")
            app = os.path.join(folder, "KXNET.APP")
            wait_until(lambda: os.path.getsize(app) == 256, 10, "two write-outs")
            c.hangup()
        self.assertEqual(self.exits.wait("caller1"), 255)
        # Broken off: the call's folder among the unfinished ones, as it was.
        (kept,) = self.new_calls("caller1")
        self.assertEqual(os.path.basename(kept), os.path.basename(folder))
        want = f"HANDLE:{h}\r\nREAL NAME:{h}\r\nBOARD NAME:{h}\r\n".encode()[:256]
        with open(os.path.join(kept, "KXNET.APP"), "rb") as f:
            self.assertEqual(f.read(), want)
        self.assertEqual(filed() - self.before, set())
        wait_until(lambda: len(self.new_log()) == 2, 10, "the call's end in the door's log")
        self.assertTrue(self.new_log()[1].endswith(
            f"end: hang-up, exit 255, nothing filed; a form was broken off; what the call left is in \"{kept}\""),
            self.new_log()[1])

    def test_ctrl_backslash_breaks_the_door(self):
        # The break that reaches the door on every board: telnet's Interrupt
        # Process does not on all of them.
        with Caller(self.port, term="ansi") as c:
            self.open_door(c)
            c.send(b"s")
            c.wait_for("HANDLE:")
            c.send(b"\x1c")
            c.wait_for("^C")
            self.assertEqual(self.exits.wait("caller1"), 255)
            c.wait_closed(10)


class EnigmaBoard(Calls):
    """What needs ENiGMA½: its idle-time cases and its terminals."""

    def test_the_idle_time_ends_the_door(self):
        with Caller(self.port, term="ansi") as c:
            self.open_door(c)
            started = time.monotonic()
            c.wait_for(f"No key for {int(IDLE_SECONDS)} seconds: the door closes.", IDLE_SECONDS + 10)
            self.assertGreaterEqual(time.monotonic() - started, IDLE_SECONDS - 3)
            self.assertEqual(self.exits.wait("caller1"), 255)
            c.wait_closed(10)

    def test_the_idle_time_ends_a_door_whose_hangup_the_board_missed(self):
        # While caller2's door runs, another connection ends (caller1's):
        # this board then never signals caller2's own hang-up.
        with Caller(self.port, term="ansi") as c2:
            self.open_door(c2, "caller2")
            with Caller(self.port, term="ansi") as c1:
                self.open_door(c1, "caller1")
                c1.hangup()
            self.assertEqual(self.exits.wait("caller1"), 255)
            c2.send(b"x")  # the door's last key
            last_key = time.monotonic()
            time.sleep(0.5)
            c2.hangup()
        self.assertEqual(self.exits.wait("caller2", IDLE_SECONDS + 15), 255)
        self.assertGreaterEqual(time.monotonic() - last_key, IDLE_SECONDS - 1, "ended by the idle time")
        self.assertEqual(self.new_calls("caller2", "live") | self.new_calls("caller2"), set(),
                         "an orderly end tidies the call's folder")

    def test_each_terminal_gets_the_menu_it_can_show(self):
        cases = [
            ("80 x 25 that answers", dict(cols=80, rows=25), (80, 25)),
            ("no answer: taken for 80 x 25", dict(cols=80, rows=25, answer_cpr=False), (80, 25)),
            ("132 x 50", dict(cols=132, rows=50), (132, 41)),
        ]
        for what, opts, (cols, rows) in cases:
            with self.subTest(what), Caller(self.port, term="ansi", **opts) as c:
                c.login("caller1")
                wait_until(lambda: menu_shown(c, rows), 15, "menu")
                lines = c.screen_lines()
                self.assertEqual(max(len(line) for line in lines), cols)
                self.assertTrue(all(line == "" for line in lines[rows:]), lines[rows:])
                c.hangup()
            self.exits.wait("caller1")
            self.exits = DoorExits()
        # A terminal that says it has sixel graphics gets the menu in sixels.
        with Caller(self.port, term="xterm", da_reply=b"\x1b[?62;4c") as c:
            c.login("caller1")
            c.wait_for(re.compile(rb"\x1bP[0-9;]*q"), 15)
            c.wait_for(b"\x1b\\", 15)
            self.assertFalse(any(BLOCKS & set(line) for line in c.screen_lines()))
            c.hangup()
        self.exits.wait("caller1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
