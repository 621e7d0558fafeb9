"""Runs Windows programs under Wine for the end-to-end tests, through satchel-launch.exe.

The launcher starts the program, follows a script against its windows, answers any window the
script did not expect, and reports the program's full 32-bit exit code (`wine program.exe` returns
only its low 8 bits). See tests/tools/launch/script.h for the script commands and
tests/tools/launch/report.h for the lines it prints.

Window texts are the program's ANSI bytes; the launcher writes each byte from 0x80 up as \\u00XX,
and `run_exe` decodes them with the code page it is given (cp1252 unless told), so the dicts in
`Result.windows` hold ordinary str. Scripts and arguments are encoded with the same code page.

SATCHEL_BIN points the harness at another folder of built programs, and SATCHEL_WINEPREFIX at
another Wine prefix (both are for working on the harness while the main build is broken).

`run_exe(..., dpi=144)` runs the program in the 144-DPI prefix beside the project's one, where
Wine shows every window at 150 %. `run_exe(..., arch="win64")` runs it in the 64-bit prefix
beside it (WINEARCH=win64), where the 32-bit programs run under WoW64 as on 64-bit Windows:
Program Files (x86), the 32-bit registry view, the system folder redirected to SysWOW64. Each of
those two prefixes has an X server of its own (an Xvfb the harness starts when it is first
needed, see `own_display`): two Wine desktops on one screen would cover each other's pixels in
screenshots, and take each other's focus.
"""

import fcntl
import json
import os
import re
import select
import signal
import socket
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

import pytest

import pkgformat as pf

REPO = Path(__file__).resolve().parents[2]
BIN = Path(os.environ.get("SATCHEL_BIN", REPO / "build" / "bin"))
STUB = BIN / "satchel-stub.exe"
SATCHEL = BIN / "satchel"
LAUNCH = BIN / "satchel-launch.exe"
FIXTURES = BIN / "fixtures"  # programs that exist only for the tests
BOXES = FIXTURES / "boxes.exe"
WINE_RUN = REPO / "tests" / "tools" / "wine-run"
SHOTS = REPO / "build" / "shots"

# The DPIs there is a prefix for: Windows' standard and 150 %.
DPIS = (96, 144)
# The Windows there is a prefix for: 32-bit, and 64-bit (the 32-bit programs under WoW64).
ARCHES = ("win32", "win64")
BASE_PREFIX = os.environ.get("SATCHEL_WINEPREFIX", str(REPO / "build" / "wineprefix"))
# The 144-DPI prefix's screen: the room of the 96-DPI one (1024x768), at 150 %.
HIGH_DPI_SCREEN = "1536x1152x24"
# The 64-bit prefix's screen: the 96-DPI one's.
WIN64_SCREEN = "1024x768x24"


def wine_prefix(dpi=96, arch="win32"):
    """The Wine prefix of DPI and ARCH, as scripts/setup and tests/tools/wine-run name them. The
    64-bit prefix is at 96 DPI only."""
    if dpi not in DPIS:
        raise ValueError(f"no Wine prefix at {dpi} DPI (there are {DPIS})")
    if arch not in ARCHES:
        raise ValueError(f"no Wine prefix of {arch} (there are {ARCHES})")
    if arch == "win64":
        if dpi != 96:
            raise ValueError("the 64-bit Wine prefix is at 96 DPI only")
        return f"{BASE_PREFIX}-win64"
    return BASE_PREFIX if dpi == 96 else f"{BASE_PREFIX}-{dpi}dpi"


# What tests/tools/wine-run sets, for tests that call wine or wineserver themselves (the
# project's prefix; wine_env gives the others).
WINE_ENV = {
    "WINEPREFIX": wine_prefix(96),
    "WINEARCH": "win32",
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe="),
}

# Wine needs a second or two to start the launcher and to tear down after it; the harness gives
# the launcher this much beyond its own time-out before it kills it.
LAUNCH_GRACE = 30

_WINDOWS_PATH = re.compile(r"^([A-Za-z]:[\\/]|\\\\)")


