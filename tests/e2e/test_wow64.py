"""The 32-bit stub on 64-bit Windows: the same packages run in the 64-bit Wine prefix, where the
stub runs under WoW64. There the folder variables come from the 32-bit registry view (%1% is
Program Files (x86)), the system folder the stub names is redirected to SysWOW64, and a silent
install, a wizard install and the follow-up program must work as on 32-bit Windows."""
import calendar
import json
import os
import shutil
from pathlib import Path

import pytest

import cabinets as cab
import harness
from conftest import file_facts

PROBE = harness.FIXTURES / "probe.exe"
FILES = [cab.File("readme.txt", b"read me\r\n"), cab.File("data\\table.bin", bytes(range(256)) * 9)]
INSTALLED = {"readme.txt": b"read me\r\n", "data/table.bin": bytes(range(256)) * 9}
DRIVE_C = Path(harness.wine_prefix(arch="win64"), "drive_c")


def places(name):
    """Everything named NAME under the 64-bit prefix's drive C:. Other tests change the shared
    prefix while this looks, and a folder may go between being listed and being read: os.walk
    passes over it, where Path.rglob raises."""
    return [Path(folder, n) for folder, folders, files in os.walk(DRIVE_C)
            for n in folders + files if n == name]


@pytest.fixture
def folder_name(request):
    """A folder name of this test's own, so that parallel tests never meet in the prefix's
    shared folders; what a test made under that name there is removed afterwards."""
    name = "SatchelWow64-" + "".join(c if c.isalnum() else "-" for c in request.node.name)
    yield name
    for place in places(name):
        shutil.rmtree(place, ignore_errors=True)


def target_folder(variable, name):
    """The TargetFolder record VARIABLE\\NAME, as a package author writes it."""
    return ("TargetFolder", f"{variable}\\{name}")


def made(name):
    """The folders named NAME anywhere under the 64-bit prefix's drive C:, relative to it."""
    return sorted(p.relative_to(DRIVE_C).as_posix() for p in places(name))


# (TargetFolder, where the files land on drive C:, the Windows name the stub gives the folder):
# the 32-bit folders, never the 64-bit ones of the same names.
FOLDER_VARIABLES = [
    ("%1%", "Program Files (x86)", r"C:\Program Files (x86)"),
    ("%2%", "Program Files (x86)/Common Files", r"C:\Program Files (x86)\Common Files"),
    ("%3%", "windows", r"C:\windows"),
    ("%4%", "windows/syswow64", r"C:\windows\system32"),  # the 32-bit program's system32
    ("%5%", "windows/ShellNew", r"C:\windows\ShellNew"),  # made by the run in a fresh prefix
]


@pytest.mark.parametrize("variable, lands, _", FOLDER_VARIABLES,
                         ids=[v[0] for v in FOLDER_VARIABLES])
def test_silent_install_into_a_folder_variable(install_win64, folder_name, variable, lands, _):
    installed = install_win64([cab.cabinet(FILES)], [target_folder(variable, folder_name)],
                              target=False, keep_folders=True)
    assert installed.result.exit_code == 0, installed.result.stdout
    assert made(folder_name) == [f"{lands}/{folder_name}"], "in the 32-bit folder, nowhere else"
    assert cab.tree(DRIVE_C / lands / folder_name) == INSTALLED
    assert installed.working_folders() == [], "the working folder goes at the end"


def test_temporary_folder_variable_is_the_runs_temp(install_win64, tmp_path):
    installed = install_win64([cab.cabinet(FILES)], [target_folder("%6%", "Here")],
                              target=False, keep_folders=True)
    assert installed.result.exit_code == 0, installed.result.stdout
    assert cab.tree(installed.temp / "Here") == INSTALLED
    assert installed.working_folders() == ["Here"], "the working folder goes at the end"


def filetime(date, time):
    """The FILETIME of a DOS date and time taken as UTC (the run sets TZ=UTC)."""
    stamp = calendar.timegm(((date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11,
                             (time >> 5) & 63, (time & 31) * 2, 0, 0, 0))
    return (stamp + 11644473600) * 10_000_000


def test_silent_install_restores_times_and_attributes(install_win64):
    # MSZIP through the segment copy, the free space of the target's drive, the expansion and
    # the times and attributes set on each file: all under WoW64.
    stamp = cab.dos_datetime(2020, 6, 7, 8, 9, 10)
    files = {"ro.txt": (b"read only" * 50, cab.READONLY), "big.bin": (cab.noise(7, 300_000), 0),
             "text.txt": (cab.text(8, 200_000), cab.HIDDEN)}
    installed = install_win64([cab.cabinet([cab.File(name, data, stamp=stamp, attribs=attribs)
                                            for name, (data, attribs) in files.items()],
                                           cab.MSZIP)], env={"TZ": "UTC"})
    assert installed.result.exit_code == 0, installed.result.stdout
    assert installed.files() == {name: data for name, (data, _) in files.items()}
    paths = [installed.target / name for name in files]
    facts = file_facts(paths)
    for path, (_, attribs) in zip(paths, files.values()):
        attributes, written = facts[path]
        assert attributes & 0x07 == attribs, f"{path.name}: attributes {attributes:#x}"
        assert written == filetime(*stamp), path.name
    assert installed.working_folders() == []


def test_wizard_offers_the_32_bit_program_files(install_win64, folder_name):
    package, _ = install_win64.package([cab.cabinet(FILES)],
                                       [("Title", "Wow"), target_folder("%1%", folder_name)],
                                       target=False, keep_folders=True)
    installed = install_win64.run(package, args="", new_folder=True,
                                  script=[harness.WIZARD, "expect Setup", "press OK"])
    installed.result.assert_script_ok()
    assert installed.result.exit_code == 0
    page = installed.result.windows[0]
    shown = [c["text"] for c in page["children"] if c["id"] == 1000]
    assert shown == [rf"C:\Program Files (x86)\{folder_name}"], "the destination page's field"
    assert harness.box_text(installed.result.windows[-1]) == harness.FINISHED
    assert made(folder_name) == [f"Program Files (x86)/{folder_name}"]
    assert cab.tree(DRIVE_C / "Program Files (x86)" / folder_name) == INSTALLED


@pytest.mark.parametrize("variable, lands, windows_name", FOLDER_VARIABLES[:1] + [
    (None, None, None),  # no target folder: the program runs from the working folder
], ids=["%1%", "working folder"])
def test_follow_up_program_starts_from_the_base_folder(install_win64, folder_name, variable,
                                                       lands, windows_name):
    records = [("RunCommand", "probe.exe"), ("RunArguments", "x y")]
    if variable:
        records.append(target_folder(variable, folder_name))
    package, _ = install_win64.package([cab.cabinet([cab.File("probe.exe", PROBE.read_bytes())])],
                                       records, target=False)
    log = install_win64.tmp_path / "probe.log"
    installed = install_win64.run(package, program_env={
        "SATCHEL_PROBE_LOG": harness.winpath(log)})
    assert installed.result.exit_code == 0, installed.result.stdout
    starts = [e for e in map(json.loads, log.read_text("latin-1").splitlines())
              if e["event"] == "start"]
    assert len(starts) == 1, installed.result.stdout
    folder = starts[0]["directory"]
    if variable:
        assert folder == rf"{windows_name}\{folder_name}"
    else:
        parent, _, working = folder.rpartition("\\")
        assert parent == harness.winpath(installed.temp) and working.startswith("ST~"), folder
    assert starts[0]["command_line"] == rf'"{folder}\probe.exe" x y'
    assert installed.working_folders() == [], "the working folder goes at the end"
