"""Where the follow-up program comes from, and how its window is shown, through the real stub
under Wine with probe.exe (tests/tools/probe) as the program that records how it was started.

A name without a folder that is not among the installed files comes from the system folders, never
from the package's own folder or the current folder, where anything may lie (a notepad.exe saved
beside a package in Downloads). A stub started the way cmd.exe and scripts start programs, with no
show command, shows its follow-up program normally instead of starting it hidden."""
import shutil

import pytest

import cabinets as cab
import harness
from test_follow_up import FAILURE_BOX, PROBE, TITLE, follow_up, probe_document_type  # noqa: F401

NOTEPAD = "Notepad"  # in the caption of Wine's own notepad.exe, from the system folder


def plant(path):
    """The probe at PATH (its folder made if need be)."""
    path.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(PROBE, path)


# ---- Names without a folder ---------------------------------------------------------------------

# (RunCommand, the probes planted (paths below the test's folder, where the package lies; the stub
# runs in "current"), whether the system has a program of that name). The package holds no file
# of the name.
PLANTED = {
    "beside the package": ("notepad.exe", ["notepad.exe"], True),
    "in the current folder": ("notepad.exe", ["current/notepad.exe"], True),
    "in both": ("notepad.exe", ["notepad.exe", "current/notepad.exe"], True),
    "without extension, in both": (
        "notepad", ["notepad", "notepad.exe", "current/notepad", "current/notepad.exe"], True),
    "a name the system lacks, in both": (
        "satchel-planted.exe", ["satchel-planted.exe", "current/satchel-planted.exe"], False),
    "a relative folder, in the current folder": (
        r"bin\satchel-planted.exe", ["current/bin/satchel-planted.exe"], False),
}


@pytest.mark.parametrize("case", sorted(PLANTED))
def test_a_planted_program_is_never_started(install, tmp_path, display, case):
    command, planted, system_has_it = PLANTED[case]
    current = tmp_path / "current"
    current.mkdir()
    for path in planted:
        plant(tmp_path / path)
    if system_has_it:
        # Wine's own notepad runs until its window is closed; the stub waits for it.
        script = [f"expect {NOTEPAD}", "close"]
    else:
        script = [f"allow {TITLE}", f"expect {FAILURE_BOX}", "press OK"]
    # Not silent, so that the message that names the command is shown.
    run_, _ = follow_up(install, [("RunCommand", command)], files=[cab.File("data.txt", b"x")],
                        script=script, cwd=current, args="/S" if system_has_it else "")
    run_.result.assert_script_ok()
    assert run_.events("start") == [], "a planted probe was started"
    if system_has_it:
        assert run_.result.exit_code == 0
    else:
        # The one box names the command as it was written, with the reason: it was not found.
        assert harness.box_parts(run_.result.windows[-1])[1] == f'"{command}"', run_.result.windows
        assert run_.result.exit_code == 12


# ---- The show command -----------------------------------------------------------------------------

SW_SHOWNORMAL = 1

# The show modes of a stub started without a show command are rows of test_follow_up.py's table.


def test_document_of_a_stub_started_without_a_show_command_is_shown(install,
                                                                     probe_document_type):
    # The shell passes its show command on to the program that opens the document.
    name = "readme" + probe_document_type
    run_, _ = follow_up(install, [("RunCommand", name)], files=[cab.File(name, b"a document")],
                        probe={"UNTIL": harness.winpath(install.tmp_path / "never")})
    assert run_.result.exit_code == 0, run_.result.stdout
    assert (run_.start["use_show_window"], run_.start["show_window"]) == (True, SW_SHOWNORMAL)
