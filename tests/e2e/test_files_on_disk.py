"""What the expansion leaves on disk when a file cannot be written whole, and links planted in
the target folder, through the real stub under Wine.

A file that replaces an existing one is written under a temporary name beside it and takes the
old one's name only when whole; a new file that fails is deleted. Under Wine a link is a Unix
symbolic link (the tests run as root on Linux): a folder link below the target folder ends the
run with 313, a file link is replaced as itself and what it leads to is left alone."""
import os
import stat
import subprocess

import pytest

import cabinets as cab
import harness
from cabinets import noise

MIB = 1 << 20
TITLE = "Files On Disk"
OLD = b"the old contents, which must survive"
FOLDER_LINK = "Extraction stopped: the folder below is a link to another place."


def temporaries(folder):
    """Temporary files the stub left anywhere under FOLDER."""
    return sorted(str(p) for p in folder.rglob("sat*.tmp"))


def damaged_tail(files, damaged):
    """An MSZIP cabinet of FILES in one folder whose last block does not decode (its checksum
    is right, so the data reach the decoder): DAMAGED, the last file, is cut after the blocks
    before it were written."""
    assert files[-1] is damaged
    stream = b"".join(f.data for f in files)
    blocks = cab.blocks_of(stream)
    assert len(blocks) >= 3 and len(blocks[-1]) < len(damaged.data)
    records = [cab.data_block(b, cab.MSZIP) for b in blocks[:-1]]
    records.append(cab.data_record(b"CK" + b"\xff" * 64, len(blocks[-1])))
    entries, offset = [], 0
    for f in files:
        entries.append((len(f.data), offset, 0, f.stamp, f.attribs, f.stored_name))
        offset += len(f.data)
    return cab.raw_cabinet([(cab.MSZIP, records)], entries)


# --- A failed write keeps what was there ---------------------------------------------------------

@pytest.mark.parametrize("existing", [True, False], ids=["replacing a file", "a new file"])
def test_disk_that_fills_keeps_the_old_file_and_leaves_no_cut_one(install, small_drive,
                                                                   mount_tmpfs, existing):
    # The target folder is a 1 MiB tmpfs inside the drive: the free space the stub asks the
    # drive's root for is the outer one, so the file is begun and the write meets the full disk.
    drive = small_drive(8 * MIB)
    target = drive.path / "app"
    mount_tmpfs(target, 1 * MIB)
    if existing:
        (target / "huge.bin").write_bytes(OLD)
    files = [cab.File("first.txt", b"fits"), cab.File("huge.bin", noise(3, 3 * MIB)),
             cab.File("after.txt", b"never reached")]
    package, _ = install.package([cab.cabinet(files, cab.MSZIP)], [("Title", TITLE)],
                                 target=drive.winpath("app"))
    run = install.run(package, target)
    assert run.result.exit_code == 308, run.result.stdout
    run.result.assert_no_unexpected()
    expected = {"first.txt": b"fits"}
    if existing:
        expected["huge.bin"] = OLD
    assert run.files() == expected
    assert temporaries(target) == []
    assert run.working_folders() == []


@pytest.mark.parametrize("existing", [True, False], ids=["replacing a file", "a new file"])
def test_data_that_do_not_decode_keep_the_old_file(install, tmp_path, existing):
    target = tmp_path / "target"
    target.mkdir()
    if existing:
        (target / "damaged.bin").write_bytes(OLD)
        os.utime(target / "damaged.bin", (1_000_000_000, 1_000_000_000))
    damaged = cab.File("damaged.bin", noise(7, 3 * cab.BLOCK + 100))
    files = [cab.File("good.txt", b"good " * 100), damaged]
    run = install([damaged_tail(files, damaged)], target=target)
    assert run.result.exit_code == 307, run.result.stdout  # the data do not decode
    run.result.assert_no_unexpected()
    expected = {"good.txt": b"good " * 100}
    if existing:
        expected["damaged.bin"] = OLD
        assert (target / "damaged.bin").stat().st_mtime == 1_000_000_000, "not touched at all"
    assert run.files() == expected
    assert temporaries(target) == []


def test_cancel_during_a_file_keeps_the_old_files_whole(install, tmp_path, display):
    # 24 files of 8 MiB replace small ones: seconds of expansion under Wine, so that Cancel
    # comes while a file is being written. Whatever file it stops, every file is then either
    # the old one as it was or the new one whole. Cancel is pressed once a .bin file is being
    # written: the first file, part00.dat, is whole by then however slowly the machine runs.
    target = tmp_path / "target"
    source = tmp_path / "source"
    target.mkdir()
    source.mkdir()
    names = ["part00.dat"] + [f"part{n:02}.bin" for n in range(1, 24)]
    for name in names:
        (target / name).write_bytes(OLD)
        with open(source / name, "wb") as out:
            out.truncate(8 * MIB)
    cabinet = cab.gcab(tmp_path / "large.cab", source, names, zip=True)
    package, _ = install.package([cabinet], [("Title", TITLE)], target=target)
    run = install.run(package, target, args="", script=[
        f"expect {TITLE}", "expect Replace File", "press Yes to all", f"back {TITLE}",
        "wait .bin", "press Cancel", "expect Setup", "press Yes"], timeout=120)
    run.result.assert_script_ok()
    assert run.result.exit_code == 311, run.result.stdout
    new = [n for n in names if (target / n).stat().st_size == 8 * MIB]
    kept = [n for n in names if (target / n).read_bytes() == OLD]
    assert sorted(new + kept) == names, "a file was left cut short"
    assert new and kept, "the run stopped half-way"
    assert temporaries(target) == []


