"""What the uninstall companion removes, run on its own under Wine in folders laid out here: only
the listed files that are as installed, never anything outside its folder, never through a link,
nothing at all from a folder of the system or after a list that someone edited to reach out."""
import json
import os
import re
import shutil
import stat
import subprocess
import time
import zlib
from pathlib import Path

import pytest

import harness

COMPANION = harness.BIN / "satchel-uninstall.exe"
COPY_WATCH = harness.FIXTURES / "copy-watch.exe"
LIMITED = harness.FIXTURES / "limited.exe"
PROBE = harness.FIXTURES / "probe.exe"
ERROR_SHARING_VIOLATION = 32
PROGRAM_FILES = Path(harness.wine_prefix(), "drive_c", "Program Files")
# The all users' Start menu, where an elevated companion (every program of a Wine prefix) puts
# its shortcuts.
START_MENU = Path(harness.wine_prefix(), "drive_c", "ProgramData", "Microsoft", "Windows",
                  "Start Menu", "Programs")
LNK_HEADER = b"L\0\0\0\x01\x14\x02\0"  # a .lnk file's size and class id start so
# The 64-bit Common Files of the 64-bit prefix, which a 32-bit program is told of only through
# its environment (CommonProgramW6432).
COMMON_FILES_64 = Path(harness.wine_prefix(arch="win64"), "drive_c", "Program Files",
                       "Common Files")


def write_list(folder, files, *, lines=None, name="Safety Test"):
    """satchel-uninstall.lst for FILES ({name: bytes}, names with backslashes), as pack writes
    it; LINES replaces the whole text."""
    if lines is None:
        lines = list_lines(files, name=name)
    (folder / "satchel-uninstall.lst").write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))


def list_lines(files, *extra, name="Safety Test"):
    """The lines of a list as pack writes it for FILES, with EXTRA lines before the files."""
    return (["satchel-uninstall 1", f"id\tSatchelSafety{os.getpid()}", f"name\t{name}", *extra] +
            [f"file\t{len(data)}\t{zlib.crc32(data):08X}\t{n}" for n, data in files.items()])


def lay_out(folder, files):
    for name, data in files.items():
        path = folder / name.replace("\\", "/")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    shutil.copy(COMPANION, folder / "satchel-uninstall.exe")


def remove(folder, tmp_path, args="/S", script=None, arch="win32"):
    temp = tmp_path / "temp"
    temp.mkdir(exist_ok=True)
    return harness.run_exe(folder / "satchel-uninstall.exe", args, script=script, timeout=60,
                           program_env={"TEMP": harness.winpath(temp),
                                        "TMP": harness.winpath(temp)}, arch=arch)


def tree(folder):
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*"))


def settled(folder, seconds=10):
    """FOLDER's tree once the companion's copy in TEMP had its moment to delete the companion and
    then the folder, when that is left empty (a moment later on a busy machine); None when the
    folder is gone."""
    for _ in range(seconds * 10):
        if not folder.exists():
            return None
        if not (folder / "satchel-uninstall.exe").exists() and tree(folder):
            break
        time.sleep(0.1)
    return tree(folder)


FILES = {"bin\\app.exe": b"MZ" + bytes(range(256)) * 40, "readme.txt": b"read me\r\n"}

# How a list may have been edited to reach outside the folder, or damaged: each one refuses the
# whole removal.
EDITED = {
    "a parent folder": ["file\t6\t{victim_crc}\t..\\victim.txt"],
    "a parent folder further in": ["file\t6\t{victim_crc}\tbin\\..\\..\\victim.txt"],
    "a full path": ["file\t6\t{victim_crc}\t{victim_windows}"],
    "a path from the root": ["file\t6\t{victim_crc}\t{victim_rooted}"],
    "a stream": ["file\t6\t{victim_crc}\treadme.txt:hidden"],
    "a shortcut to a place outside": ["start-menu\tx\t..\\victim.txt\t"],
    "a size that is no number": ["file\tsix\t{victim_crc}\treadme.txt"],
    # A NUL once hid every line after it: the files before it went, the rest stayed, exit 0.
    "zeros after the listed files": ["\0" * 8 + "file\t6\t{victim_crc}\t..\\victim.txt"],
    "a control byte in a text": ["publisher\tEx\x01ample"],
}


