"""One real ENiGMA½ board with kxapp as its door, for the door's tests.

The board comes from the BBS kit (KX_BBS_KIT, or ../shared/bbs from the
project's root). `board.py start` sets one up (once: a board whose door
command has not changed is kept from the last run) and starts it;
`board.py stop` stops it. Where the kit or Node.js 20 is missing, start
says so and leaves a note that makes every board test skip, saying why.

Layout under KX_DOOR_WORK: board/ (the board), applications/ (the door's
--applications), stamp (the door command the board was set up for),
skip (why the tests skip, when they do), sanitizer logs.
"""

import json
import os
import shutil
import socket
import subprocess
import sys

IDLE_MINUTES = "0.25"   # the door's idle time in these tests: 15 seconds
SKIP = 77               # the tests' exit status when there is no board to test against


def work():
    return os.environ["KX_DOOR_WORK"]


def kit():
    if os.environ.get("KX_BBS_KIT"):
        return os.environ["KX_BBS_KIT"]
    root = os.environ["KX_SOURCE_DIR"]
    return os.path.normpath(os.path.join(root, "..", "shared", "bbs"))


def paths():
    w = work()
    return {"board": os.path.join(w, "board"), "apps": os.path.join(w, "applications"),
            "stamp": os.path.join(w, "stamp"), "skip": os.path.join(w, "skip")}


def door_command():
    return [os.environ["KXAPP"], "--door", "{dropFilePath}", "--applications", paths()["apps"],
            "--idle", IDLE_MINUTES]


def skip_reason():
    """Why the board tests cannot run here, or None."""
    if not os.path.exists(os.path.join(kit(), "setup.sh")):
        return f"no BBS kit at {kit()} (KX_BBS_KIT names another)"
    try:
        version = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
        major = int(version.lstrip("v").split(".")[0])
    except (OSError, ValueError):
        return "no Node.js to run the board"
    if major < 20:
        return f"the board needs Node.js 20 or later, this machine has {version}"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def board_env():
    env = dict(os.environ)
    # A sanitizer build's reports go to files the tests look for, not to the
    # caller's screen.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        opts = env.get(name, "")
        env[name] = (opts + ":" if opts else "") + "log_path=" + os.path.join(work(), "sanitizer")
    env["KIT_DOOR_CWD"] = os.environ["KX_RUN_DIR"]
    return env


def setup(port):
    p = paths()
    shutil.rmtree(p["board"], ignore_errors=True)
    cmd = [os.path.join(kit(), "setup.sh"), p["board"], str(port), "--"] + door_command()
    r = subprocess.run(cmd, env=board_env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(r.stdout[-3000:])
    if r.returncode != 0:
        raise SystemExit("board.py: the board's setup failed")
    with open(p["stamp"], "w") as f:
        json.dump({"cmd": door_command(), "kit": kit(), "cwd": os.environ["KX_RUN_DIR"]}, f)


def start():
    p = paths()
    os.makedirs(work(), exist_ok=True)
    if os.path.exists(p["skip"]):
        os.remove(p["skip"])
    why = skip_reason()
    if why:
        with open(p["skip"], "w") as f:
            f.write(why)
        print(f"door board tests: {why}: they are skipped")
        return
    os.makedirs(p["apps"], exist_ok=True)
    try:
        with open(p["stamp"]) as f:
            same = json.load(f) == {"cmd": door_command(), "kit": kit(), "cwd": os.environ["KX_RUN_DIR"]}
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
    print(f"door board tests: board up on port {port()}")


def stop():
    p = paths()
    if os.path.exists(os.path.join(p["board"], "bbs.pid")):
        subprocess.run([os.path.join(kit(), "stop.sh"), p["board"]])


def port():
    with open(os.path.join(paths()["board"], "kit.env")) as f:
        for line in f:
            if "PORT=" in line:
                return int(line.split("=", 1)[1].strip().strip("'\""))
    raise RuntimeError("no port in kit.env")


if __name__ == "__main__":
    {"start": start, "stop": stop}[sys.argv[1]]()
