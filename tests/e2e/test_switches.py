"""The package's switches through the real stub under Wine. /S, /A and /D= count only as words of
their own, so a path with -s or -a inside selects nothing (it made a run silent, or handed the
rest of the line to the follow-up program, before). /D= names the target folder of the run,
silent or in the wizard, whose destination page offers it; it is refused when it is no full path,
leaves too little room for the package's names, or the package has no target folder."""
import json

import pytest

import cabinets as cab
import harness
from test_destination_lengths import TOO_LONG, folder_of_length
from test_destination_page import FIELD, FINISHED, everything_under, sheet_text

PROBE = harness.FIXTURES / "probe.exe"
TITLE = "Switches"
SHEET = f"{TITLE} - Destination Folder"
NOT_FULL = harness.NOT_FULL
NO_DESTINATION = "This package has no target folder to change. Start it without /D=."
FILES = {"a.txt": b"first", "b.txt": b"second"}


def files_package(install, target=True, names=FILES):
    """A titled package of NAMES ({name: bytes}) and (path, TargetFolder as a Unix path)."""
    return install.package([cab.cabinet([cab.File(n, d) for n, d in names.items()])],
                           [("Title", TITLE)], target=target)


# --- Which switches a command line gives ----------------------------------------------------------

# (arguments, {tmp} the test's folder; whether the run is silent; the folder the files go to,
# relative to the test's folder, or None for the package's own; what follows the follow-up
# program's quoted path on its command line)
SWITCHES = {
    "/S": ("/S", True, None, ""),
    "lower case": ("/s", True, None, ""),
    "a hyphen": ("-S", True, None, ""),
    "after another argument": ("x /S", True, None, ""),
    "a path with -s inside": (r"C:\my-stuff\x", False, None, ""),
    "a path with -a inside": (r"C:\sub-area\x /S", True, None, ""),
    "letters after the S": ("/Sx /S- -ss", False, None, ""),
    "switches of other installers": ("/VERYSILENT /LOG=x.txt /NCRC /q -s", True, None, ""),
    "/A text with -s and /a inside": (r"/A C:\my-stuff\x /a -s", False, None,
                                      r" C:\my-stuff\x /a -s"),
    "/S, then /A text": ("/S /A -s x-s  ", True, None, " -s x-s  "),
    "/D= with blanks": (r"/S /D={tmp}\Program Files\My App", True, "Program Files/My App", ""),
    "/D= in lower case, blanks after it": (r"-s -d={tmp}\lower  ", True, "lower", ""),
    "/D= holding -s and -a, in the wizard": (r"/D={tmp}\my -s dir\x -a y", False,
                                             "my -s dir/x -a y", ""),
    "/D= before /A takes it": (r"/S /D={tmp}\d -A x", True, "d -A x", ""),
    "/A before /D= takes it": (r"/S /A x /D={tmp}\d", True, None, r" x /D={tmp}\d"),
}


@pytest.mark.parametrize("case", SWITCHES)
def test_switches_are_words_of_their_own(install, display, case):
    args, silent, folder, rest = SWITCHES[case]
    tmp = install.tmp_path
    args, rest = (text.format(tmp=harness.winpath(tmp)) for text in (args, rest))
    package, preset = install.package([cab.cabinet([cab.File("probe.exe", PROBE.read_bytes())])],
                                      [("Title", TITLE), ("RunCommand", "probe.exe")])
    log = tmp / "probe.log"
    run = install.run(package, preset, args=args, program_env={
        "SATCHEL_PROBE_LOG": harness.winpath(log)})
    run.result.assert_script_ok()
    assert run.result.exit_code == 0, run.result.stdout
    assert (run.result.windows == []) == silent, "silent runs show nothing, the others a wizard"
    if not silent:
        page = run.result.windows[0]
        assert page["caption"] == SHEET
        assert sheet_text(page) == harness.winpath(tmp / folder if folder else preset)
    target = tmp / folder if folder else preset
    assert (target / "probe.exe").read_bytes() == PROBE.read_bytes()
    assert folder is None or not preset.exists(), "nothing goes into the package's own folder"
    starts = [e for e in map(json.loads, log.read_text("latin-1").splitlines())
              if e["event"] == "start"]
    assert len(starts) == 1
    assert starts[0]["command_line"] == f'"{harness.winpath(target / "probe.exe")}"' + rest
    assert starts[0]["directory"] == harness.winpath(target)


# --- /D= refused in a silent run ----------------------------------------------------------------

