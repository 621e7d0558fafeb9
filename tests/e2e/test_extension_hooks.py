"""Extension libraries in real packages under Wine: which records load a library and resolve its
hooks, and what the three hooks see and decide.

The libraries are tests/tools/extension/test_extension.cpp, built as real DLLs; the stub's
environment tells them what to answer, and they append a line to a log for every call (see that
file). The Unix environment of a Wine process reaches its Windows environment, so the variables
go through the harness's `env`."""
import calendar
import re
import subprocess
import threading
import time

import pytest

import cabinets as cab
import harness
import szdd
from conftest import file_facts

START, FILE, END = 1, 2, 4
ALL = START | FILE | END
NOT_LOADED = "could not load the package's extension library"
HOOK_MISSING = "lacks a function it needs"
FINISHED = harness.FINISHED
ABORTED = 311
SAMPLE = harness.BIN / "examples" / "keep-settings.dll"
STAMP = cab.dos_datetime(2004, 5, 6, 7, 8, 10)
WORKING_FOLDER = re.compile(r"ST~[0-9A-Fa-f]{1,4}~tmp", re.IGNORECASE)


def library(variant="full"):
    """The ExtensionLibrary record of one of the test libraries."""
    return ("ExtensionLibrary", (harness.FIXTURES / f"extension-{variant}.dll").read_bytes())


def hooks(mask):
    return ("ExtensionHooks", mask)


def steer(log, **settings):
    """The environment that makes a test library log to LOG and answer as SETTINGS say (start,
    wait, answers: SATCHEL_EXT_START, _WAIT, _ANSWERS)."""
    env = {"SATCHEL_EXT_LOG": harness.winpath(log), "TZ": "UTC"}
    env.update({f"SATCHEL_EXT_{name.upper()}": str(value) for name, value in settings.items()})
    return env


def log_lines(log):
    return log.read_text("latin-1").splitlines() if log.exists() else []


def calls(lines):
    """The hooks and DllMain events of a log, in order: ["load", "start", "file", ...]."""
    return [line.split(" ", 1)[0] for line in lines]


def filetime(stamp):
    date, clock = stamp
    seconds = calendar.timegm(((date >> 9) + 1980, (date >> 5) & 15, date & 31, clock >> 11,
                               (clock >> 5) & 63, (clock & 31) * 2, 0, 0, 0))
    return (seconds + 11644473600) * 10_000_000


def four_files():
    """a.txt .. d.txt, each holding "<letter> data", stamped STAMP; b.txt alone is read-only."""
    return [cab.File(f"{name}.txt", f"{name} data".encode(), stamp=STAMP,
                     attribs=cab.READONLY if name == "b" else cab.ARCHIVE)
            for name in "abcd"]


@pytest.fixture
def hooked(install, tmp_path):
    """hooked(records, files=four_files(), args="/S", ..., **settings) -> (Installed, log lines):
    runs a package of RECORDS and one cabinet of FILES with a test library steered by SETTINGS."""
    numbers = iter(range(1, 1000))

    def run(records, files=None, *, args="/S", script=None, watch=False, target=True,
            wizard=None, **settings):
        log = tmp_path / f"hooks{next(numbers)}.log"
        files = four_files() if files is None else files
        installed = install([cab.cabinet(files)], records, args=args, script=script,
                            watch=watch, target=target, wizard=wizard, env=steer(log, **settings))
        return installed, log_lines(log)

    return run


# ---- which records load the library and resolve its hooks ------------------------------------

# records, exit code, the calls the library logs. The last of the records 14 and 152 decides the
# code, and a positive code is shown even with /S. A library that loads is unloaded at clean-up
# whatever the code.
STARTUP_CASES = {
    "every hook": ([library(), hooks(ALL)], 0,
                   ["load", "start"] + ["file"] * 4 + ["end", "unload"]),
    "mask 0 resolves nothing": ([library(), hooks(0)], 0, ["load", "unload"]),
    "bits above 4 are ignored": ([library(), hooks(0xF8 | START)], 0, ["load", "start", "unload"]),
    "mask 0 without a library": ([hooks(0)], 48, []),
    # A package that asks for hooks in the wrong order must not run without them.
    "hooks before the library": ([hooks(START), library()], 48, ["load", "unload"]),
    "hooks again after the library": ([hooks(START), library(), hooks(START)], 0,
                                      ["load", "start", "unload"]),
    "a requested hook missing": ([library("start-only"), hooks(START | FILE)], 48,
                                 ["load", "unload"]),
    # The first missing hook ends the lookups: the EndHook after it is not run at clean-up.
    "the first hook missing": ([library("no-start"), hooks(START | END)], 48, ["load", "unload"]),
    "only the hook it has": ([library("start-only"), hooks(START)], 0, ["load", "start", "unload"]),
    "DllMain answers FALSE": ([library("refuses-load")], 1, ["load", "refused", "unload"]),
    # The library's own failure is the one reported, not the hooks it could not give.
    "hooks of a library that did not load": ([library("refuses-load"), hooks(START)], 1,
                                             ["load", "refused", "unload"]),
    "not a DLL": ([("ExtensionLibrary", b"MZ but not a library\r\n" * 40)], 1, []),
    "empty": ([("ExtensionLibrary", b"")], 1, []),
    "an import is missing": ([library("imports-helper")], 1, []),
    "SZDD that expands to nothing": ([("ExtensionLibrary", szdd.compress(b""))], 1, []),
}


