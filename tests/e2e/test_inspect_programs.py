"""satchel inspect and extract on files that are not packages though data follow their image
(Wine's own notepad.exe, a signed program), and on a package whose cabinet header gives a wrong
offset of its file table, whose files are counted from the list the stub's cabinet reader makes.
"""
import json
import subprocess
from pathlib import Path

import pytest

import cabinets as cab
import harness
import pkgformat as pf
from cabinets import noise
from test_free_space_check import LIES, with_file_table_at
from test_signed_package import certificate, sign  # noqa: F401 (a fixture)

EXIT_NOT_A_PACKAGE = 3
NOTEPADS = [Path(harness.wine_prefix()) / "drive_c/windows/system32/notepad.exe",
            Path("/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe")]


def satchel(*args):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True, timeout=60)


def assert_not_a_package(path):
    for args in (["inspect", path], ["inspect", "--json", path], ["extract", "--list", path]):
        result = satchel(*args)
        assert result.returncode == EXIT_NOT_A_PACKAGE, result.stderr.decode()
        assert b"is not a package" in result.stderr and b"damaged" not in result.stderr
        assert result.stdout == b""


@pytest.mark.parametrize("notepad", NOTEPADS, ids=["prefix", "wine-install"])
def test_wines_own_notepad_is_not_a_package(notepad):
    if not notepad.exists():
        pytest.fail(f"{notepad} comes with Wine (scripts/setup), and the prefix with make build")
    assert notepad.stat().st_size > pf.pe_image_end(notepad.read_bytes()), \
        "the fixture has data after its image"
    assert_not_a_package(notepad)


def test_a_signed_program_is_not_a_package_and_a_signed_package_is_one(tmp_path, certificate):
    program = sign(certificate, harness.STUB, tmp_path / "signed-program.exe")
    assert_not_a_package(program)

    package = tmp_path / "package.exe"
    packed = satchel("pack", "-q", "-o", package, "--target-folder", r"%6%\App",
                     "--run-command", "a.txt", harness.REPO / "README.md")
    assert packed.returncode == 0, packed.stderr.decode()
    report = json.loads(satchel("inspect", "--json", sign(certificate, package,
                                                          tmp_path / "signed.exe")).stdout)
    assert report["segments"][0]["files"] == 1


@pytest.mark.parametrize("lie", sorted(LIES))
def test_files_are_counted_as_the_stub_reads_them_whatever_the_table_offset(tmp_path, lie):
    files = [cab.File("zeros.bin", bytes(200_000)), cab.File("tail.bin", noise(5, 1000))]
    segment = cab.cabinet(files)
    segment = with_file_table_at(segment, LIES[lie](segment))
    path = tmp_path / "lying.exe"
    path.write_bytes(pf.package(pf.make_pe(), [("Title", "Lie")], [segment]))

    report = json.loads(satchel("inspect", "--json", path).stdout)
    assert [(s["cabinet"], s["files"], s["expanded_size"]) for s in report["segments"]] == \
        [(True, 2, 201_000)]
    assert "cabinet, 2 files, 201000 bytes expanded" in satchel("inspect", path).stdout.decode()
    listed = satchel("extract", "--list", path)
    assert listed.returncode == 0 and b"2 files, 201000 bytes" in listed.stdout, listed.stderr
