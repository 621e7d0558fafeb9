"""The harness itself, driven against boxes.exe (tests/tools/boxes.cpp)."""

import struct
import subprocess
import time
from pathlib import Path

import pytest

import harness
from harness import BOXES, run_exe, winpath

# MessageBox styles and answers, as boxes.exe takes and returns them.
MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_RETRYCANCEL = 1, 2, 3, 5
IDCANCEL, IDRETRY, IDIGNORE, IDYES, IDNO = 2, 4, 5, 6, 7


def png_facts(path):
    """Width, height and number of colours of a PNG that decodes cleanly."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", f"{path} is no PNG"
    width, height = struct.unpack(">II", data[16:24])
    # %k counts the colours, which makes ImageMagick decode every row; warnings (a bad CRC, a
    # short zlib stream) count as errors.
    decoded = subprocess.run(["identify", "-regard-warnings", "-format", "%w %h %k", str(path)],
                             capture_output=True, text=True, check=True).stdout.split()
    assert [int(decoded[0]), int(decoded[1])] == [width, height]
    return width, height, int(decoded[2])


@pytest.mark.parametrize("code", [0, -10, 301, 259, 2147483647, -2147483648])
def test_exit_code_comes_back_whole(code):
    # 259 is STILL_ACTIVE, what GetExitCodeProcess says of a program that has not ended yet.
    result = run_exe(BOXES, str(code))
    assert (result.exit_code, result.launcher_rc) == (code, 0), result.stdout
    assert not result.windows and not result.unexpected and not result.timed_out


def test_box_is_seen_shot_and_pressed(display, shots):
    result = run_exe(BOXES, "7 Hello Pick", shots_dir=shots,
                     script=["expect Hel", "wait Pick", "shot box", "press OK"])
    result.assert_script_ok()
    assert result.exit_code == 7
    box = result.windows[0]
    assert (box["caption"], box["class"]) == ("Hello", "#32770")
    controls = {(c["class"], c["text"]): c for c in box["children"]}
    assert controls[("Button", "OK")]["enabled"] and controls[("Button", "OK")]["visible"]
    assert ("Static", "Pick") in controls
    assert len(result.windows) == 2  # `wait` reports the window again
    width, height, colours = png_facts(shots / "box.png")
    assert 80 <= width <= 1024 and 50 <= height <= 768
    assert colours >= 3, "the shot is blank: background, text and icon at least"


@pytest.mark.parametrize("style, button, answer", [
    (MB_YESNOCANCEL, "Yes", IDYES),
    (MB_YESNOCANCEL, "No", IDNO),
    (MB_YESNOCANCEL, "Cancel", IDCANCEL),
    (MB_RETRYCANCEL, "Retry", IDRETRY),
    (MB_ABORTRETRYIGNORE, "Ignore", IDIGNORE),
    (MB_OKCANCEL, str(IDCANCEL), IDCANCEL),  # by control id
])
def test_press_answers_message_box(display, style, button, answer):
    result = run_exe(BOXES, f"answer Choose Text {style}", script=["expect Choose", f"press {button}"])
    result.assert_script_ok()
    assert result.exit_code == answer


@pytest.mark.parametrize("script, failure", [
    (None, None),
    # The box is not the one expected: it is answered once it has stood a moment, and the step
    # fails when the program ends, long before the time-out.
    (["expect Something else"], "expect Something else"),
])
def test_unexpected_box_is_answered_and_run_ends(display, shots, script, failure):
    result = run_exe(BOXES, "5 Surprise Nobody", script=script, shots_dir=shots, timeout=25)
    assert (result.exit_code, result.launcher_rc, result.timed_out) == (5, 1, False), result.stdout
    assert [w["caption"] for w in result.unexpected] == ["Surprise"]
    if failure is None:
        assert not result.failures
    else:
        assert len(result.failures) == 1 and failure in result.failures[0]
    assert (shots / "unexpected-1.png").exists()
    with pytest.raises(AssertionError, match='"caption": "Surprise"'):
        result.assert_no_unexpected()


def test_time_out_ends_program_and_reports_open_window(display):
    started = time.monotonic()
    result = run_exe(BOXES, "5 Stay Up", script=["allow Stay"], timeout=4)
    assert time.monotonic() - started < 4 + 15, "the launcher did not keep to --timeout"
    assert (result.timed_out, result.launcher_rc, result.exit_code) == (True, 2, 258), result.stdout
    assert not result.unexpected  # allowed, so left alone
    assert [w["caption"] for w in result.open_windows] == ["Stay"]


def test_launcher_that_overruns_is_killed_with_its_program(display, monkeypatch):
    # Seen from Python, a launcher that does not end is killed, and the program with it.
    token = f"Hung{time.time_ns()}"
    monkeypatch.setattr(harness, "LAUNCH_GRACE", -2)
    with pytest.raises(pytest.fail.Exception, match="killed"):
        run_exe(BOXES, f"1 {token} Up", script=[f"allow {token}"], timeout=5)
    # The kill is sent to them all at once; each ends as soon as the system has delivered it.
    deadline = time.monotonic() + 20
    while (left := subprocess.run(["pgrep", "-f", token], capture_output=True,
                                  text=True).stdout) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not left, f"still running: {left}"


@pytest.mark.parametrize("steps, exit_code, failure", [
    # OK is enabled only by the edit's EN_CHANGE, so this also shows that `type` sends it.
    (["type 100 -77", "press OK"], -77, None),
    # `state` waits for a control's state: OK is disabled and shown until the edit has text.
    (["state 1 disabled visible", "type 100 -77", "state 1 enabled", "press OK"], -77, None),
    (["press OK"], -1, "button is disabled"),  # refused; the window is then closed
    (["close"], -1, None),
    (["type 999 x"], -1, "no control 999"),
])
def test_script_drives_a_window(display, steps, exit_code, failure):
    result = run_exe(BOXES, "--ask Number", script=["expect Number"] + steps, timeout=20)
    assert result.exit_code == exit_code, result.stdout
    assert not result.timed_out
    if failure is None:
        result.assert_script_ok()
    else:
        assert result.launcher_rc == 1 and len(result.failures) == 1 and failure in result.failures[0]


@pytest.mark.parametrize("rest", [
    "/a   x /S",
    r'"C:\Program Files\x-S\y" -S',
    "  leading and trailing  ",
    'un"balanced',
    "tab\there",
    "caf\u00e9",
])
def test_arguments_reach_program_verbatim(tmp_path, rest):
    record = tmp_path / "line.txt"
    args = f"--record {winpath(record)} {rest}"
    result = run_exe(BOXES, args)
    assert result.exit_code == 0, result.stdout
    expected = f'"{winpath(BOXES)}" {args}'.encode("cp1252")
    assert record.read_bytes() == expected


def test_arguments_on_launcher_command_line(tmp_path):
    # The arguments after PROGRAM on the launcher's own command line, as a Windows caller gives them.
    record = tmp_path / "line.txt"
    run = subprocess.run([str(harness.WINE_RUN), str(harness.LAUNCH), "--", winpath(BOXES), "--record",
                          winpath(record), "-S", "/D=x"], capture_output=True, env=harness.wine_env(),
                         timeout=60)
    assert harness.parse_report(run.stdout.decode("latin-1")).exit_code == 0
    assert record.read_bytes() == f'"{winpath(BOXES)}" --record {winpath(record)} -S /D=x'.encode()


def test_windows_of_a_started_program_count(display):
    # cmd starts `start`, which starts boxes.exe: the box is two processes away from the launcher.
    system = r"C:\windows\system32"
    result = run_exe(rf"{system}\cmd.exe", rf"/c start /wait {winpath(BOXES)} 3 Grandchild Hi",
                     script=["expect Grandchild", "press OK"])
    result.assert_script_ok()
    assert result.exit_code == 3


@pytest.mark.parametrize("exe, script, failure", [
    (BOXES, ["jump 3"], "script line 1: unknown command"),
    (harness.FIXTURES / "missing.exe", None, "CreateProcess failed"),
])
def test_launcher_reports_what_stops_a_start(exe, script, failure):
    result = run_exe(exe, script=script)
    assert result.exit_code is None and result.launcher_rc == 1
    assert len(result.failures) == 1 and failure in result.failures[0]


@pytest.mark.parametrize("dpi, arch", [(96, "win32"), (144, "win32"), (96, "win64")])
def test_each_prefix_keeps_its_user_folders_to_itself(dpi, arch):
    # Wine links a new prefix's Desktop, Documents ... to the Unix home folder, and its menu
    # builder copies every shortcut saved there into the home folder as a .desktop file: the tests
    # of every prefix on the machine would meet there. scripts/setup gives each prefix real
    # folders and turns the menu builder off.
    prefix = Path(harness.wine_prefix(dpi, arch))
    users = prefix / "drive_c" / "users"
    assert (users / "Public" / "Desktop").is_dir()
    assert [str(p) for p in users.rglob("*") if p.is_symlink()] == []
    own = [p for p in users.iterdir() if p.name != "Public"]
    assert own and all((p / "Desktop").is_dir() and (p / "Documents").is_dir() for p in own)
    key = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Wine\DllOverrides", "/v",
                          "winemenubuilder.exe"], capture_output=True, timeout=120,
                         env=harness.wine_env({"WINEDLLOVERRIDES": "mscoree,mshtml="}, dpi, arch))
    values = [line.split() for line in key.stdout.decode("latin-1").splitlines()
              if "winemenubuilder" in line]
    assert values == [["winemenubuilder.exe", "REG_SZ"]], "disabled is an empty override"
