"""The destination page of the real stub under Wine: what Finish does with the folder text it is
given. A missing folder is offered to be made (No keeps the page as it was, Yes makes the whole
path and installs there), a drive form is checked as that drive's root, a folder that cannot be
made is said so, an existing file counts as there, and the folder browser cancelled changes
nothing. A box that keeps the page open is followed by the sheet, looked at again once the box
has closed (`back`), and then cancelled: nothing may have been written anywhere."""
from pathlib import Path

import pytest

import cabinets as cab
import harness
import pkgformat as pf

TITLE = "Destination Check"
SHEET = f"{TITLE} - Destination Folder"
FIELD = 1000
CREATE_QUESTION = "The folder below does not exist. Do you want Setup to create it?"
NO_DRIVE = harness.NO_DRIVE
NOT_CREATED = "The folder below could not be created. Choose another folder."
NOT_FULL = harness.NOT_FULL
NOT_WRITTEN = ("Extraction failed: Setup could not write the file below. Close any program that "
               "uses it, or choose another folder, and try again.")
# The messages that name the folder typed (without its blanks), and those that also give the
# system's reason.
NAMING = {CREATE_QUESTION, NO_DRIVE, NOT_CREATED}
WITH_REASON = {NOT_CREATED}
FINISHED = harness.FINISHED
BROWSER = "Browse for Folder"  # Wine's caption of the shell's folder browser without a title
# A letter the prefix has no drive for: scripts/setup maps C: and Z:, and the small-drive
# fixture takes its letters from M: on.
MISSING_DRIVE = "F:"
FILES = {"a.txt": b"first", "b.txt": b"second"}


@pytest.fixture
def missing_drive():
    link = Path(harness.WINE_ENV["WINEPREFIX"]) / "dosdevices" / MISSING_DRIVE.lower()
    assert not link.exists() and not link.is_symlink(), f"the prefix has a drive {MISSING_DRIVE}"
    return MISSING_DRIVE


def make_package(folder):
    """A titled package whose TargetFolder is FOLDER/preset (which does not exist), holding
    FILES."""
    path = folder / "setup.exe"
    segment = cab.cabinet([cab.File(name, data) for name, data in FILES.items()])
    path.write_bytes(pf.package(harness.STUB.read_bytes(), [
        ("Title", TITLE), ("TargetFolder", harness.winpath(folder / "preset"))], [segment]))
    return path


def sheet_text(window):
    return next(c["text"] for c in window["children"] if c["id"] == FIELD)


def everything_under(folder):
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*"))


# ---- Finish that keeps the page open -----------------------------------------------------------

# Yes to making the folder, which then cannot be made.
MADE_IN_VAIN = [("Setup", CREATE_QUESTION, "Yes"), ("Setup", NOT_CREATED, "OK")]

# The folder text ({tmp}: the test's folder, where "file" is a file; {drive}: a letter with no
# drive), the button that is pressed (Install, or 103 for Browse), and the windows that follow,
# each (caption, message or None, the button pressed there).
STAY_CASES = {
    "No to making the folder": (
        r"{tmp}\new\deeper", "Install", [("Setup", CREATE_QUESTION, "No")]),
    "a drive that is not there": ("{drive}", "Install", [("Setup", NO_DRIVE, "OK")]),
    "the root of a drive that is not there": (
        "{drive}\\", "Install", [("Setup", NO_DRIVE, "OK")]),
    # Three characters with a colon second are a drive form too, whatever the third one is.
    "three characters with a colon second": (
        "{drive}x", "Install", [("Setup", NO_DRIVE, "OK")]),
    "a folder under a file": (
        r"{tmp}\file\sub", "Install", MADE_IN_VAIN),
    "a name with a character Windows does not allow": (
        r"{tmp}\bad|name", "Install", MADE_IN_VAIN),
    "the folder browser cancelled": (r"{tmp}\typed", "103", [(BROWSER, None, "Cancel")]),
    # Checked without its blanks, the text is the empty path, which is no full path; the field
    # keeps the blanks.
    "blanks alone": (" \t ", "Install", [("Setup", NOT_FULL, "OK")]),
    "blanks around a folder under a file": (
        r"  {tmp}\file\sub  ", "Install", MADE_IN_VAIN),
}


@pytest.mark.parametrize("case", sorted(STAY_CASES))
def test_finish_that_stays_on_the_page(tmp_path, display, missing_drive, case):
    text, button, windows = STAY_CASES[case]
    text = text.format(tmp=harness.winpath(tmp_path), drive=missing_drive)
    (tmp_path / "file").write_bytes(b"a file")
    package = make_package(tmp_path)
    before = everything_under(tmp_path)
    script = [f"expect {TITLE}", f"wait {SHEET}", f"type {FIELD} {text}", f"press {button}"]
    for caption, _, answer in windows:
        script += [f"expect {caption}", f"press {answer}"]
    script += [f"back {SHEET}", "press Cancel"]
    result = harness.run_exe(package, "", script=script, timeout=40)
    result.assert_script_ok()
    boxes, after = result.windows[2:-1], result.windows[-1]
    for box, (caption, message, _) in zip(boxes, windows):
        assert box["caption"] == caption
        assert box["owner"] == SHEET
        if message is not None:
            shown, subject, reason = harness.box_parts(box)
            assert shown == message
            assert subject == (text.strip() if message in NAMING else "")
            assert bool(reason) == (message in WITH_REASON), reason
    assert after["caption"] == SHEET and after["enabled"]
    assert sheet_text(after) == text, "the page keeps the text as it was entered"
    assert everything_under(tmp_path) == before, "nothing is made or written"
    assert result.exit_code == 0, "a wizard cancelled before its run ends with 0"