# Wine's loader keeps a DLL whose imports it could not find open until the process ends, so the
# stub cannot delete that SX.DLL, nor the working folder that holds it; the next run's sweep
# removes them.
KEPT_OPEN_BY_WINE = {"an import is missing"}


@pytest.mark.parametrize("case", sorted(STARTUP_CASES))
def test_records_decide_whether_the_library_runs(hooked, case):
    records, code, expected = STARTUP_CASES[case]
    box = {1: NOT_LOADED, 48: HOOK_MISSING}.get(code)
    run, lines = hooked(records, script=["expect Setup", "press OK"] if box else None)
    assert run.result.exit_code == code, run.result.stdout
    assert calls(lines) == expected, lines
    if box:
        assert box in harness.box_text(run.result.windows[0])
        assert run.files() == {}, "nothing is extracted"
    else:
        assert run.result.windows == []
        assert sorted(run.files()) == ["a.txt", "b.txt", "c.txt", "d.txt"]
    run.result.assert_no_unexpected()
    left = sorted(p.relative_to(run.temp).as_posix().split("/", 1)[-1]
                  for p in run.temp.rglob("*") if p.is_file())
    assert left == (["SX.DLL"] if case in KEPT_OPEN_BY_WINE else []), \
        "SX.DLL is deleted, with its working folder, whether or not it loaded"


# ---- StartHook --------------------------------------------------------------------------------

@pytest.mark.parametrize("result", [1, -1, 255])
@pytest.mark.parametrize("args", ["", "/S"])
def test_start_hook_can_stop_the_run_before_anything_is_shown(hooked, result, args):
    # Without /S the start question would come next: the veto comes first, and shows nothing.
    run, lines = hooked([("StartQuestion", "Install?"), library(), hooks(ALL)], args=args,
                        wizard=False, start=result, watch=True)
    assert run.result.exit_code == -1
    assert run.result.windows == []
    run.result.assert_no_unexpected()
    assert calls(lines) == ["load", "start", "end", "unload"], lines
    # The library's working folder holds nothing but the library, the data it was staged in and
    # the run's hold file: nothing of the package was copied there.
    inside = {p.split("/", 1)[1] for p in run.seen if "/" in p}
    assert all(re.fullmatch(r"SX\.DLL|ST~run|STS\d+\.tmp", p) for p in inside), inside
    assert not run.target.exists()
    assert run.working_folders() == []


def test_start_hook_that_lets_the_run_go_on_comes_before_the_start_question(hooked):
    run, lines = hooked([("StartQuestion", "Install?"), library(), hooks(START)], args="",
                        wizard=False, script=["expect Setup", "press No"])
    assert run.result.exit_code == 0
    assert harness.box_text(run.result.windows[0]) == "Install?"
    assert calls(lines) == ["load", "start", "unload"]
    assert lines[1] == "start folders=1 language=0 beside=1 own=1", "the hold file beside it"


# ---- FileHook ---------------------------------------------------------------------------------

NAMES = ["a.txt", "b.txt", "c.txt", "d.txt"]


def data(name):
    return f"{name[0]} data".encode()


def answer_text(answers, place):
    """SATCHEL_EXT_ANSWERS for ANSWERS, whose paths are taken inside the folder PLACE."""
    texts = []
    for name, answer in answers.items():
        verb, _, path = answer.partition(":")
        texts.append(f"{name}={verb}:{harness.winpath(place / path)}" if path
                     else f"{name}={answer}")
    return "|".join(texts)


# SatchelFile's answers (paths inside a folder of the test), the exit code, and where each of
# a, b, c, d lands: "" in the target folder, a name in the test's folder, None nowhere. Only
# b.txt is read-only in the cabinet.
FILE_CASES = {
    "write every file": ({}, 0, ["", "", "", ""]),
    "skip one": ({"b.txt": "skip"}, 0, ["", None, "", ""]),
    "abort": ({"c.txt": "abort"}, ABORTED, ["", "", None, None]),
    "redirect": ({"b.txt": "redirect:moved.txt"}, 0, ["", "moved.txt", "", ""]),
    "own handle": ({"b.txt": "handle:opened.txt"}, 0, ["", "opened.txt", "", ""]),
}


