"""The follow-up command, through the real stub: probe.exe (tests/tools/probe) started as the
follow-up program records its command line, current folder and show command; a batch file and a
document type associated with the probe stand in for the other kinds of command. Then the wait for
the program, a command that cannot start, and the clean-up at a shutdown while the program runs."""
import json
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

import cabinets as cab
import harness

PROBE = harness.FIXTURES / "probe.exe"
TITLE = "Follow-up Test"  # the progress window's caption; the stub's own boxes say "Setup"
DOCUMENT_TYPE = ".satchelprobe"  # opened with the probe, through the association below
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
MESSAGE_12 = "could not be started"  # in the message for exit code 12


def probe_file(name="probe.exe"):
    return cab.File(name, PROBE.read_bytes())


# A batch file that writes what cmd hands it and the folder it runs in.
BATCH = b'@echo off\r\necho %*> "%SATCHEL_PROBE_LOG%"\r\ncd>> "%SATCHEL_PROBE_LOG%"\r\n'


@dataclass
class Run:
    result: harness.Result
    temp: Path  # the run's TEMP
    log: Path  # where the probe writes

    def events(self, kind):
        if not self.log.exists():
            return []
        lines = self.log.read_text("latin-1").splitlines()
        return [e for e in map(json.loads, lines) if e["event"] == kind]

    @property
    def start(self):
        """The one start line of the probe."""
        starts = self.events("start")
        assert len(starts) == 1, f"probe started {len(starts)} times:\n{self.result.stdout}"
        return starts[0]

    def working_folders(self):
        return sorted(p.name for p in self.temp.iterdir())


def run(install, package, *, args="/S", script=None, probe=None, show=None, cwd=None, timeout=60):
    """Runs PACKAGE with its own TEMP; PROBE holds the probe's orders (SATCHEL_PROBE_* settings
    without the prefix), which reach it through the stub's environment. Without /S the script
    walks the wizard first (harness.run_package)."""
    n = next(install.numbers)
    temp = install.tmp_path / f"temp{n}"
    temp.mkdir()
    log = install.tmp_path / f"probe{n}.log"
    env = {"TEMP": harness.winpath(temp), "TMP": harness.winpath(temp),
           "SATCHEL_PROBE_LOG": harness.winpath(log)}
    env.update({f"SATCHEL_PROBE_{name}": value for name, value in (probe or {}).items()})
    result = harness.run_package(package, args, script, timeout=timeout, program_env=env,
                                 show=show, cwd=cwd)
    return Run(result, temp, log)


def follow_up(install, records, files=None, target=True, keep_folders=False, **kw):
    """Packs FILES (the probe alone unless given) with RECORDS and a Title, runs it (see run) and
    returns (Run, target path)."""
    files = [probe_file()] if files is None else files
    package, target_path = install.package([cab.cabinet(files)], [("Title", TITLE)] + records,
                                           target=target, keep_folders=keep_folders)
    return run(install, package, **kw), target_path


def quoted(path):
    return f'"{harness.winpath(path)}"'


# --- The command line and the folder --------------------------------------------------------------

COMMAND_LINES = [
    # (package arguments, RunArguments or None, what follows the quoted path)
    ("/S", None, ""),
    ("/S", "--quiet x", " --quiet x"),
    ("/S /A  x  y", "--quiet", " x  y --quiet"),
    ("/S /A", None, " "),  # an /A with nothing after it is still there
    ("/S /a", "r", "  r"),
    ('/S -A "q" /S -x', None, ' "q" /S -x'),  # /A takes the rest of the line, unchanged
]


@pytest.mark.parametrize("args, arguments, rest", COMMAND_LINES)
def test_command_line(install, args, arguments, rest):
    records = [("RunCommand", "probe.exe")]
    if arguments is not None:
        records.append(("RunArguments", arguments))
    run_, target = follow_up(install, records, args=args)
    assert run_.result.exit_code == 0, run_.result.stdout
    assert run_.start["command_line"] == quoted(target / "probe.exe") + rest
    assert run_.start["directory"] == harness.winpath(target)


