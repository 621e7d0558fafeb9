"""The free-space check before the expansion, on real small drives under Wine: its sum is that of
the files the expansion will write, whatever the cabinet's header says, and a target on a drive
that does not exist is told as such."""
import struct

import pytest

import cabinets as cab
import harness
from cabinets import noise

MIB = 1 << 20
TITLE = "Free Space"
NO_DRIVE = harness.NO_DRIVE


def with_file_table_at(segment, offset):
    """SEGMENT with its header's file-table offset (coffFiles) set to OFFSET."""
    return segment[:16] + struct.pack("<I", offset) + segment[20:]


# Where the lying offset points: past the end (the table cannot be read there), and into the
# zero bytes of a file's data, where every entry reads as an empty file.
LIES = {
    "past the end": lambda segment: len(segment) + 1000,
    "into zero bytes": lambda segment: len(segment) - 100_000,
}


@pytest.mark.parametrize("lie", sorted(LIES))
def test_a_lying_file_table_offset_does_not_skip_the_check(install, small_drive, lie):
    drive = small_drive(4 * MIB)
    (drive.path / "filler.bin").write_bytes(bytes(3 * MIB))
    files = [cab.File("zeros.bin", bytes(2 * MIB)), cab.File("tail.bin", noise(5, 1000))]
    segment = cab.cabinet(files)
    segment = with_file_table_at(segment, LIES[lie](segment))
    package, _ = install.package([segment], [("Title", TITLE)], target=drive.winpath("app"))
    run = install.run(package, drive.path / "app", script=[f"expect {TITLE}", "press Cancel"])
    run.result.assert_script_ok()
    assert run.result.exit_code == -10, run.result.stdout
    text = harness.box_text(run.result.windows[0])
    assert drive.root in text and "2.0 MB" in text, text
    assert not (drive.path / "app").exists() or cab.tree(drive.path / "app") == {}
    assert run.working_folders() == []


def test_a_target_on_a_drive_that_does_not_exist_says_so(install):
    package, _ = install.package([cab.cabinet([cab.File("a.txt", b"a")])], [("Title", TITLE)],
                                 target="G:\\app")
    run = install.run(package, None, script=[f"expect {TITLE}", "press Retry",
                                             f"expect {TITLE}", "press Cancel"])
    run.result.assert_script_ok()
    assert run.result.exit_code == -10, run.result.stdout
    assert [harness.box_text(w) for w in run.result.windows] == [NO_DRIVE, NO_DRIVE]
    assert run.working_folders() == []