@pytest.mark.parametrize("edit", EDITED.values(), ids=EDITED.keys())
def test_a_list_edited_to_reach_outside_refuses_the_whole_removal(tmp_path, edit):
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, FILES)
    victim = tmp_path / "victim.txt"
    victim.write_bytes(b"victim")
    windows = harness.winpath(victim)
    values = {"victim_crc": f"{zlib.crc32(b'victim'):08X}", "victim_windows": windows,
              "victim_rooted": windows[2:]}
    write_list(folder, FILES, lines=["satchel-uninstall 1", "id\tSatchelSafety", "name\tSafety"] +
               [f"file\t{len(d)}\t{zlib.crc32(d):08X}\t{n}" for n, d in FILES.items()] +
               [line.format(**values) for line in edit])
    before = tree(folder)
    result = remove(folder, tmp_path)
    assert result.exit_code == 2, result.stdout
    assert tree(folder) == before and victim.read_bytes() == b"victim"


@pytest.mark.parametrize("where", ["temp", "program files", "64-bit common files"])
def test_a_folder_of_the_system_is_refused(tmp_path, where):
    arch = "win64" if where.startswith("64-bit") else "win32"
    if where == "temp":
        folder = tmp_path / "temp"  # the run's own TEMP, which remove() gives it
        folder.mkdir()
    else:
        folder = COMMON_FILES_64 if arch == "win64" else PROGRAM_FILES
    own = {f"safety-{os.getpid()}-{where.replace(' ', '')}.txt": b"not the program's"}
    try:
        lay_out(folder, own)
        write_list(folder, own)
        result = remove(folder, tmp_path, arch=arch)
        assert result.exit_code == 2, result.stdout
        assert all((folder / name).exists() for name in own)
        assert (folder / "satchel-uninstall.exe").exists()
    finally:
        for name in [*own, "satchel-uninstall.exe", "satchel-uninstall.lst"]:
            (folder / name).unlink(missing_ok=True)


def test_links_are_not_followed(tmp_path):
    # Wine shows a Unix symbolic link as a plain folder or file; the companion still finds that
    # the file's final path leaves the folder, as it would for a junction on Windows.
    outside = tmp_path / "outside"
    (outside / "bin").mkdir(parents=True)
    (outside / "bin" / "app.exe").write_bytes(FILES["bin\\app.exe"])
    (outside / "readme.txt").write_bytes(FILES["readme.txt"])
    folder = tmp_path / "app"
    folder.mkdir()
    shutil.copy(COMPANION, folder / "satchel-uninstall.exe")
    (folder / "bin").symlink_to(outside / "bin")
    (folder / "readme.txt").symlink_to(outside / "readme.txt")
    (folder / "own.txt").write_bytes(b"installed")
    write_list(folder, {**FILES, "own.txt": b"installed"})
    result = remove(folder, tmp_path)
    assert result.exit_code == 0, result.stdout
    assert settled(folder) == ["bin", "readme.txt"], "the links stay, the installed file goes"
    assert tree(outside) == ["bin", "bin/app.exe", "readme.txt"]


def test_only_unchanged_listed_files_go_and_the_folders_they_leave_empty(tmp_path):
    files = {"bin\\app.exe": FILES["bin\\app.exe"], "bin\\lib\\deep.dll": b"MZ deep",
             "ro.txt": b"read only", "changed.txt": b"as installed", "gone.txt": b"deleted",
             "docs\\a.txt": b"a", "docs\\b.txt": b"b", "was-file\\x.txt": b"x",
             "folder-now.txt": b"f"}
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, files)
    write_list(folder, files)
    os.chmod(folder / "ro.txt", stat.S_IREAD)  # Windows reads it as read-only
    (folder / "changed.txt").write_bytes(b"as the person left it")
    (folder / "gone.txt").unlink()
    (folder / "docs" / "mine.txt").write_bytes(b"the person's own")
    (folder / "folder-now.txt").unlink()
    (folder / "folder-now.txt").mkdir()  # a folder where a listed file was
    result = remove(folder, tmp_path)
    assert result.exit_code == 0, result.stdout
    assert settled(folder) == ["changed.txt", "docs", "docs/mine.txt", "folder-now.txt"]