def test_target_folder_with_blanks_is_quoted(install, tmp_path):
    target = tmp_path / "Program Files" / "My Demo"
    run_, _ = follow_up(install, [("RunCommand", "probe.exe"), ("RunArguments", "a b")],
                        target=target)
    assert run_.result.exit_code == 0, run_.result.stdout
    assert run_.start["command_line"] == quoted(target / "probe.exe") + " a b"
    assert run_.start["directory"] == harness.winpath(target)


def test_without_target_folder_the_program_runs_in_the_working_folder(install):
    run_, _ = follow_up(install, [("RunCommand", "probe.exe")], target=False)
    assert run_.result.exit_code == 0, run_.result.stdout
    folder, _, name = run_.start["path"].rpartition("\\")
    parent, _, working = folder.rpartition("\\")
    assert name == "probe.exe" and parent == harness.winpath(run_.temp)
    assert re.fullmatch(r"ST~[0-9A-Fa-f]{1,4}~tmp", working), working
    assert run_.start["command_line"] == f'"{folder}\\probe.exe"'
    assert run_.start["directory"] == folder
    assert run_.working_folders() == [], "the working folder goes at the end"


@pytest.mark.parametrize("started_in", [
    "another drive",
    "a folder of that drive",
])
def test_target_at_a_drive_root_runs_the_program_in_the_root(install, small_drive, started_in):
    # The folder handed to CreateProcess must name the root itself: a bare "M:" would mean the
    # current folder of drive M, which is the package's own folder when it was started from there.
    drive = small_drive()
    (drive.path / "sub").mkdir()
    cwd = drive.winpath("sub") if started_in == "a folder of that drive" else None
    run_, _ = follow_up(install, [("RunCommand", "probe.exe")], target=drive.root, cwd=cwd)
    assert run_.result.exit_code == 0, run_.result.stdout
    assert run_.start["command_line"] == f'"{drive.root}probe.exe"'
    assert run_.start["directory"] == drive.root


def test_command_not_in_the_base_folder_is_used_alone(install):
    # The package holds no probe: the full path names the one the tests built.
    run_, target = follow_up(install, [("RunCommand", harness.winpath(PROBE))],
                             files=[cab.File("data.txt", b"data")])
    assert run_.result.exit_code == 0, run_.result.stdout
    assert run_.start["path"].lower() == harness.winpath(PROBE).lower()
    assert run_.start["command_line"] == quoted(PROBE)
    assert run_.start["directory"] == harness.winpath(target)


# --- How the window is shown --------------------------------------------------------------------

SHOW_MODES = [
    # (RunShowMode or None, the stub's own show command or None, STARTF_USESHOWWINDOW, show command)
    (0, None, True, 5),     # SW_SHOW
    (1, None, True, 6),     # SW_MINIMIZE
    (2, None, True, 3),     # SW_MAXIMIZE
    (3, None, False, 0),    # the stub's own start-up information, untouched
    (3, 7, True, 7),
    (4, 2, True, 2),        # the flag forced on, the stub's own show command
    (200, 9, True, 9),
    (None, 1, True, 6),     # the ordinary show command 1 read as a RunShowMode: minimised
    (None, 3, True, 3),     # 3 read as a RunShowMode: the stub's own, untouched
    # Started the way cmd.exe and scripts start programs, with no show command: shown normally
    # (SW_SHOWNORMAL), never hidden, unless the starter asks for SW_HIDE itself.
    (None, None, True, 1),  # was SW_HIDE: a window no one could see, waited for
    (4, None, True, 1),     # deferring to the stub's own start-up
    (200, None, True, 1),
    (4, 0, True, 0),        # a starter that asks for SW_HIDE explicitly is obeyed
]


@pytest.mark.parametrize("mode, own, flag, show", SHOW_MODES)
def test_show_mode(install, mode, own, flag, show):
    records = [("RunCommand", "probe.exe")]
    if mode is not None:
        records.append(("RunShowMode", mode))
    run_, _ = follow_up(install, records, show=own)
    assert run_.result.exit_code == 0, run_.result.stdout
    assert (run_.start["use_show_window"], run_.start["show_window"]) == (flag, show)


# --- Programs and documents ---------------------------------------------------------------------
# A program whose manifest asks for elevation cannot be shown here: Wine 8 starts it through
# CreateProcess, elevating it itself, even from a process with a limited token, so it never
# fails with ERROR_ELEVATION_REQUIRED and the stub's way through the shell is not taken.

