"""The working folder of real runs under Wine: made inside TEMP under a name of its own (never an
existing folder, never beside TEMP), held while the run lives, removed by a later run when the run
died without its clean-up, and removed at the end without following a link planted in it. Also
what a full TEMP drive, a Cancel during a segment's last file and a shutdown that is cancelled
leave behind.

TEMP is open to every program the user runs; the tests plant links there from the test while the
stub runs (Wine shows Unix symbolic links to folders as reparse points, as Windows shows junctions
and folder links)."""
import json
import re
import subprocess
import threading
import time
from pathlib import Path

import pytest

import cabinets as cab
import harness
import pkgformat as pf

PROBE = harness.FIXTURES / "probe.exe"
WORKING_FOLDER = re.compile(r"ST~[0-9A-Fa-f]{1,4}~tmp")
HOLD = "ST~run"  # the file each run holds open in its working folder
TITLE = "Working Folder Test"
COPY_FAILED = "Setup could not copy all of the package's data to its temporary folder."
MIB = 1 << 20


def working_folders(temp):
    return sorted(p.name for p in Path(temp).iterdir() if WORKING_FOLDER.fullmatch(p.name))


def wait_for(condition, limit=60):
    """Polls CONDITION until it gives something true; fails after LIMIT seconds (a time-out,
    not a threshold: a run that works never comes near it)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    pytest.fail("the run never reached the state the test waits for")


def run_with_temp(package, temp, args="/S", script=None, probe=None, timeout=60, **kw):
    """Runs PACKAGE with TEMP and TMP set to TEMP (a Unix path or a Windows one); PROBE holds the
    probe's orders (SATCHEL_PROBE_* without the prefix)."""
    where = temp if isinstance(temp, str) else harness.winpath(temp)
    env = {"TEMP": where, "TMP": where}
    env.update({f"SATCHEL_PROBE_{name}": value for name, value in (probe or {}).items()})
    return harness.run_package(package, args, script, timeout=timeout, program_env=env, **kw)


def in_thread(target):
    """Starts TARGET in a thread; the returned function joins it and gives its result."""
    box = {}

    def body():
        box["result"] = target()

    thread = threading.Thread(target=body, daemon=True)
    thread.start()

    def join():
        thread.join()
        return box["result"]
    return join


def precious_tree(root):
    """A folder of the user's own, with a file and a subfolder: what a planted link points to."""
    (root / "sub").mkdir(parents=True)
    (root / "letter.txt").write_bytes(b"mine")
    (root / "sub" / "photo.jpg").write_bytes(b"also mine")
    return cab.tree(root)


# --- Links planted in the working folder ---------------------------------------------------------

# (case, where the link goes, relative to the working folder ("" replaces the folder itself), and
# what it is: a link to the precious folder, a link to a file in it, or a hard link to that file).
# Wine shows a Unix link to a file as a plain file: only the path the system resolves it to
# tells that it leads out.
LINK_CASES = [
    ("beside the files", "link", "folder link"),
    ("in a subfolder", "sub/link", "folder link"),
    ("in place of the folder", "", "folder link"),
    ("a file link beside the files", "link", "file link"),
    ("a file link in a subfolder", "sub/link", "file link"),
    ("a hard link beside the files", "link", "hard link"),
]


def plant(link, precious, kind):
    """Makes LINK a KIND ("folder link", "file link" or "hard link") to PRECIOUS or its letter."""
    if kind == "folder link":
        link.symlink_to(precious, target_is_directory=True)
    elif kind == "file link":
        link.symlink_to(precious / "letter.txt")
    else:
        link.hardlink_to(precious / "letter.txt")


@pytest.mark.parametrize("case, where, kind", LINK_CASES, ids=[c for c, _, _ in LINK_CASES])
def test_a_planted_link_is_not_followed(install, tmp_path, case, where, kind):
    # A package without a target folder expands into its working folder; once its segments are
    # gone the stub is in its seven-second pause, and the link is planted then.
    precious = tmp_path / "precious"
    before = precious_tree(precious)
    files = [cab.File("top.txt", b"top"), cab.File("sub\\inner.txt", b"inner")]
    package, _ = install.package([cab.cabinet(files)], target=False, keep_folders=True)
    temp = tmp_path / "temp"
    temp.mkdir()

    def expanded():
        for name in working_folders(temp):
            folder = temp / name
            names = {p.name for p in folder.iterdir()} if folder.exists() else set()
            if "sub" in names and not any(n.startswith("seg") for n in names):
                return folder
        return None

    finish = in_thread(lambda: run_with_temp(package, temp))
    folder = wait_for(expanded)
    if where:
        plant(folder / where, precious, kind)
    else:
        folder.rename(temp / "moved")
        plant(folder, precious, kind)
    result = finish()
    assert result.exit_code == 0, result.stdout
    assert cab.tree(precious) == before, "the removal went through the link"
    left = sorted(p.relative_to(temp).as_posix() for p in temp.rglob("*"))
    if kind == "hard link":
        # A hard link is a name of the folder's own: it goes, and the file keeps its other name.
        assert left == [], left
    elif where:
        # What is really inside went. A link that leads out stays, and the folders that hold it:
        # Wine cannot remove a Unix link to a folder (Windows removes a junction as itself), and
        # a Unix link to a file resolves to the file outside.
        chain = [folder.name + "/" + "/".join(where.split("/")[:n + 1])
                 for n in range(where.count("/") + 1)]
        assert left == sorted([folder.name] + chain), left
    else:
        assert folder.is_symlink() and "moved" in left


