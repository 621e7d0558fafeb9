"""Packages whose files add up to more than 4 GiB: the free-space check sums and compares in 64
bits. The cabinet only claims the sizes (its folder holds no data), which is all the check reads;
the expansion afterwards fails on the missing data, which shows the check let it through."""
import pytest

import cabinets as cab
import harness

GIB = 1 << 30
TITLE = "Large Package"


def claimed_cabinet(sizes):
    """A cabinet whose file table lists files of SIZES bytes in one empty folder."""
    entries = [(size, 0, 0, cab.DEFAULT_STAMP, cab.ARCHIVE, f"part{i}.bin".encode())
               for i, size in enumerate(sizes)]
    return cab.raw_cabinet([(cab.NONE, [])], entries)


# Two files of 2 GiB: in 32 bits their sum is 0, which any drive would seem to hold.
@pytest.mark.parametrize("drive_size, asks", [(4 << 20, True), (6 * GIB, False)],
                         ids=["small drive asks", "drive with room passes"])
def test_more_than_4_gib_is_measured_whole(install, small_drive, drive_size, asks):
    drive = small_drive(drive_size)  # tmpfs: the size is a limit, no memory is taken
    package, _ = install.package([claimed_cabinet([2 * GIB, 2 * GIB])], [("Title", TITLE)],
                                 target=drive.winpath("app"))
    script = [f"expect {TITLE}", "press Cancel"] if asks else None
    run = install.run(package, script=script)
    if asks:
        run.result.assert_script_ok()
        assert run.result.exit_code == -10, run.result.stdout
        assert "4096.0 MB" in harness.box_text(run.result.windows[0])
    else:
        run.result.assert_no_unexpected()
        assert run.result.exit_code not in (0, -10), run.result.stdout
        assert run.result.exit_code > 300, "the expansion, not the check, stopped the run"
    assert run.working_folders() == []
