"""The destination page of the real stub under Wine with folder texts that are too long for the
package's files, or not full paths: Finish refuses them with a message that says so, before
anything is made, and the page keeps the text. A text longer than a path can hold was cut without
a word before and the cut path made and expanded into; a relative text put the files under the
stub's current folder."""
from pathlib import Path

import pytest

import cabinets as cab
import harness
import pkgformat as pf
from test_destination_page import FIELD, FINISHED, everything_under, sheet_text

TITLE = "Destination Lengths"
SHEET = f"{TITLE} - Destination Folder"
TOO_LONG = ("The folder's path is too long for the package's files. Choose a folder with a "
            "shorter path.")
NOT_FULL = harness.NOT_FULL
PASSWORD = "Lengths"


def folder_of_length(base, length):
    """(Windows text, Unix path) of a folder below BASE whose Windows path has LENGTH
    characters, made of names of at most 100."""
    text = harness.winpath(base)
    path = Path(base)
    while len(text) < length:
        name = "d" * min(100, length - len(text) - 1)
        if not name:  # one character short: lengthen the last name instead
            name, path, text = path.name + "d", path.parent, text[:text.rindex("\\")]
        text, path = f"{text}\\{name}", path / name
    return text, path


def make_package(folder, names, keep_folders=False, password=None):
    records = [("Title", TITLE), ("TargetFolder", harness.winpath(folder / "preset"))]
    if keep_folders:
        records += [("KeepFolders", ""), ("OptionFlags", 1)]
    segment = cab.cabinet([cab.File(name, name.encode()) for name in names])
    if password:
        records.append(("PasswordDigest", pf.password_digest(password.encode())))
        segment = pf.encipher_segment(segment, password.encode())
    path = folder / "setup.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), records, [segment]))
    return path


def to_the_page(password):
    if not password:
        return [f"expect {TITLE}", f"wait {SHEET}"]
    return [f"expect {TITLE} - Password", f"type {harness.PASSWORD_FIELD} {password}",
            f"state {harness.NEXT_BUTTON} enabled", f"press {harness.NEXT_BUTTON}",
            f"wait {SHEET}"]


# The expansion writes a file at the folder, a backslash and its name, at most 258 characters.
# (length of the folder text, names in the package, KeepFolders, password, the message or None
# when it fits)
LENGTHS = {
    "255 characters, names of 2": (255, ["ab", "c"], False, None, None),
    "255 characters, a name of 3": (255, ["ab", "abc"], False, None, TOO_LONG),
    "255 characters, a name of 2 in a kept folder": (255, ["d\\ab"], True, None, TOO_LONG),
    "255 characters, a name of 2 whose folder is dropped": (255, ["d\\ab"], False, None, None),
    "255 characters, a name of 3 in an enciphered package": (255, ["abc"], False, PASSWORD,
                                                             TOO_LONG),
    "259 characters": (259, ["a"], False, None, TOO_LONG),
    "300 characters": (300, ["a"], False, None, TOO_LONG),
}


@pytest.mark.parametrize("case", sorted(LENGTHS))
def test_a_folder_too_long_for_the_files_is_refused_before_anything_is_made(tmp_path, display,
                                                                            case):
    length, names, keep, password, message = LENGTHS[case]
    text, folder = folder_of_length(tmp_path, length)
    assert len(text) == length
    package = make_package(tmp_path, names, keep, password)
    if message is None:
        # Made beforehand, as Windows would not make a folder of more than 248 characters.
        folder.mkdir(parents=True)
    before = everything_under(tmp_path)
    script = to_the_page(password) + [f"type {FIELD} {text}", "press Install", "expect Setup",
                                      "press OK"]
    if message is not None:
        script += [f"back {SHEET}", "press Cancel"]
    result = harness.run_exe(package, "", script=script, timeout=40)
    result.assert_script_ok()
    box = result.windows[-2 if message else -1]
    if message is None:
        assert harness.box_text(box) == FINISHED
        assert cab.tree(folder) == {name.rpartition("\\")[2]: name.encode() for name in names}
    else:
        assert harness.box_text(box) == message and box["owner"] == SHEET
        assert sheet_text(result.windows[-1]) == text, "the page keeps the text as it was typed"
        assert everything_under(tmp_path) == before, "nothing is made or written"
    assert result.exit_code == 0


# Texts without a drive's root or a share.
NOT_FULL_PATHS = {
    "a relative folder": r"sub\folder",
    "a name alone": "folder",
    "from the root of the current drive": r"\folder",
    "a drive without its root": "Z:folder",
}


@pytest.mark.parametrize("case", sorted(NOT_FULL_PATHS))
def test_a_text_that_is_no_full_path_is_refused(tmp_path, display, case):
    text = NOT_FULL_PATHS[case]
    current = tmp_path / "current"
    current.mkdir()
    package = make_package(tmp_path, ["a.txt"])
    before = everything_under(tmp_path)
    result = harness.run_exe(package, "", cwd=current, timeout=40, script=to_the_page(None) + [
        f"type {FIELD} {text}", "press Install", "expect Setup", "press OK", f"back {SHEET}",
        "press Cancel"])
    result.assert_script_ok()
    assert harness.box_text(result.windows[-2]) == NOT_FULL
    assert sheet_text(result.windows[-1]) == text
    assert everything_under(tmp_path) == before, "nothing is made under the current folder"
    assert result.exit_code == 0