@pytest.mark.parametrize("stored, command", [("Probe.Exe", "PROBE.EXE"), ("run.bat", "Run.BAT"),
                                             ("run.cmd", "RUN.cmd")])
def test_program_extensions_in_any_case(install, stored, command):
    # Started as a program, the command gets the /A text; the shell would not pass it on.
    data = PROBE.read_bytes() if stored.lower().endswith(".exe") else BATCH
    run_, target = follow_up(install, [("RunCommand", command), ("RunArguments", "from-package")],
                             files=[cab.File(stored, data)], args="/S /A from-a")
    assert run_.result.exit_code == 0, run_.result.stdout
    if stored.lower().endswith(".exe"):
        assert run_.start["command_line"] == quoted(target / command) + " from-a from-package"
        assert run_.start["directory"] == harness.winpath(target)
    else:
        lines = run_.log.read_text("latin-1").splitlines()
        assert lines == ["from-a from-package", harness.winpath(target)]


@pytest.fixture(scope="module")
def probe_document_type():
    """DOCUMENT_TYPE opens with the probe in this build's Wine prefix (set again by each worker;
    the same values every time)."""
    command = f'{quoted(PROBE)} "%1" %*'
    for key, value in [(rf"HKCR\{DOCUMENT_TYPE}", "SatchelProbeDocument"),
                       (r"HKCR\SatchelProbeDocument\shell\open\command", command)]:
        subprocess.run([str(harness.WINE_RUN), "reg", "add", key, "/ve", "/d", value, "/f"],
                       env=harness.wine_env(), capture_output=True, check=True, timeout=120)
    return DOCUMENT_TYPE


def test_document_is_opened_through_the_shell_and_not_waited_for(install, probe_document_type):
    # The probe waits for a file that never comes: the stub ends without it, and the launcher then
    # ends the probe, so no end line is written.
    name = "readme" + probe_document_type
    run_, target = follow_up(
        install, [("RunCommand", name), ("RunArguments", "from-package"), ("RunShowMode", 2)],
        files=[cab.File(name, b"a document")], args="/S /A from-a",
        probe={"UNTIL": harness.winpath(install.tmp_path / "never")})
    assert run_.result.exit_code == 0, run_.result.stdout
    assert not run_.result.timed_out
    line = run_.start["command_line"]
    assert f'"{harness.winpath(target / name)}"' in line and "from-package" in line, line
    assert "from-a" not in line, "the /A text is for programs only"
    assert run_.start["directory"] == harness.winpath(target)
    assert (run_.start["use_show_window"], run_.start["show_window"]) == (True, 3)
    assert run_.events("end") == []


# --- Waiting for the program --------------------------------------------------------------------

def test_stub_waits_for_the_program_and_shows_no_completion_message(install, display):
    # The probe outlives the stub's seven-second pause: a stub that did not wait would have ended
    # first, and the launcher would have ended the probe with it, before its end line.
    run_, target = follow_up(install, [("RunCommand", "probe.exe")], args="",
                             script=[f"allow {TITLE}"], probe={"WAIT": "10000", "EXIT": "7"})
    run_.result.assert_script_ok()
    assert run_.result.after_wizard == []
    assert run_.result.exit_code == 0, "the program's own exit code is not passed on"
    assert len(run_.events("end")) == 1, run_.result.stdout
    assert run_.working_folders() == []


# --- A command that cannot start ----------------------------------------------------------------

FAILURE_BOX = "Setup"


def long_arguments(target, total):
    """RunArguments that make the command line of probe.exe in TARGET exactly TOTAL characters."""
    return "x" * (total - len(quoted(target / "probe.exe")) - 1)


@pytest.mark.parametrize("total, started", [(259, True), (260, False)])
def test_command_line_of_at_most_259_characters(install, tmp_path, display, total, started):
    target = tmp_path / "target"
    records = [("RunCommand", "probe.exe"), ("RunArguments", long_arguments(target, total))]
    # Not silent, so that the message that names the line is shown.
    script = [f"allow {TITLE}"] + ([] if started else [f"expect {FAILURE_BOX}", "press OK"])
    run_, _ = follow_up(install, records, target=target, script=script, args="")
    run_.result.assert_script_ok()
    if started:
        assert run_.result.exit_code == 0
        assert len(run_.start["command_line"]) == total
    else:
        assert run_.result.exit_code == 12
        assert run_.events("start") == []
        # The line is not cut and started: the message names it (as far as the 259 characters
        # of a command line go) and why it was not.
        message, subject, reason = harness.box_parts(run_.result.after_wizard[-1])
        assert MESSAGE_12 in message and reason
        assert subject.startswith(quoted(target / "probe.exe")) and len(subject) == 259