@pytest.mark.parametrize("case", sorted(FILE_CASES))
def test_file_hook_decides_about_each_file(hooked, tmp_path, case):
    answers, code, where = FILE_CASES[case]
    place = tmp_path / "elsewhere"
    place.mkdir()
    run, lines = hooked([library(), hooks(FILE)], answers=answer_text(answers, place))
    assert run.result.exit_code == code, run.result.stdout
    asked = [line.split(" ", 1)[1] for line in lines if line.startswith("file ")]
    aborted = [name for name, answer in answers.items() if answer == "abort"]
    until = NAMES.index(aborted[0]) + 1 if aborted else len(NAMES)
    assert asked == [harness.winpath(run.target / name) for name in NAMES[:until]], \
        "one call a file, with its destination path, and none after an abort"
    assert run.files() == {name: data(name) for name, spot in zip(NAMES, where) if spot == ""}
    assert sorted(p.name for p in place.iterdir()) == sorted(spot for spot in where if spot)
    landed = {name: run.target / name if spot == "" else place / spot
              for name, spot in zip(NAMES, where) if spot is not None}
    facts = file_facts(list(landed.values()))
    for name, path in landed.items():
        attributes, written = facts[path]
        assert path.read_bytes() == data(name)
        assert written == filetime(STAMP), f"{name}: the stored time, also through a handle"
        if not answers.get(name, "").startswith("handle:"):
            assert bool(attributes & cab.READONLY) == (name == "b.txt"), name


def test_own_handle_leaves_a_file_at_the_usual_path_alone(hooked, tmp_path):
    # The hook writes b.txt (read-only in the cabinet) into a file of its own; an old b.txt in
    # the target folder is neither replaced nor given the new file's attributes.
    place = tmp_path / "elsewhere"
    place.mkdir()
    old = tmp_path / "target" / "b.txt"
    old.parent.mkdir()
    old.write_bytes(b"old")
    before = file_facts([old])[old]
    run, lines = hooked([library(), hooks(FILE)], target=old.parent,
                        answers=answer_text({"b.txt": "handle:own.txt"}, place))
    assert run.result.exit_code == 0, run.result.stdout
    assert (place / "own.txt").read_bytes() == b"b data"
    assert old.read_bytes() == b"old"
    assert file_facts([old])[old] == before


def test_redirect_fills_the_whole_path_buffer(hooked, tmp_path):
    # 259 characters and the terminator fill the 260-byte buffer the hook is given.
    folder = tmp_path / "long"
    folder.mkdir()
    stem = harness.winpath(folder) + "\\"
    path = stem + "x" * (259 - len(stem) - 4) + ".txt"
    assert len(path) == 259
    run, lines = hooked([library(), hooks(FILE)], answers=f"a.txt=redirect:{path}")
    assert run.result.exit_code == 0, run.result.stdout
    (landed,) = folder.iterdir()
    assert harness.winpath(landed) == path
    assert landed.read_bytes() == b"a data"


@pytest.mark.parametrize("answer, kept", [("No", True), ("Yes", False)])
def test_overwrite_question_asks_about_the_redirected_path(hooked, tmp_path, display, answer,
                                                           kept):
    moved = tmp_path / "moved.txt"
    moved.write_bytes(b"old")
    run, lines = hooked([("Title", "Redirect"), library(), hooks(FILE)],
                        answers=f"b.txt=redirect:{harness.winpath(moved)}", args="",
                        script=["expect Redirect", "expect Replace File", f"press {answer}",
                                "expect Setup", "press OK"])
    run.result.assert_script_ok()
    prompt, message = run.result.after_wizard[1], run.result.after_wizard[2]
    path = next(c["text"] for c in prompt["children"] if c["id"] == 1016)
    assert path == harness.winpath(moved)
    assert moved.read_bytes() == (b"old" if kept else b"b data")
    assert not (run.target / "b.txt").exists()
    assert harness.box_text(message) == FINISHED
    assert run.result.exit_code == 0


# ---- EndHook and the library's file ----------------------------------------------------------

def test_end_hook_runs_when_all_but_the_library_is_gone(hooked):
    run, lines = hooked([("LanguageFile", b"[Captions]\r\n1=Setup\r\n"), library(), hooks(ALL)],
                        watch=True)
    assert run.result.exit_code == 0, run.result.stdout
    folders = {p.split("/")[0] for p in run.seen}
    assert len(folders) == 1 and WORKING_FOLDER.fullmatch(folders.pop()), run.seen
    inside = {p.split("/", 1)[1].upper() for p in run.seen if "/" in p}
    assert "SX.DLL" in inside and any(p.startswith("STL") for p in inside), \
        "the library and the language file are in the working folder"
    assert lines[1] == "start folders=1 language=1 beside=2 own=1"
    assert calls(lines)[-2:] == ["end", "unload"]
    assert lines[-2] == "end folders=1 language=0 beside=1 own=1", \
        "only the run's hold file is beside the library, which stays until it is unloaded"
    assert run.working_folders() == [], "then it goes with the working folder"