# (the folder after /D=, {tmp} the test's folder, or the length of one below it; the package's
# names; the exit code)
SILENT_FOLDERS = {
    "a relative folder": (r"sub\x", ["a.txt"], 54),
    "from the current drive's root": (r"\x", ["a.txt"], 54),
    "a drive without its root": ("C:", ["a.txt"], 54),
    "a drive without its root, then a name": (r"C:x", ["a.txt"], 54),
    "a share without its name": (r"\\server", ["a.txt"], 54),
    "folder variables stay as written": (r"%6%\x", ["a.txt"], 54),
    "quotes are part of the folder": (r'"{tmp}\x"', ["a.txt"], 54),
    "nothing": ("", ["a.txt"], 54),
    "255 characters, names of 2": (255, ["ab", "c"], 0),
    "255 characters, a name of 3": (255, ["ab", "abc"], 53),
    "longer than a path": (300, ["a"], 53),
}


@pytest.mark.parametrize("case", SILENT_FOLDERS)
def test_a_silent_run_refuses_a_folder_that_is_no_full_path_or_too_long(install, case):
    text, names, code = SILENT_FOLDERS[case]
    tmp = install.tmp_path
    folder = None
    if isinstance(text, int):
        text, folder = folder_of_length(tmp, text)
        if code == 0:
            folder.mkdir(parents=True)  # Windows would not make a folder of 248 characters or more
    text = text.format(tmp=harness.winpath(tmp))
    package, preset = files_package(install, names={name: name.encode() for name in names})
    current, temp = tmp / "current", tmp / "temp"
    current.mkdir()
    temp.mkdir()
    before = everything_under(tmp)
    run = install.run(package, preset, args=f"/S /D={text}", temp=temp, cwd=current)
    assert run.result.exit_code == code, run.result.stdout
    assert run.result.windows == []
    run.result.assert_no_unexpected()
    if code == 0:
        assert cab.tree(folder) == {name: name.encode() for name in names}
    else:
        assert everything_under(tmp) == before, "nothing is made, not even a working folder"


# --- /D= in the wizard ---------------------------------------------------------------------------

def test_the_wizard_offers_the_folder_and_installs_there(install, display):
    tmp = install.tmp_path
    package, preset = files_package(install)
    target = tmp / "My Apps" / "x -s"
    text = harness.winpath(target)
    run = install.run(package, preset, args=f"/D={text}", wizard=False, script=[
        f"expect {TITLE}", f"wait {SHEET}", "press Install", "expect Setup", "press Yes",
        f"allow {TITLE}", "expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert sheet_text(run.result.windows[1]) == text, "the page's default is the /D= folder"
    assert harness.box_text(run.result.windows[-1]) == FINISHED
    assert cab.tree(target) == FILES
    assert not preset.exists()
    assert run.result.exit_code == 0


# (the folder after /D=, or the length of one below the test's folder; the page's message)
WIZARD_FOLDERS = {
    "a relative folder": (r"sub\x", NOT_FULL),
    "folder variables stay as written": (r"%6%\x", NOT_FULL),
    "longer than a path": (300, TOO_LONG),
}


@pytest.mark.parametrize("case", WIZARD_FOLDERS)
def test_the_wizard_refuses_the_folder_as_a_typed_one(install, display, case):
    text, message = WIZARD_FOLDERS[case]
    tmp = install.tmp_path
    if isinstance(text, int):
        text = folder_of_length(tmp, text)[0]
    package, preset = files_package(install)
    current, temp = tmp / "current", tmp / "temp"
    current.mkdir()
    temp.mkdir()
    before = everything_under(tmp)
    run = install.run(package, preset, args=f"/D={text}", wizard=False, temp=temp, cwd=current,
                      script=[f"expect {TITLE}", f"wait {SHEET}", "press Install", "expect Setup",
                              "press OK", f"back {SHEET}", "press Cancel"])
    run.result.assert_script_ok()
    box = run.result.windows[2]
    assert harness.box_text(box) == message and box["owner"] == SHEET
    assert sheet_text(run.result.windows[-1]) == text, "the page keeps the text to correct it"
    assert everything_under(tmp) == before, "nothing is made or written"
    assert run.result.exit_code == 0, "a wizard cancelled before its run ends with 0"


# --- A package without a target folder ---------------------------------------------------------

@pytest.mark.parametrize("args", ["/D={folder}", "/S /D={folder}", "-s -d={folder}"])
def test_a_package_without_target_folder_refuses_the_folder(install, display, args):
    tmp = install.tmp_path
    package, _ = files_package(install, target=False)
    temp = tmp / "temp"
    temp.mkdir()
    before = everything_under(tmp)
    args = args.format(folder=harness.winpath(tmp / "x"))
    silent = harness.is_silent(args)
    run = install.run(package, None, args=args, temp=temp,
                      script=None if silent else ["expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert run.result.exit_code == 87
    if silent:
        assert run.result.windows == []
    else:
        assert harness.box_text(run.result.windows[0]) == NO_DESTINATION
    assert everything_under(tmp) == before, "nothing is extracted, not even a working folder"