def test_the_question_answered_no_removes_nothing_and_yes_names_what_it_kept(tmp_path):
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, FILES)
    write_list(folder, FILES, name="Safety Test")
    before = tree(folder)
    said_no = remove(folder, tmp_path, args="", script=["expect Safety Test", "press No"])
    said_no.assert_script_ok()
    assert said_no.exit_code == 1602, "ERROR_INSTALL_USEREXIT"
    assert tree(folder) == before
    (folder / "readme.txt").write_bytes(b"changed")
    said_yes = remove(folder, tmp_path, args="", script=["expect Safety Test", "press Yes",
                                                          "expect Safety Test", "press OK"])
    said_yes.assert_script_ok()
    assert said_yes.exit_code == 0
    assert harness.box_text(said_yes.windows[1]).endswith(
        f"were kept in {harness.winpath(folder)}:\n    readme.txt")
    assert settled(folder) == ["readme.txt"]


def test_a_file_in_use_keeps_the_list_for_a_second_run(tmp_path):
    # A running program's own file cannot be deleted: the removal says so and keeps its list (and
    # with it the entry and the shortcuts), so that it can be run again once the program ends.
    folder = tmp_path / "app"
    folder.mkdir()
    files = {"bin\\app.exe": harness.FIXTURES.joinpath("probe.exe").read_bytes(),
             "readme.txt": b"read me\r\n"}
    lay_out(folder, files)
    write_list(folder, files, name="Safety Test")
    stop, log = tmp_path / "stop", tmp_path / "probe.log"
    running = subprocess.Popen([str(harness.WINE_RUN), harness.winpath(folder / "bin" / "app.exe")],
                               env=harness.wine_env({"SATCHEL_PROBE_UNTIL": harness.winpath(stop),
                                                     "SATCHEL_PROBE_LOG": harness.winpath(log)}),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(300):  # until the program runs, its file mapped
            if log.exists() and b'"start"' in log.read_bytes():
                break
            time.sleep(0.1)
        first = remove(folder, tmp_path, args="", script=["expect Safety Test", "press Yes",
                                                           "expect Safety Test", "press OK"])
        first.assert_script_ok()
        assert first.exit_code == 1
        assert harness.box_text(first.windows[1]) == (
            "Safety Test could not be removed completely. These files are in use or cannot be "
            "deleted:\n    bin\\app.exe\n\nClose the program and run the uninstall again.")
        assert tree(folder) == ["bin", "bin/app.exe", "satchel-uninstall.exe",
                                "satchel-uninstall.lst"]
    finally:
        stop.write_bytes(b"")
        running.wait(timeout=60)
    second = remove(folder, tmp_path)
    assert second.exit_code == 0, second.stdout
    assert settled(folder) is None, "everything, the folder too"



def watched_removal(folder, tmp_path, mode, *, limited=False, env=None):
    """The quiet removal of FOLDER under copy-watch.exe in MODE (hold, or swap=FILE), through
    limited.exe if LIMITED; its exit code and what copy-watch saw, by event."""
    temp, log = tmp_path / "temp", tmp_path / "watch.log"
    temp.mkdir(exist_ok=True)
    program = [harness.winpath(LIMITED)] if limited else []
    run = subprocess.run([str(harness.WINE_RUN), str(COPY_WATCH), harness.winpath(log), mode,
                          harness.winpath(temp), *program,
                          harness.winpath(folder / "satchel-uninstall.exe"), "/S"],
                         env=harness.wine_env(env), capture_output=True, timeout=150)
    assert log.exists(), run.stderr.decode(errors="replace")
    return run.returncode, {e["event"]: e for e in map(json.loads, log.read_text().splitlines())}


# The copy in TEMP that removes the companion's file runs with the removal's rights. Seen at the
# one moment it could be replaced (written, not yet held, which the companion tells a debugger)
# and as it starts: its folder admits its account alone (the administrators for an elevated run,
# whose user's unelevated programs have the same user SID), and the copy that starts is the one
# made, held so that nobody can write, delete or rename it.
@pytest.mark.parametrize("limited", [False, True], ids=["elevated", "limited"])
def test_the_copy_runs_from_a_folder_of_its_account_alone_and_cannot_be_replaced(tmp_path,
                                                                                 limited):
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, FILES)
    write_list(folder, FILES)
    code, seen = watched_removal(folder, tmp_path, "hold", limited=limited)
    assert code == 0, seen
    account = seen["account"]["user"] if limited else "S-1-5-32-544"
    folder_made, made, started = seen["folder"], seen["made"], seen["started"]
    assert folder_made["owner"] == account and folder_made["protected"] == 1, folder_made
    # ACCESS_ALLOWED_ACE_TYPE, inherited by files and folders in it, FILE_ALL_ACCESS.
    assert folder_made["aces"] == [[0, 3, 0x1F01FF, account]], folder_made
    *_, temp, own, name = made["path"].split("\\")
    assert (temp, name) == ("temp", "satchel-uninstall.exe") and re.fullmatch("sun[0-9a-f]{8}", own)
    assert started["path"] == made["path"], "the copy started is the one made"
    assert (started["write"], started["delete"], started["rename"]) == (
        ERROR_SHARING_VIOLATION,) * 3, started
    assert settled(folder) is None, "the copy removed the companion and the folder"
    assert list((tmp_path / "temp").iterdir()) == [], "and itself with its folder"