def language_file(text):
    return ("[Captions]\r\n1=Setup\r\n4=Setup\r\n" + text).encode("cp1252")


CANNOT_START = [
    # (package arguments, extra records, the message the run ends with, or None for no box)
    ("/S", [], None),
    ("", [], MESSAGE_12),
    ("", [("LanguageFile", language_file("[Messages]\r\n12=Das Programm fehlt.\r\n"))],
     "Das Programm fehlt."),
]


@pytest.mark.parametrize("args, records, message", CANNOT_START)
def test_program_that_cannot_start(install, display, args, records, message):
    # One box, the run's own, names the command line and the system's reason; a silent run shows
    # none and reports it by its code.
    script = [f"allow {TITLE}"] + (["expect Setup", "press OK"] if message else [])
    run_, _ = follow_up(install, [("RunCommand", "missing.exe")] + records, args=args,
                        script=script)
    run_.result.assert_script_ok()
    assert run_.result.exit_code == 12, "the follow-up's code, with and without the wizard"
    boxes = [harness.box_parts(w) for w in run_.result.after_wizard]
    if message is None:
        assert boxes == []
    else:
        (shown, subject, reason), = boxes
        assert message in shown and subject == '"missing.exe"' and reason, boxes
    assert run_.working_folders() == []


@pytest.mark.parametrize("args, boxes", [("/S", []), ("", [MESSAGE_12])])
def test_document_the_shell_cannot_open(install, display, probe_document_type, args, boxes):
    script = [f"allow {TITLE}"] + ["expect Setup", "press OK"] * len(boxes)
    run_, _ = follow_up(install, [("RunCommand", "missing" + probe_document_type)], args=args,
                        script=script)
    run_.result.assert_script_ok()
    assert run_.result.exit_code == 12
    assert len(run_.result.after_wizard) == len(boxes)
    for window, text in zip(run_.result.after_wizard, boxes):
        message, subject, _ = harness.box_parts(window)
        assert text in message and subject == "missing" + probe_document_type, "names the document"


# --- A shutdown while the program runs ----------------------------------------------------------

def pending_deletes():
    """PendingFileRenameOperations of the prefix as reg.exe shows it (entries end in \\0)."""
    query = subprocess.run([str(harness.WINE_RUN), "reg", "query", SESSION_MANAGER, "/v",
                            "PendingFileRenameOperations"], env=harness.wine_env(),
                           capture_output=True, timeout=120)
    return query.stdout.decode("latin-1")


def test_shutdown_cleans_up_at_once_while_the_program_runs(install, display):
    # The probe runs from the working folder and stays up until its window is closed. At the end
    # of the session the stub removes the rest of the working folder at once, and schedules what
    # it cannot delete now (the running probe, the folder that holds it) for the next start.
    files = [probe_file(), cab.File("other.txt", b"other"), cab.File("sub\\nested.txt", b"n")]
    script = [f"allow {TITLE}", "expect Probe", "endsession", "close"]
    run_, _ = follow_up(install, [("RunCommand", "probe.exe")], files=files, target=False,
                        keep_folders=True, args="", script=script, probe={"WINDOW": "Probe"})
    run_.result.assert_script_ok()
    assert run_.result.exit_code == 0
    told = [json.loads(line.partition(": ")[2]) for line in run_.result.stdout.splitlines()
            if line.startswith("ended: ")]
    assert ("", "#32770", []) in [(w["caption"], w["class"], w["children"]) for w in told], told
    end, = run_.events("end")
    assert end["siblings"] == ["probe.exe"], "the rest went while the program ran"
    probe_path = run_.start["path"]
    pending = pending_deletes()
    assert "\\??\\" + probe_path + "\\0" in pending, pending
    assert "\\??\\" + probe_path.rpartition("\\")[0] + "\\0" in pending, pending