def wine_env(extra=None, dpi=96, arch="win32"):
    """The environment for a Wine process at DPI in the prefix of ARCH: this one, the prefix
    settings, then EXTRA.

    At 144 DPI it names the 144-DPI prefix, with ARCH win64 the 64-bit one, and each of those
    with its own X display (started if need be)."""
    env = dict(os.environ)
    env.update(WINE_ENV)
    env.update(WINEPREFIX=wine_prefix(dpi, arch), WINEARCH=arch, SATCHEL_DPI=str(dpi),
               SATCHEL_WINEARCH=arch)
    if dpi != 96:
        env["DISPLAY"] = high_dpi_display()
    elif arch != "win32":
        env["DISPLAY"] = own_display(wine_prefix(96, arch), WIN64_SCREEN)
    env.update(extra or {})
    return env


# "DISPLAY PID" of a prefix's own Xvfb, in that prefix, shared by every test process of this
# build tree; its lock file keeps two of them from starting one each.
_XVFB_STATE = ".satchel-xvfb"
_XVFB_LOCK = ".satchel-xvfb.lock"
_XVFB_START_LIMIT = 20
_xvfb_started = []  # the Xvfb this process started, reaped when it is stopped


def _x_listening(display):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(f"/tmp/.X11-unix/X{display.lstrip(':')}")
            return True
        except OSError:
            return False


def _recorded_xvfb(prefix):
    """(display, pid) of the Xvfb recorded in PREFIX, or None."""
    try:
        display, pid = Path(prefix, _XVFB_STATE).read_text().split()
        return display, int(pid)
    except (OSError, ValueError):
        return None


def high_dpi_display():
    """The X display of the 144-DPI prefix, e.g. ":5" (see own_display)."""
    return own_display(wine_prefix(144), HIGH_DPI_SCREEN)


def own_display(prefix, screen):
    """The X display of the Wine prefix PREFIX, e.g. ":5". The first call of a test run starts
    an Xvfb of SCREEN for it; later calls, from any test process, find it running.
    `stop_own_displays` ends it."""
    if not Path(prefix, "system.reg").exists():
        pytest.fail(f"no Wine prefix at {prefix} (scripts/setup makes it)")
    with open(Path(prefix, _XVFB_LOCK), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        recorded = _recorded_xvfb(prefix)
        if recorded and _x_listening(recorded[0]):
            return recorded[0]
        # A session of the prefix still bound to an X server that is gone would take the
        # new runs' windows there.
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       capture_output=True)
        read_end, write_end = os.pipe()
        # A session of its own: the server outlives the test process that starts it, for the
        # other test processes; stop_high_dpi_display ends it.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 screen, "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([reader], [], [], _XVFB_START_LIMIT)
                chunk = reader.read1(16) if ready else b""
                if not chunk:
                    xvfb.kill()
                    pytest.fail(f"Xvfb did not start for the Wine prefix {prefix}")
                number += chunk
        display = ":" + number.decode().strip()
        _xvfb_started.append(xvfb)
        Path(prefix, _XVFB_STATE).write_text(f"{display} {xvfb.pid}\n")
        return display


def stop_own_displays():
    """Ends the Xvfb of each prefix that has one running (the end of a test run)."""
    for prefix in (wine_prefix(144), wine_prefix(96, "win64")):
        _stop_own_display(prefix)