# --- The folder's name and place -----------------------------------------------------------------

def test_a_dot_in_the_temp_path_stays_a_dot(install, tmp_path):
    temp = tmp_path / "john.smith" / "Temp"
    temp.mkdir(parents=True)
    package, target = install.package([cab.cabinet([cab.File("a.txt", b"a")])])
    run = install.run(package, target, temp=temp, watch=True)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == {"a.txt": b"a"}
    assert sorted(p.name for p in tmp_path.iterdir() if p.is_dir()) == ["john.smith", "target1"]
    made = [p for p in run.seen if WORKING_FOLDER.fullmatch(p)]
    assert len(made) == 1, run.seen
    assert list(temp.iterdir()) == []


@pytest.fixture(scope="module")
def taken_names(tmp_path_factory):
    """A TEMP in which every working-folder name but ST~beef~tmp is taken by a folder that holds
    a file of someone else's."""
    temp = tmp_path_factory.mktemp("taken")
    for number in range(1, 0x10000):
        if number != 0xBEEF:
            folder = temp / f"ST~{number:x}~tmp"
            folder.mkdir()
            (folder / "theirs.txt").write_bytes(b"x")
    return temp


def test_an_existing_folder_is_never_taken(install, taken_names):
    # Every name the stub could make is a folder already but one: the run must make that one
    # rather than move into another's folder, whose files its clean-up would delete.
    package, target = install.package([cab.cabinet([cab.File("a.txt", b"a")])])
    run = install.run(package, target, temp=taken_names, watch=True)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == {"a.txt": b"a"}
    made = {p for p in run.seen if "/" not in p and not (taken_names / p).exists()}
    assert {p.lower() for p in made} == {"st~beef~tmp"}, made
    assert sum(1 for _ in taken_names.glob("ST~*~tmp/theirs.txt")) == 0xFFFF - 1


def test_no_free_name_ends_with_6(tmp_path, install, taken_names):
    blocker = taken_names / "ST~beef~tmp"
    blocker.mkdir()
    try:
        package, target = install.package([cab.cabinet([cab.File("a.txt", b"a")])])
        run = install.run(package, target, temp=taken_names)
        assert run.result.exit_code == 6, run.result.stdout
        assert not target.exists() or list(target.iterdir()) == []
        assert sum(1 for _ in taken_names.glob("ST~*~tmp/theirs.txt")) == 0xFFFF - 1
    finally:
        blocker.rmdir()


# --- Runs side by side, and runs that died -------------------------------------------------------

def probe_package(install, name):
    """A package without a target folder whose follow-up program, the probe, runs from the
    working folder; returns its path."""
    # data.txt first: the stub expands in cabinet order, so once probe.exe is there, data.txt
    # is whole, and a test that waits for probe.exe may read it.
    files = [cab.File("data.txt", name.encode()), cab.File("probe.exe", PROBE.read_bytes())]
    package, _ = install.package([cab.cabinet(files)], [("RunCommand", "probe.exe")],
                                 target=False, name=f"{name}.exe")
    return package


def test_two_runs_started_together_each_have_their_own_folder(install, tmp_path):
    # Both runs share TEMP and stay up (their probes wait for the release file) until both have
    # made their folders, so the later one's sweep meets the earlier one alive.
    temp = tmp_path / "temp"
    temp.mkdir()
    release = tmp_path / "release"
    first, second = probe_package(install, "first"), probe_package(install, "second")
    probe = {"UNTIL": harness.winpath(release)}
    runs = [in_thread(lambda p=p: run_with_temp(p, temp, probe=probe)) for p in (first, second)]

    def both_running():
        folders = working_folders(temp)
        return len(folders) == 2 and all((temp / f / "probe.exe").exists() for f in folders)

    wait_for(both_running)
    held = {f: cab.tree(temp / f)["data.txt"] for f in working_folders(temp)}
    assert sorted(held.values()) == [b"first", b"second"], held
    release.write_bytes(b"")
    results = [join() for join in runs]
    assert [r.exit_code for r in results] == [0, 0], [r.stdout for r in results]
    assert list(temp.iterdir()) == []


