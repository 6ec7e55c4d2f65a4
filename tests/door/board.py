"""One real bulletin board with kxapp as its door, for the door's tests.

KX_BOARD names the board: "enigma", ENiGMA½ from its kit (KX_BBS_KIT, or
../shared/bbs from the project's root), or "sbbs", Synchronet from its kit
(KX_SBBS_KIT, or ../shared/bbs-sbbs). `board.py start` sets it up (once: a
board whose door command has not changed is kept from the last run, and
Synchronet's build is kept in KX_BOARD_CACHE for every build of kxapp) and
starts it; `board.py stop` stops it.

Where the kit, or what the board needs to run, is missing, start says why
and leaves a note that the tests read: each then exits 77, which CTest
counts as skipped, never as passed. Under CI (CI set in the environment)
a missing board is a failure: start fails, and so does every test.

Layout under KX_DOOR_WORK/BOARD: board/ (the board), applications/ (the
door's --applications; for Synchronet door/applications/, in the door's
own folder door/ with the pictures), stamp (the door command the board was
set up for), skip (why the tests skip, when they do), sanitizer logs.
"""

import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys

IDLE_MINUTES = "0.25"   # the door's idle time in these tests: 15 seconds
SKIP = 77               # the tests' exit status when there is no board to test against

KITS = {
    # name: (environment variable naming its kit, the kit's folder beside the project)
    "enigma": ("KX_BBS_KIT", "bbs"),
    "sbbs": ("KX_SBBS_KIT", "bbs-sbbs"),
}


def name():
    return os.environ.get("KX_BOARD", "enigma")


def under_ci():
    return bool(os.environ.get("CI"))


def work():
    return os.path.join(os.environ["KX_DOOR_WORK"], name())


def kit():
    var, folder = KITS[name()]
    if os.environ.get(var):
        return os.environ[var]
    root = os.environ["KX_SOURCE_DIR"]
    return os.path.normpath(os.path.join(root, "..", "shared", folder))


def door_folder():
    """The door's current directory: the pictures' folder, or for
    Synchronet one of its own with them and the applications folder."""
    return os.path.join(work(), "door") if name() == "sbbs" else os.environ["KX_RUN_DIR"]


def paths():
    w = work()
    apps = os.path.join(door_folder(), "applications") if name() == "sbbs" else os.path.join(w, "applications")
    return {"board": os.path.join(w, "board"), "apps": apps,
            "stamp": os.path.join(w, "stamp"), "skip": os.path.join(w, "skip")}


def door_command():
    if name() == "sbbs":
        # Synchronet keeps 100 characters of a command line and cuts the
        # rest: the door's own folder holds the default applications/.
        return [os.environ["KXAPP"], "--door", "{dropFilePath}"]
    return [os.environ["KXAPP"], "--door", "{dropFilePath}", "--applications", paths()["apps"],
            "--idle", IDLE_MINUTES]


def make_door_folder():
    if name() != "sbbs":
        return
    os.makedirs(door_folder(), exist_ok=True)
    for picture in os.listdir(os.environ["KX_RUN_DIR"]):
        if picture.lower().endswith(".krx"):
            shutil.copyfile(os.path.join(os.environ["KX_RUN_DIR"], picture), os.path.join(door_folder(), picture))


def skip_reason():
    """Why the board cannot run here, or None."""
    var = KITS[name()][0]
    if not os.path.exists(os.path.join(kit(), "setup.sh")):
        return f"no BBS kit at {kit()} ({var} names another)"
    if name() == "enigma":
        try:
            version = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
            major = int(version.lstrip("v").split(".")[0])
        except (OSError, ValueError):
            return "no Node.js to run the board"
        if major < 20:
            return f"the board needs Node.js 20 or later, this machine has {version}"
    return None