def _stop_own_display(prefix):
    state = Path(prefix, _XVFB_STATE)
    if not state.exists():
        return
    with open(Path(prefix, _XVFB_LOCK), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        recorded = _recorded_xvfb(prefix)
        if recorded is None:
            return
        try:
            # The number may have passed to another process since a server that died.
            if Path(f"/proc/{recorded[1]}/cmdline").read_bytes().startswith(b"Xvfb\0-displayfd"):
                os.kill(recorded[1], signal.SIGTERM)
        except (OSError, ProcessLookupError):
            pass
        for xvfb in _xvfb_started:
            if xvfb.pid == recorded[1]:
                xvfb.wait()
        state.unlink()


def winpath(path):
    """The Windows name of a Unix path under Wine (drive Z: is the Unix root).

    A name that already is a Windows path is returned as it is.
    """
    text = str(path)
    if _WINDOWS_PATH.match(text):
        return text
    return "Z:" + str(Path(text).absolute()).replace("/", "\\")


def ansi(text, codepage):
    """A launcher text (one character per ANSI byte) decoded with CODEPAGE."""
    return text.encode("latin-1").decode(codepage, errors="replace")


def _decode_texts(value, codepage):
    if isinstance(value, str):
        return ansi(value, codepage)
    if isinstance(value, list):
        return [_decode_texts(item, codepage) for item in value]
    if isinstance(value, dict):
        return {key: _decode_texts(item, codepage) for key, item in value.items()}
    return value


@dataclass
class Result:
    exit_code: int | None  # None when the program did not start
    windows: list = field(default_factory=list)  # reached by `expect` and `wait`, in order
    unexpected: list = field(default_factory=list)  # windows no step expected
    open_windows: list = field(default_factory=list)  # still up when the time ran out
    failures: list = field(default_factory=list)  # the launcher's `failed:` lines
    timed_out: bool = False
    launcher_rc: int = 0  # 0 all well, 1 a step failed or a window came unexpected, 2 time-out
    stdout: str = ""
    wizard: int = 0  # how many of the first `windows` the walk through the wizard reached

    @property
    def after_wizard(self):
        """The windows reached after the wizard's pages, for a script that begins with them (all
        of them when there was no wizard)."""
        return self.windows[self.wizard:]

    def assert_no_unexpected(self):
        assert not self.unexpected, "unexpected windows:\n" + "\n".join(
            json.dumps(window, ensure_ascii=False) for window in self.unexpected)

    def assert_script_ok(self):
        """The script ran to its end, nothing came unexpected and the time did not run out."""
        assert self.launcher_rc == 0, f"launcher exit code {self.launcher_rc}:\n{self.stdout}"


def size(rect):
    """(width, height) of a launcher rectangle [left, top, right, bottom]."""
    return rect[2] - rect[0], rect[3] - rect[1]


def outside_client(window):
    """The visible controls of WINDOW (as the launcher described it) that do not lie wholly in
    its client area: cut off where they stick out, or not seen at all."""
    left, top, right, bottom = window["client"]

    def inside(rect):
        return left <= rect[0] <= rect[2] <= right and top <= rect[1] <= rect[3] <= bottom

    return [c for c in window["children"] if c["visible"] and not inside(c["rect"])]


def png_size(path):
    """(width, height) of the PNG at PATH, from its header."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", f"{path} is no PNG"
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def box_text(window):
    """The message of a box as the launcher described it: the texts of its static controls."""
    return "\n".join(c["text"] for c in window["children"]
                     if c["class"].lower() == "static" and c["text"])


def box_parts(window):
    """A message box's text as (message, subject, reason): the stub shows the file, folder or
    drive a message is about on a line of its own after an empty line, and the system's reason
    on the line after it. Both are empty for a message about nothing in particular."""
    message, _, rest = box_text(window).partition("\n\n")
    subject, _, reason = rest.partition("\n")
    return message, subject, reason


def parse_report(stdout, codepage="cp1252"):
    """The launcher's output lines as a Result (launcher_rc left 0)."""
    result = Result(exit_code=None, stdout=stdout)
    lists = {"window": result.windows, "unexpected": result.unexpected, "open": result.open_windows}
    for line in stdout.splitlines():
        key, _, value = line.rstrip("\r").partition(": ")
        if key in lists:
            lists[key].append(_decode_texts(json.loads(value), codepage))
        elif key == "exit-code":
            result.exit_code = int(value)
        elif key == "failed":
            result.failures.append(ansi(value, codepage))
        elif line.strip() == "timeout":
            result.timed_out = True
    return result


def _encode(text, codepage):
    return text if isinstance(text, bytes) else text.encode(codepage)


def run_exe(exe_path, args="", script=None, timeout=30, cwd=None, shots_dir=None, env=None,
            codepage="cp1252", program_env=None, show=None, dpi=96, arch="win32"):
    """Runs EXE_PATH under the launcher and returns what it reported.

    ARGS (str or bytes) reach the program's command line exactly, after its quoted path and one
    space. SCRIPT is a list of script lines. TIMEOUT (seconds) is the launcher's; the run is
    killed and the test fails if the launcher itself does not end soon after it. CWD is the
    program's working folder, SHOTS_DIR the folder for screenshots, ENV extra environment for
    Wine. PROGRAM_ENV (a dict) is set in the program's own Windows environment by the launcher:
    Wine takes TEMP and TMP from its registry, so only this way gives a run its own TEMP.
    SHOW (an SW_ number) starts the program with that show command, as Explorer does; without it
    the program's start-up information carries none. DPI (96 or 144) picks the Wine prefix
    and with it the size Wine shows the windows at; scripts, reports and shots work the same.
    ARCH "win64" runs it in the 64-bit prefix instead (at 96 DPI), the 32-bit program under
    WoW64 as on 64-bit Windows.
    """
    if not LAUNCH.exists():
        pytest.fail(f"{LAUNCH} is not built")
    with tempfile.TemporaryDirectory(prefix="satchel-run-") as scratch:
        command = [str(WINE_RUN), str(LAUNCH), "--timeout", str(timeout)]
        if script is not None:
            script_file = Path(scratch, "script.txt")
            script_file.write_bytes(b"".join(_encode(line, codepage) + b"\n" for line in script))
            command += ["--script", winpath(script_file)]
        if shots_dir is not None:
            Path(shots_dir).mkdir(parents=True, exist_ok=True)
            command += ["--shots", winpath(shots_dir)]
        if cwd is not None:
            command += ["--cwd", winpath(cwd)]
        if show is not None:
            command += ["--show", str(show)]
        for name, value in (program_env or {}).items():
            command += ["--env", f"{name}={value}"]
        # The arguments go through a file: wine quotes every Unix argument that holds a space or
        # a quote, so an odd command line could not cross it intact.
        if args:
            args_file = Path(scratch, "args.bin")
            args_file.write_bytes(_encode(args, codepage))
            command += ["--args-file", winpath(args_file)]
        command += ["--", winpath(exe_path)]
        return _run_launcher(command, timeout + LAUNCH_GRACE, wine_env(env, dpi, arch),
                             codepage)


def _run_launcher(command, limit, env, codepage):
    # The output goes to files and the wait is for the launcher's end: a pipe would stay open as
    # long as any process that inherited it lives. A session of its own lets a kill reach the
    # launcher and every program it started, but not the wineserver, which other tests share.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   env=env, start_new_session=True)
        try:
            process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            pytest.fail(f"launcher still running after {limit} s, killed:\n"
                        f"{_read(out)}\n{_read(err)}")
        result = parse_report(_read(out), codepage)
    result.launcher_rc = process.returncode
    return result


def _read(file):
    file.seek(0)
    return file.read().decode("latin-1")


def shots_folder(test_name):
    """build/shots/TEST_NAME/, emptied, for the screenshots of one test."""
    folder = SHOTS / re.sub(r"[^A-Za-z0-9_.-]+", "_", test_name).strip("_")
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*.png"):
        old.unlink()
    return folder


# --- The wizard --------------------------------------------------------------------------------
# Without /S, a package whose settings make a page shows a property-sheet wizard (after the start
# question) and starts its install run from Finish on the last page. The sheet is one window
# whose caption follows the active page: "<Title> - <page caption>", or the page caption alone.

BACK_BUTTON, NEXT_BUTTON, FINISH_BUTTON = 12323, 12324, 12325
# The stub's built-in texts that many tests read: the completion notice (33) and the question
# when Cancel is pressed in the progress window (32).
FINISHED = "Setup has finished. All files were extracted."
CANCEL_QUESTION = ("Do you want to stop the installation? The files extracted so far stay where "
                   "they are.")
NO_DRIVE = ("The target folder's drive is not available. Insert its disk or connect the drive, "
            "or choose another folder.")
NOT_FULL = "Type the folder's full path, starting with its drive, such as C:\\Apps."
PASSWORD_FIELD = 1028
WIZARD = "# the wizard's pages"  # a script line that walk_wizard replaces by the wizard's steps
SUMMARY_DETAILS = {f"SummaryDetail{n}" for n in range(1, 7)}
_NAMES = {tag: name for name, tag in pf.TAGS.items()}
# (dialog, built-in caption, the record that makes the page), in the order of the sheet; the
# welcome page has a rule of its own.
_PAGES = [(1000, "Welcome", None), (1003, "Password", "PasswordDigest"),
          (1001, "Information", "InfoText"), (1002, "Destination Folder", "TargetFolder")]
_INFO_PAGE, _PASSWORD_PAGE, _DESTINATION_PAGE = 1001, 1003, 1002


def wizard_buttons(sheet):
    """The Back, Next and Finish buttons of SHEET (as the launcher described it) as one line:
    each shown button's name, in brackets when it is disabled (a hidden one is left out), then
    the label of each shown forward button, e.g. "(Back) Next &Next >"."""
    controls = {c["id"]: c for c in sheet["children"]
                if c["id"] in (BACK_BUTTON, NEXT_BUTTON, FINISH_BUTTON)}
    words, labels = [], []
    for control_id, name in ((BACK_BUTTON, "Back"), (NEXT_BUTTON, "Next"),
                             (FINISH_BUTTON, "Finish")):
        control = controls[control_id]
        if control["visible"]:
            words.append(name if control["enabled"] else f"({name})")
            if control_id != BACK_BUTTON:
                labels.append(control["text"])
    return " ".join(words + labels)


def is_silent(args):
    """Whether the command line ARGS selects silent mode as the stub reads it: /S or -S, in
    either case, as a word of its own (at the start or after a blank), unless an A or a D=
    switch before it took the rest of the line."""
    text = args.decode("latin-1") if isinstance(args, bytes) else args
    for word in re.split("[ \t\n\v\f\r]+", text):
        if word[:1] not in ("/", "-"):
            continue
        letter = word[1:].lower()
        if letter == "s":
            return True
        if letter == "a" or letter.startswith("d="):
            return False
    return False


def package_records(package):
    """The [(record name or tag, value)] of the package file PACKAGE (read no further than its
    settings block, so that large segments cost nothing)."""
    with open(package, "rb") as file:
        end = pf.pe_image_end(file.read(4096))
        file.seek(end)
        length = int.from_bytes(file.read(4), "little")
        file.seek(0)
        head = file.read(end + 4 + length)
    return [(_NAMES.get(tag, tag), value) for tag, value in pf.read_package(head)[3]]


def _text(value, codepage):
    return value.decode(codepage) if isinstance(value, bytes) else value


def _language_texts(value):
    """{(section, key): value}, lower-case names, of a plain language file; None for one stored
    compressed, whose texts the stub may or may not get."""
    data = value if isinstance(value, bytes) else value.encode("cp1252")
    if data.startswith(b"SZDD"):
        return None
    texts, section = {}, ""
    for line in data.decode("cp1252").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].strip().lower()
        elif "=" in line and not line.startswith(";"):
            key, _, text = line.partition("=")
            text = text.strip()
            if len(text) >= 2 and text[0] == text[-1] == '"':
                text = text[1:-1]
            texts[(section, key.strip().lower())] = text
    return texts