def test_a_killed_runs_folder_goes_with_the_next_run(install, tmp_path):
    temp = tmp_path / "temp"
    temp.mkdir()
    # A folder with the working-folder name but no hold file may be one that a run is making at
    # this moment, and one without the name is not ours: both stay.
    for name in ("ST~cafe~tmp", "other"):
        (temp / name).mkdir()
        (temp / name / "keep.txt").write_bytes(b"k")
    # The launcher's time-out ends the run (and its probe, which waits for ever) as a kill does.
    killed = run_with_temp(probe_package(install, "killed"), temp,
                           probe={"UNTIL": harness.winpath(tmp_path / "never")}, timeout=10)
    assert killed.timed_out, killed.stdout
    left, = [f for f in working_folders(temp) if f != "ST~cafe~tmp"]
    assert {HOLD, "probe.exe", "data.txt"} <= {p.name for p in (temp / left).iterdir()}

    package, target = install.package([cab.cabinet([cab.File("a.txt", b"a")])])
    run = install.run(package, target, temp=temp)
    assert run.result.exit_code == 0, run.result.stdout
    assert sorted(p.name for p in temp.iterdir()) == ["ST~cafe~tmp", "other"]
    assert cab.tree(temp) == {"ST~cafe~tmp/keep.txt": b"k", "other/keep.txt": b"k"}


# A folder a run left in TEMP, with its hold file no run holds, a file of the run's and something
# planted there: the entry (relative to the folder; ST~run makes the hold file itself a link) and
# what it is. The next run's sweep removes what is the folder's own and leaves what leads out,
# and with it the folder; a hold file that is a link is no run's, and the folder stays whole.
STALE_LINK_CASES = [
    ("a file link beside the hold", "link", "file link"),
    ("a file link in a subfolder", "sub/link", "file link"),
    ("a folder link", "link", "folder link"),
    ("a hard link", "link", "hard link"),
    ("the hold file a file link", HOLD, "file link"),
]


@pytest.mark.parametrize("case, where, kind", STALE_LINK_CASES,
                         ids=[c for c, _, _ in STALE_LINK_CASES])
def test_the_sweep_of_a_stale_folder_does_not_follow_a_link(install, tmp_path, case, where, kind):
    precious = tmp_path / "precious"
    before = precious_tree(precious)
    temp = tmp_path / "temp"
    stale = temp / "ST~beef~tmp"
    (stale / "sub").mkdir(parents=True)
    (stale / "data.txt").write_bytes(b"the killed run's")
    if where != HOLD:
        (stale / HOLD).write_bytes(b"")
    plant(stale / where, precious, kind)
    package, target = install.package([cab.cabinet([cab.File("a.txt", b"a")])])
    run = install.run(package, target, temp=temp)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == {"a.txt": b"a"}
    assert cab.tree(precious) == before, "the sweep went through the link"
    left = sorted(p.relative_to(stale).as_posix() for p in stale.rglob("*")) \
        if stale.exists() or stale.is_symlink() else None
    if kind == "hard link":
        assert left is None, left
    elif where == HOLD:
        assert left == sorted([HOLD, "data.txt", "sub"]), left
    else:
        assert left == sorted(where.split("/")[:1] + ([where] if "/" in where else [])), left


# --- A full TEMP drive ---------------------------------------------------------------------------

@pytest.mark.parametrize("args", ["/S", ""], ids=["silent", "wizard"])
def test_a_full_temp_drive_ends_with_2_and_writes_nothing(install, small_drive, tmp_path, args):
    # The segment (6 MiB that do not compress) does not fit on the 4 MiB drive TEMP is on.
    drive = small_drive(4 * MIB)
    (drive.path / "temp").mkdir()
    files = [cab.File("big.bin", cab.noise(7, 6 * MIB))]
    package, target = install.package([cab.cabinet(files)], [("Title", TITLE)])
    script = None if args == "/S" else ["expect Setup", "press OK"]
    result = run_with_temp(package, drive.winpath("temp"), args=args, script=script)
    result.assert_script_ok()
    assert result.exit_code == 2, result.stdout
    boxes = [harness.box_text(w) for w in result.after_wizard]
    assert [COPY_FAILED in text for text in boxes] == ([] if args == "/S" else [True]), boxes
    assert not target.exists() or cab.tree(target) == {}, "a cut file reached the target"
    assert list((drive.path / "temp").iterdir()) == []