def test_a_copy_replaced_before_it_is_held_is_not_started(tmp_path):
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, FILES)
    write_list(folder, FILES)
    log = tmp_path / "probe.log"
    code, seen = watched_removal(folder, tmp_path, f"swap={harness.winpath(PROBE)}",
                                 env={"SATCHEL_PROBE_LOG": harness.winpath(log)})
    assert seen["swapped"]["error"] == 0, "the copy was replaced"
    assert "started" not in seen and not log.exists(), "and the replacement never started"
    assert code == 0, "the removal itself is done"
    assert tree(folder) == ["satchel-uninstall.exe"], "only the companion's own file is left"
    assert list((tmp_path / "temp").iterdir()) == [], "the replacement and the folder are gone"


# A link planted where a shortcut goes: a symbolic link (which Wine shows as a plain file) or a
# hard link to a file outside. Making the shortcut replaces the link as itself; the removal opens
# the place itself and leaves a symbolic link there, which it did not make, whatever it leads to.
@pytest.mark.parametrize("plant, link_stays", [(os.symlink, True), (os.link, False)],
                         ids=["symbolic link", "hard link"])
def test_a_link_at_a_shortcuts_place_is_never_written_or_deleted_through(tmp_path, plant,
                                                                         link_stays):
    name = f"SatchelSafety{os.getpid()}{plant.__name__}"
    place = START_MENU / f"{name}.lnk"
    folder = tmp_path / "app"
    folder.mkdir()
    lay_out(folder, FILES)
    write_list(folder, FILES, lines=list_lines(FILES, f"start-menu\t{name}\tbin\\app.exe\t"))
    victim, shortcut = tmp_path / "victim.lnk", tmp_path / "shortcut.lnk"
    victim.write_bytes(b"victim")
    place.unlink(missing_ok=True)
    plant(victim, place)
    try:
        registered = remove(folder, tmp_path, args="/register")
        assert registered.exit_code == 0, registered.stdout
        assert victim.read_bytes() == b"victim", "the file the link led to is untouched"
        assert not place.is_symlink() and not place.samefile(victim)
        assert place.read_bytes().startswith(LNK_HEADER), "the shortcut is there in its place"

        # At the removal the link leads to a shortcut of the install, outside the Start menu.
        place.rename(shortcut)
        plant(shortcut, place)
        removed = remove(folder, tmp_path)
        assert removed.exit_code == 0, removed.stdout
        assert shortcut.read_bytes().startswith(LNK_HEADER), "the file behind the link stays"
        assert (place.is_symlink() if link_stays else not place.exists())
        assert settled(folder) is None
    finally:
        place.unlink(missing_ok=True)