def wizard_script(records, *, new_folder=None, password=None, codepage="cp1252"):
    """The script lines that walk the wizard of a package with RECORDS ((name or tag, value)
    pairs, as package_records gives them) from its first page to the last, for a run without
    /S: Next on every page but the last, PASSWORD (str) typed on the password page, the last
    page's Finish, and Yes to the destination page's offer to create a folder that does not
    exist. NEW_FOLDER says whether it exists; None takes it from a TargetFolder on drive Z:
    (a Unix path) and assumes any other one exists. Empty when the records make no page.

    The first page's caption is expected, each later one and the last page's Finish label
    waited for; wizard_windows counts the entries these lines add to Result.windows. A language
    file's captions and button labels are taken into account when it is stored plain."""
    named = {}
    for tag, value in records:
        named[_NAMES.get(tag, tag)] = value  # the last record of a name counts
    present = set(named)
    if (present & ({"WelcomeText"} | SUMMARY_DETAILS)) and not named.get("OptionFlags", 0) & 2:
        present.add(None)
    pages = [(dialog, caption) for dialog, caption, record in _PAGES if record in present]
    if not pages:
        return []
    has_language = "LanguageFile" in named
    language = _language_texts(named["LanguageFile"]) if has_language else None

    def looked_up(section, key, built_in, override):
        """The text the stub shows: with a language file, an override lookup takes its value
        even when the key is missing (empty), a fallback one only a value that is not empty.
        None when the language file is compressed, so that its texts are not known here."""
        if not has_language:
            return built_in
        if language is None:
            return None
        text = language.get((section, key), "")
        return text if text or override else built_in

    lines = []
    for number, (dialog, caption) in enumerate(pages):
        caption = looked_up(f"dialog{dialog}", "0", caption, False) or caption
        # The sheet's caption is "<Title> - <page caption>" or the page caption alone; the
        # page caption matches both.
        lines.append(("expect " if number == 0 else "wait ") + caption)
        if dialog == _PASSWORD_PAGE:
            if password is None:
                raise ValueError("the package has a password page: give the password")
            lines.append(f"type {PASSWORD_FIELD} {password}")
        if number < len(pages) - 1:
            lines.append(f"press {NEXT_BUTTON}")
            continue
        # Whichever page is last, its button starts the installation and says so.
        finish = (looked_up("finishbutton", "2", "&Install", True) if "RunCommand" in named
                  else looked_up("finishbutton", "1", "&Install", True))
        if finish:
            lines += [f"wait {finish}", f"press {finish.replace('&', '')}"]
        else:
            lines.append(f"press {FINISH_BUTTON}")
        if dialog == _DESTINATION_PAGE:
            folder = _text(named["TargetFolder"], codepage)
            if new_folder is None:
                new_folder = folder[:3].upper() == "Z:\\" and not Path(
                    folder[2:].replace("\\", "/")).exists()
            if new_folder:
                box = looked_up("captions", "4", "Setup", True)
                lines += [f"expect {box}" if box else "expect", "press Yes"]
    return lines