def skipped():
    """Ends a test that has no board: skipped, or under CI failed."""
    if not os.path.exists(paths()["skip"]):
        return
    with open(paths()["skip"]) as f:
        why = f.read()
    if under_ci():
        print(f"FAILED: no board to test against under CI: {why}")
        sys.exit(1)
    print(f"skipped: {why}")
    sys.exit(SKIP)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_cache():
    """Where Synchronet's build is kept for every build of kxapp (plain and
    sanitized), named after the kit's sources so that a new kit builds
    anew."""
    h = hashlib.sha256()
    for part in ("sbbs-src.tar.xz", os.path.join("lib", "kit.mk")):
        with open(os.path.join(kit(), part), "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    return os.path.join(os.environ["KX_BOARD_CACHE"], "sbbs-build-" + h.hexdigest()[:12])


def board_env():
    env = dict(os.environ)
    # A sanitizer build's reports go to files the tests look for, not to the
    # caller's screen.
    for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        opts = env.get(var, "")
        env[var] = (opts + ":" if opts else "") + "log_path=" + os.path.join(work(), "sanitizer")
    env["KIT_DOOR_CWD"] = door_folder()
    if name() == "sbbs":
        env["KIT_BUILD_DIR"] = build_cache()
        # pyenv's shims answer for every version it has, selected or not:
        # the JavaScript engine's configure takes its python2.7, which then
        # refuses to run. The system's Python is what the build wants.
        env["PATH"] = os.pathsep.join(p for p in env.get("PATH", "").split(os.pathsep) if "/.pyenv/" not in p)
    return env


def stamp():
    return {"cmd": door_command(), "kit": kit(), "cwd": door_folder()}


def setup(port):
    p = paths()
    shutil.rmtree(p["board"], ignore_errors=True)
    cmd = [os.path.join(kit(), "setup.sh"), p["board"], str(port), "--"] + door_command()
    r = subprocess.run(cmd, env=board_env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(r.stdout[-3000:])
    if r.returncode != 0:
        raise SystemExit(f"board.py: the {name()} board's setup failed")
    with open(p["stamp"], "w") as f:
        json.dump(stamp(), f)


def start():
    p = paths()
    os.makedirs(work(), exist_ok=True)
    if os.path.exists(p["skip"]):
        os.remove(p["skip"])
    why = skip_reason()
    if why:
        with open(p["skip"], "w") as f:
            f.write(why)
        if under_ci():
            raise SystemExit(f"door {name()} board tests: {why}: under CI that is a failure")
        print(f"door {name()} board tests: {why}: they are skipped")
        # Counted as a skip, like the tests it would have served.
        raise SystemExit(SKIP)
    make_door_folder()
    os.makedirs(p["apps"], exist_ok=True)
    try:
        with open(p["stamp"]) as f:
            same = json.load(f) == stamp()
    except (OSError, ValueError):
        same = False
    fresh = not (same and os.path.exists(os.path.join(p["board"], "kit.env")))
    if fresh:
        setup(free_port())
    start_sh = [os.path.join(kit(), "start.sh"), p["board"], "90"]
    if subprocess.run(start_sh, env=board_env()).returncode != 0:
        if fresh:
            raise SystemExit("board.py: the board does not start")
        # Kept from an earlier run, its port may be taken now.
        setup(free_port())
        if subprocess.run(start_sh, env=board_env()).returncode != 0:
            raise SystemExit("board.py: the board does not start")
    print(f"door {name()} board tests: board up on port {port()}")


def stop():
    p = paths()
    if os.path.exists(os.path.join(p["board"], "bbs.pid")):
        subprocess.run([os.path.join(kit(), "stop.sh"), p["board"]])


def port():
    with open(os.path.join(paths()["board"], "kit.env")) as f:
        for line in f:
            m = re.search(r"PORT=['\"]?(\d+)", line)
            if m:
                return int(m.group(1))
    raise RuntimeError("no port in kit.env")


if __name__ == "__main__":
    {"start": start, "stop": stop}[sys.argv[1]]()
