"""Cabinets no one here wrote, through the real stub: gcab's, compressed and not, with folders; and
libmspack's own test cabinets, which are named for what they break. Every one must end with one of
the stub's codes; those that cabextract reads cleanly must give cabextract's files, byte for byte.
"""
from pathlib import Path

import pytest

import cabinets as cab
import harness

LIBMSPACK_CABINETS = harness.REPO / "third_party" / "libmspack" / "test" / "test_files" / "cabd"
# What a run of the extraction engine can end with: success, the copy's, the reader's and the
# expansion's codes.
ENGINE_CODES = {0, -10, 2, 5, 6, 9, 10, 34, *range(301, 312)}
# The first cabinet of a set, alone: its last file runs on into the next cabinet, which the
# reader asks for as segment 2; opening that fails, and the silent run ends with 301 and no box.
EXPECTED_CODES = {"multi_basic_pt1.cab": 301}


def source_tree(root):
    files = {
        "setup.ini": cab.text(1, 700),
        "bin/app.exe": cab.noise(2, 150000),
        "bin/lang/de.txt": cab.text(3, 40000),
        "bin/lang/fr.txt": cab.text(4, 40000),
        "share/empty.dat": b"",
        "share/icons/big.ico": cab.noise(5, 33000),
    }
    for name, data in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_bytes(data)
    return files


@pytest.mark.parametrize("zip", [True, False], ids=["gcab -z", "gcab"])
def test_gcab_cabinet_installs_with_its_folders(install, tmp_path, zip):
    source = tmp_path / "src"
    files = source_tree(source)
    cabinet = cab.gcab(tmp_path / "gcab.cab", source, sorted(files), zip=zip)
    run = install([cabinet], keep_folders=True)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == files
    assert cab.cabextract(tmp_path / "gcab.cab", tmp_path / "cabextract") == files


def libmspack_cabinets():
    if not LIBMSPACK_CABINETS.is_dir():
        return []  # fails in the test below, not at collection
    return sorted(p.name for p in LIBMSPACK_CABINETS.glob("*.cab"))


@pytest.mark.parametrize("name", libmspack_cabinets())
def test_libmspack_test_cabinet(install, tmp_path, name):
    path = LIBMSPACK_CABINETS / name
    run = install([path.read_bytes()], keep_folders=True, timeout=60)
    result = run.result
    assert not result.timed_out, f"{name} hung the stub"
    assert result.exit_code in ENGINE_CODES, f"{name}: exit code {result.exit_code}"
    assert result.exit_code == EXPECTED_CODES.get(name, result.exit_code)
    result.assert_no_unexpected()
    assert run.working_folders() == []
    # cabextract searches a file for cabinets anywhere inside it; a segment is a cabinet from its
    # first byte, so the search cases are the stub's to refuse.
    if name.startswith("search_") or not cab.cabextract_tests_clean(path):
        return
    expected = cab.cabextract(path, tmp_path / "cabextract")
    if name == "normal_255c_filename.cab":
        # A 255-character name does not fit a 260-character path below this folder: refused,
        # never written under a cut name. (It fits at a drive's root; see the next test.)
        assert result.exit_code == 308 and run.files() == {}
        return
    assert result.exit_code == 0, f"{name}: cabextract reads it, the stub gives {result.exit_code}"
    assert run.files() == expected


def test_longest_name_fits_at_a_drive_root(install, small_drive, tmp_path):
    drive = small_drive(1 << 20)
    path = LIBMSPACK_CABINETS / "normal_255c_filename.cab"
    package, _ = install.package([path.read_bytes()], target=drive.root)
    run = install.run(package, drive.path)
    assert run.result.exit_code == 0, run.result.stdout
    files = cab.tree(drive.path)
    assert files == cab.cabextract(path, tmp_path / "cabextract")
    assert max(len(Path(name).name) for name in files) == 255


def test_libmspack_cabinet_set_as_segments(install):
    # Five cabinets of one set whose files run on from one into the next, as five segments:
    # the stub must end whatever it makes of them.
    parts = [(LIBMSPACK_CABINETS / f"multi_basic_pt{i}.cab").read_bytes() for i in range(1, 6)]
    run = install(parts, keep_folders=True)
    assert not run.result.timed_out
    assert run.result.exit_code in ENGINE_CODES, run.result.exit_code
    run.result.assert_no_unexpected()
    assert run.working_folders() == []