# ---- Finish that starts the install run --------------------------------------------------------

def test_yes_makes_the_whole_path_and_installs_there(tmp_path, display):
    package = make_package(tmp_path)
    target = tmp_path / "new" / "deeper"
    result = harness.run_exe(package, "", timeout=40, script=[
        f"expect {TITLE}", f"wait {SHEET}", f"type {FIELD} {harness.winpath(target)}",
        "press Install", "expect Setup", "press Yes", f"allow {TITLE}", "expect Setup", "press OK"])
    result.assert_script_ok()
    assert harness.box_parts(result.windows[2]) == (CREATE_QUESTION, harness.winpath(target), "")
    assert harness.box_text(result.windows[3]) == FINISHED
    assert cab.tree(target) == FILES
    assert not (tmp_path / "preset").exists()
    assert result.exit_code == 0


@pytest.mark.parametrize("form", ["{letter}:", "{letter}:\\", "{lower}:"])
def test_drive_form_of_a_drive_that_is_there_installs_into_its_root(tmp_path, display,
                                                                    small_drive, form):
    # The drive is a scratch tmpfs of its own, so that installing into a root harms nothing.
    drive = small_drive()
    text = form.format(letter=drive.letter.upper(), lower=drive.letter.lower())
    package = make_package(tmp_path)
    result = harness.run_exe(package, "", timeout=40, script=[
        f"expect {TITLE}", f"wait {SHEET}", f"type {FIELD} {text}", "press Install",
        f"allow {TITLE}", "expect Setup", "press OK"])
    result.assert_script_ok()
    # No question: the root is there, and nothing is made.
    assert harness.box_text(result.windows[2]) == FINISHED
    assert cab.tree(drive.path) == FILES
    assert result.exit_code == 0


def test_an_existing_file_counts_as_there_and_the_run_fails_to_write(tmp_path, display):
    package = make_package(tmp_path)
    (tmp_path / "file").write_bytes(b"a file")
    target = harness.winpath(tmp_path / "file")
    # The run starts without a question; the first file cannot be created under a file: the
    # run ends with 308, in one message that names the file and the system's reason.
    result = harness.run_exe(package, "", timeout=40, script=[
        f"expect {TITLE}", f"wait {SHEET}", f"type {FIELD} {target}", "press Install",
        f"allow {TITLE}", "expect Setup", "press OK"])
    result.assert_script_ok()
    message, subject, reason = harness.box_parts(result.windows[2])
    assert (message, subject) == (NOT_WRITTEN, target + r"\a.txt")
    assert reason, "the system's reason is given"
    assert len(result.windows) == 3, "one box, not the system's and the stub's"
    assert (tmp_path / "file").read_bytes() == b"a file"
    assert result.exit_code == 308


# ---- blanks around the text ---------------------------------------------------------------------

# The text with blanks around it is checked, made and expanded into without them: a person who
# types a blank too many expects the files in the folder the text names. (Windows drops blanks
# after the last name of a path only, so "...\new  " would make "new" and then not find
# "...\new  \a.txt"; leading blanks would make the path relative.) Each case: the text, whether
# the question comes, and the folder the files belong in, relative to the test's folder, or
# "drive" for the small drive's root.
BLANK_CASES = {
    "blanks before an existing folder": ("  {tmp}\\there", False, "there"),
    "blanks after a new folder": ("{tmp}\\new  ", True, "new"),
    "a tab and blanks around an existing folder": ("\t {tmp}\\there  ", False, "there"),
    "blanks around a drive form": (" {drive}: ", False, "drive"),
}


@pytest.mark.parametrize("case", sorted(BLANK_CASES))
def test_blanks_around_the_text(tmp_path, display, small_drive, case):
    text, asked, folder = BLANK_CASES[case]
    drive = small_drive() if "{drive}" in text else None
    (tmp_path / "there").mkdir()
    text = text.format(tmp=harness.winpath(tmp_path), drive=drive.letter.upper() if drive else "")
    package = make_package(tmp_path)
    question = ["expect Setup", "press Yes"] if asked else []
    result = harness.run_exe(package, "", timeout=40, script=[
        f"expect {TITLE}", f"wait {SHEET}", f"type {FIELD} {text}", "press Install", *question,
        f"allow {TITLE}", "expect Setup", "press OK"])
    result.assert_script_ok()
    if asked:
        assert harness.box_parts(result.windows[2])[0] == CREATE_QUESTION
    assert harness.box_text(result.windows[-1]) == FINISHED
    assert cab.tree(drive.path if drive else tmp_path / folder) == FILES
    assert result.exit_code == 0