def test_two_packages_with_libraries_run_at_the_same_time(install, tmp_path):
    # The first package stays in its StartHook until the second has run whole: each library is
    # in its own run's working folder.
    temp, release = tmp_path / "shared-temp", tmp_path / "release"
    logs = [tmp_path / "first.log", tmp_path / "second.log"]
    packages = [install.package([cab.cabinet(four_files())], [library(), hooks(ALL)])
                for _ in logs]
    runs = {}

    def first():
        (package, target) = packages[0]
        runs[0] = install.run(package, target, temp=temp,
                              env=steer(logs[0], wait=harness.winpath(release)))

    thread = threading.Thread(target=first)
    thread.start()
    try:
        for _ in range(600):  # the first is in its StartHook within seconds
            if "start" in calls(log_lines(logs[0])):
                break
            time.sleep(0.1)
        assert [p.name for p in temp.glob("*/SX.DLL")], "the first holds its library"
        package, target = packages[1]
        second = install.run(package, target, temp=temp, env=steer(logs[1]))
    finally:
        release.write_bytes(b"")
        thread.join()
    for run, log in ((second, logs[1]), (runs[0], logs[0])):
        assert run.result.exit_code == 0, run.result.stdout
        assert calls(log_lines(log)) == ["load", "start"] + ["file"] * 4 + ["end", "unload"]
        assert sorted(run.files()) == ["a.txt", "b.txt", "c.txt", "d.txt"]
    assert log_lines(logs[1])[1] == "start folders=2 language=0 beside=1 own=1", \
        "the first run's working folder was there"
    assert sorted(p.name for p in temp.iterdir()) == []


# ---- where the library's own imports come from -------------------------------------------------

@pytest.mark.parametrize("place", ["package folder", "temporary folder"])
def test_library_imports_are_not_taken_from_beside_the_package(install, tmp_path, place):
    # extension-imports-helper.dll imports sxhelper.dll, which is no system DLL; planted where a
    # default search would find it, it ends the process with 77 if loaded. The stub's search is
    # the system folder only, so the library does not load at all.
    temp = tmp_path / "temp"
    temp.mkdir()
    package, target = install.package([cab.cabinet(four_files())], [library("imports-helper")])
    folder = package.parent if place == "package folder" else temp
    (folder / "sxhelper.dll").write_bytes((harness.FIXTURES / "sxhelper.dll").read_bytes())
    env = {"WINEDLLOVERRIDES": "mscoree,mshtml=;sxhelper=n,b"}
    run = install.run(package, target, temp=temp, cwd=package.parent, env=env,
                      script=["expect Setup", "press OK"])
    assert run.result.exit_code != 77, f"the sxhelper.dll in the {place} was loaded"
    assert run.result.exit_code == 1, run.result.stdout
    assert NOT_LOADED in harness.box_text(run.result.windows[0])


# ---- the sample library of examples/extension --------------------------------------------------

def test_sample_library_keeps_settings_and_lists_what_it_wrote(install, tmp_path):
    # Packed as docs/extensions.md says, by satchel, which stores the DLL compressed.
    source, target = tmp_path / "files", tmp_path / "target"
    files = {"program.exe": b"MZ new", "settings.ini": b"defaults", "colours.cfg": b"new colours",
             "docs/readme.txt": b"read me"}
    for name, data in files.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(data)
    target.mkdir()
    (target / "settings.ini").write_bytes(b"the user's settings")
    package = tmp_path / "update.exe"
    subprocess.run([str(harness.SATCHEL), "pack", "-o", str(package), "--stub", str(harness.STUB),
                    "--target-folder", harness.winpath(target), "--keep-folders",
                    "--extension-library", str(SAMPLE), "--extension-hooks", "start,file,end",
                    str(source)], check=True, capture_output=True)
    run = install.run(package, target)
    assert run.result.exit_code == 0, run.result.stdout
    contents = run.files()
    listed = contents.pop("setup-files.txt").decode("latin-1")
    assert contents == dict(files, **{"settings.ini": b"the user's settings"})
    assert sorted(listed.split("\r\n")) == sorted(
        [""] + [harness.winpath(target / name) for name in ("program.exe", "colours.cfg",
                                                            "docs/readme.txt")])
    assert run.working_folders() == []