# --- A segment that cannot be deciphered -------------------------------------------------------

def test_a_segment_that_cannot_be_deciphered_ends_with_2(tmp_path, display):
    # Another program (holder.exe) opens the segment while it is copied, for writing with every
    # sharing: the copy goes on, but the decipher pass cannot have the file for itself. The run
    # must stop there, not expand a segment left enciphered or half deciphered.
    temp = tmp_path / "temp"
    temp.mkdir()
    package = pf.write_sparse_package(
        tmp_path / "setup.exe", harness.STUB.read_bytes(),
        [("Title", TITLE), ("PasswordDigest", pf.password_digest(b"pw"))], 256 * MIB)
    # It holds the file until the run has ended.
    stop = tmp_path / "stop"
    holder = subprocess.Popen([str(harness.WINE_RUN), str(harness.FIXTURES / "holder.exe"),
                               harness.winpath(temp), "seg1.cab", harness.winpath(stop)],
                              stdout=subprocess.PIPE, env=harness.wine_env())
    try:
        assert holder.stdout.readline().strip() == b"ready"
        result = run_with_temp(package, temp, args="", password="pw",
                               script=[f"allow {TITLE}", harness.WIZARD, "expect Setup",
                                       "press OK"], timeout=90)
    finally:
        stop.write_bytes(b"")
        held = holder.communicate(timeout=90)[0].decode("latin-1")
    assert held.startswith("held "), held
    result.assert_script_ok()
    assert result.exit_code == 2, result.stdout
    assert COPY_FAILED in harness.box_text(result.after_wizard[-1])


# --- Cancel during a segment's last file ---------------------------------------------------------

def gcab_cabinet(folder, files):
    """An MSZIP cabinet from gcab of FILES, (name, bytes or size) pairs; a size makes a sparse
    file of that many zero bytes."""
    folder.mkdir(parents=True)
    for name, content in files:
        with open(folder / name, "wb") as out:
            if isinstance(content, int):
                out.truncate(content)
            else:
                out.write(content)
    return cab.gcab(folder / "files.cab", folder, [name for name, _ in files], zip=True)


def test_cancel_during_a_segments_last_file_ends_as_cancelled(install, tmp_path, display):
    # The first segment ends with a file that takes seconds to write; Cancel is pressed while it
    # is written. The run ends as cancelled, and the second segment is never expanded.
    first = gcab_cabinet(tmp_path / "one", [("a.txt", b"a"), ("large.bin", 256 * MIB)])
    second = gcab_cabinet(tmp_path / "two", [("later.txt", b"later")])
    package, target = install.package([first, second], [("Title", TITLE)])
    script = [harness.WIZARD, f"expect {TITLE}", "wait large.bin", "press Cancel", "expect Setup",
              "press Yes"]
    run = install.run(package, target, args="", script=script, timeout=120)
    run.result.assert_script_ok()
    assert run.result.exit_code == 311, run.result.stdout
    last = run.result.after_wizard[-1]
    assert harness.box_text(last) == harness.CANCEL_QUESTION, "no box after the confirmed Cancel"
    assert "later.txt" not in run.files()
    assert run.working_folders() == []


# --- A shutdown that is cancelled ----------------------------------------------------------------

def test_a_cancelled_shutdown_leaves_the_run_alone(install, tmp_path, display):
    # The probe runs from the working folder until its window is closed. The session is asked to
    # end and then does not (WM_ENDSESSION FALSE): the run's files stay while the probe runs,
    # and the clean-up comes at the run's own end.
    files = [cab.File("probe.exe", PROBE.read_bytes()), cab.File("other.txt", b"other")]
    package, _ = install.package([cab.cabinet(files)],
                                 [("Title", TITLE), ("RunCommand", "probe.exe")], target=False)
    temp = tmp_path / "temp"
    temp.mkdir()
    log = tmp_path / "probe.log"
    result = run_with_temp(package, temp, args="",
                           script=[f"allow {TITLE}", "expect Probe", "endsession cancelled",
                                   "close"],
                           probe={"WINDOW": "Probe", "LOG": harness.winpath(log)})
    result.assert_script_ok()
    assert result.exit_code == 0, result.stdout
    assert any(line.startswith("ended: ") for line in result.stdout.splitlines()), result.stdout
    events = [json.loads(line) for line in log.read_text("latin-1").splitlines()]
    end, = [e for e in events if e["event"] == "end"]
    assert end["siblings"] == sorted([HOLD, "other.txt", "probe.exe"]), end
    assert list(temp.iterdir()) == []
