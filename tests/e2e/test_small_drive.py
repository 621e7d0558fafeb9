"""A real small drive: a tmpfs of a few MiB mapped as a Wine drive letter, so that the free space
the stub measures and the disk-full errors it meets are the system's own. The free-space box
shows in silent mode too; the launcher's script answers it."""
import pytest

import cabinets as cab
import harness
from cabinets import noise

MIB = 1 << 20
TITLE = "Small Drive"


def package_on(install, drive, files, folder="app", **kw):
    """A package whose target folder is FOLDER on DRIVE; returns (package, Unix target)."""
    package, _ = install.package([cab.cabinet(files, cab.MSZIP)], [("Title", TITLE)],
                                 target=drive.winpath(folder), **kw)
    return package, drive.path / folder


def test_free_space_prompt_retries_until_space_is_freed(install, small_drive):
    drive = small_drive(4 * MIB)
    (drive.path / "filler.bin").write_bytes(bytes(3 * MIB))
    files = [cab.File("big.bin", noise(1, 2 * MIB)), cab.File("small.txt", b"small")]
    package, target = package_on(install, drive, files)
    run = install.run(package, target, script=[
        f"expect {TITLE}", "press Retry",  # nothing changed: the box comes again
        f"expect {TITLE}", f"delete {drive.winpath('filler.bin')}", "press Retry",
    ])
    run.result.assert_script_ok()
    assert run.result.exit_code == 0, run.result.stdout
    first, second = run.result.windows
    for box in (first, second):
        text = harness.box_text(box)
        assert drive.root in text and "2.0 MB" in text, text
        assert {c["text"] for c in box["children"]} >= {"&Retry", "Cancel"}
    assert run.files() == {f.name: f.data for f in files}
    assert run.working_folders() == []


def test_cancel_at_the_free_space_prompt_gives_minus_10(install, small_drive):
    drive = small_drive(4 * MIB)
    (drive.path / "filler.bin").write_bytes(bytes(3 * MIB))
    package, target = package_on(install, drive, [cab.File("big.bin", noise(2, 2 * MIB))])
    run = install.run(package, target, script=[f"expect {TITLE}", "press Cancel"])
    run.result.assert_script_ok()
    assert run.result.exit_code == -10, run.result.stdout
    assert not target.exists() or run.files() == {}
    assert (drive.path / "filler.bin").exists(), "the check changes nothing on the disk"
    assert run.working_folders() == []


# A drive near full from the start, where every file's check asks the drive, and one with room
# to spare at first, where the stub asks again only when the files written since could have used
# up the room (each counted with a cluster of slack) and must ask for every file near the end.
@pytest.mark.parametrize("drive_size, count", [(4 * MIB, 600), (20 * MIB, 3500)],
                         ids=["near full", "far from full"])
def test_file_larger_than_the_free_space_gives_34(install, small_drive, drive_size, count):
    # tmpfs gives every file whole 4 KiB pages: a 5000-byte file takes 8 KiB. The sizes in the
    # cabinets add up to less than the drive holds, so the check for the whole package passes;
    # the drive runs short file by file, and the file that no longer fits is refused before it
    # is written. The one-byte file takes a page of its own, so the drive ends with 4 KiB free
    # rather than none (a drive that reports no free byte skips the test, as a failed query does).
    drive = small_drive(drive_size)
    files = [cab.File("pad.txt", b"p")]
    files += [cab.File(f"f{i:04}.dat", noise(i, 5000)) for i in range(count)]
    assert sum(len(f.data) for f in files) < drive.free()
    package, target = package_on(install, drive, files)
    run = install.run(package, target, timeout=240)
    assert run.result.exit_code == 34, run.result.stdout
    run.result.assert_no_unexpected()
    written = run.files()
    assert count // 4 < len(written) < len(files)
    assert all(written[f.name] == f.data for f in files if f.name in written), "no file is cut"
    assert run.working_folders() == []


def test_disk_that_fills_while_a_file_is_written(install, small_drive, mount_tmpfs):
    # The target folder is a smaller tmpfs mounted inside the drive: the free space the stub
    # asks the drive's root for is the outer one, so every check passes, and the write itself
    # meets the full disk.
    drive = small_drive(8 * MIB)
    mount_tmpfs(drive.path / "app", 1 * MIB)
    files = [cab.File("first.txt", b"fits"), cab.File("huge.bin", noise(3, 3 * MIB)),
             cab.File("after.txt", b"never reached")]
    package, target = package_on(install, drive, files)
    run = install.run(package, target)
    assert run.result.exit_code == 308, run.result.stdout  # the output file failed
    run.result.assert_no_unexpected()
    assert run.files().get("first.txt") == b"fits"
    assert "after.txt" not in run.files()
    assert run.working_folders() == []