def wizard_windows(lines):
    """How many entries of Result.windows the script LINES add."""
    return sum(line.split(" ", 1)[0] in ("expect", "wait") for line in lines)


def walk_wizard(package, args, script, wizard=None, **options):
    """(script, windows): SCRIPT (a list or None) with the wizard's steps for PACKAGE
    (wizard_script with OPTIONS) in place of its WIZARD line, or in front of it, and the number
    of windows those steps reach. WIZARD None walks the wizard whenever ARGS are not silent;
    False leaves the script as it is (a run that ends before its wizard)."""
    if wizard is None:
        wizard = not is_silent(args)
    steps = wizard_script(package_records(package), **options) if wizard else []
    if script is None and not steps:
        return None, 0
    script = list(script or [])
    if WIZARD in script:
        at = script.index(WIZARD)
        script[at:at + 1] = steps
    else:
        script[:0] = steps
    return script, wizard_windows(steps)


def run_package(package, args="", script=None, *, wizard=None, password=None, new_folder=None,
                **kw):
    """run_exe for the package PACKAGE: without /S the script walks its wizard first (see
    walk_wizard), and Result.wizard says how many windows that took."""
    script, pages = walk_wizard(package, args, script, wizard, password=password,
                                new_folder=new_folder)
    result = run_exe(package, args, script=script, **kw)
    result.wizard = pages
    return result