# --- No write through a link ---------------------------------------------------------------------

def plant_link(link, to, hard=False):
    link.parent.mkdir(parents=True, exist_ok=True)
    if hard:
        link.hardlink_to(to)
    else:
        link.symlink_to(to)


# Where the link stands under the target folder, what it leads to ("file" a read-only file
# outside, "missing" nothing, "hard" the read-only file outside as a hard link: another name of
# the same file, which a file written in place would write into), and the name the package
# stores for it.
FILE_LINKS = {
    "to a read-only file outside": ("a.txt", "file", "a.txt", False),
    "that leads nowhere": ("a.txt", "missing", "a.txt", False),
    "in a subfolder": ("sub/a.txt", "file", "sub\\a.txt", True),
    "a hard link to a read-only file outside": ("a.txt", "hard", "a.txt", False),
}


@pytest.mark.parametrize("case", sorted(FILE_LINKS))
def test_a_file_link_is_replaced_as_itself(install, tmp_path, case):
    where, leads_to, stored, keep = FILE_LINKS[case]
    target, outside = tmp_path / "target", tmp_path / "outside"
    outside.mkdir()
    victim = outside / "victim.txt"
    if leads_to != "missing":
        victim.write_bytes(b"outside the target folder")
        victim.chmod(0o444)
    plant_link(target / where, victim, hard=leads_to == "hard")
    run = install([cab.cabinet([cab.File(stored, b"from the package"),
                                cab.File("after.txt", b"after")])],
                  target=target, keep_folders=keep)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert not (target / where).is_symlink()
    assert run.files() == {where: b"from the package", "after.txt": b"after"}
    if leads_to != "missing":
        assert victim.read_bytes() == b"outside the target folder"
        assert stat.S_IMODE(victim.stat().st_mode) == 0o444
    else:
        assert not victim.exists()
    assert list(outside.iterdir()) == ([victim] if leads_to != "missing" else [])


# The folder link's place under the target folder and the names the package stores; the first
# file is written before the link is met, the one after it is not.
FOLDER_LINKS = {
    "first level": ("sub", ["first.txt", "sub\\a.txt", "after.txt"]),
    "deeper, with new folders below it": ("a/b", ["a\\first.txt", "a\\b\\c\\x.txt", "after.txt"]),
    "after its real sibling": ("a/link", ["a\\real\\first.txt", "a\\link\\x.txt", "after.txt"]),
}


@pytest.mark.parametrize("case", sorted(FOLDER_LINKS))
def test_a_folder_link_below_the_target_ends_the_run_with_313(install, tmp_path, case):
    where, names = FOLDER_LINKS[case]
    target, outside = tmp_path / "target", tmp_path / "outside"
    outside.mkdir()
    plant_link(target / where, outside)
    files = [cab.File(n, n.encode()) for n in names]
    run = install([cab.cabinet(files)], target=target, keep_folders=True)
    assert run.result.exit_code == 313, run.result.stdout
    run.result.assert_no_unexpected()
    assert list(outside.iterdir()) == [], "nothing is written through the link"
    first = names[0].replace("\\", "/")
    assert (target / first).read_bytes() == names[0].encode()
    assert not (target / "after.txt").exists()


def test_the_folder_link_message_in_a_wizard_run(install, tmp_path, display):
    target, outside = tmp_path / "target", tmp_path / "outside"
    outside.mkdir()
    plant_link(target / "sub", outside)
    package, _ = install.package([cab.cabinet([cab.File("sub\\a.txt", b"a")])],
                                 [("Title", TITLE)], target=target, keep_folders=True)
    run = install.run(package, target, args="", script=["expect Setup", "press OK"])
    run.result.assert_script_ok()
    message, subject, _ = harness.box_parts(run.result.after_wizard[-1])
    assert message.startswith(FOLDER_LINK) and subject == harness.winpath(target / "sub")
    assert list(outside.iterdir()) == []


@pytest.mark.parametrize("keep", [True, False], ids=["keep folders", "no folders"])
def test_the_target_folder_itself_may_be_a_link(install, tmp_path, keep):
    real = tmp_path / "real"
    real.mkdir()
    link = tmp_path / "target"
    link.symlink_to(real)
    run = install([cab.cabinet([cab.File("sub\\a.txt", b"a"), cab.File("b.txt", b"b")])],
                  target=link, keep_folders=keep)
    assert run.result.exit_code == 0, run.result.stdout
    expected = {"sub/a.txt" if keep else "a.txt": b"a", "b.txt": b"b"}
    assert cab.tree(real) == expected
