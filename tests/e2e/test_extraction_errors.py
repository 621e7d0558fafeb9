"""Packages that go wrong in the extraction engine, run silently through the real stub: the exit
code says what happened, files of the segments before the fault stay, nothing is left in the
temporary folder, and no name stored in a cabinet reaches outside the target folder."""
import os
import secrets
from pathlib import Path

import pytest

import cabinets as cab
import harness



def good(name, data=None):
    return cab.cabinet([cab.File(name, data if data is not None else name.encode() * 50)],
                       cab.MSZIP)


def wrong_version(segment):
    return segment[:24] + bytes([2, 1]) + segment[26:]  # 1.2 instead of 1.3


def corrupt_block(segment):
    """The last byte of the cabinet's data flipped: its stored checksum no longer matches."""
    return segment[:-1] + bytes([segment[-1] ^ 0xFF])


@pytest.mark.parametrize("second", [
    b"This is no cabinet at all, just some text.\r\n" * 10,
    b"MSCF",  # the signature and nothing after it
    wrong_version(good("two.txt")),
    b"",  # cannot be mapped, yet it was read: no cabinet, not an unreadable file
], ids=["text", "signature only", "version 1.2", "empty"])
def test_segment_that_is_not_a_cabinet_gives_10(install, second):
    run = install([good("one.txt"), second, good("three.txt")])
    assert run.result.exit_code == 10, run.result.stdout
    run.result.assert_no_unexpected()
    assert set(run.files()) == {"one.txt"}, "the segment before it was expanded, none after"
    assert run.working_folders() == []


def test_damaged_block_gives_the_readers_error(install):
    run = install([good("one.txt"), corrupt_block(good("two.txt", os.urandom(5000)))])
    assert 301 <= run.result.exit_code <= 311, run.result.stdout
    run.result.assert_no_unexpected()
    assert "one.txt" in run.files()
    assert run.working_folders() == []


@pytest.mark.parametrize("missing", [1, 5000])
def test_package_cut_short_gives_2(install, missing):
    package, target = install.package([good("one.txt"), good("two.txt", os.urandom(20000))])
    package.write_bytes(package.read_bytes()[:-missing])
    run = install.run(package, target)
    assert run.result.exit_code == 2, run.result.stdout
    run.result.assert_no_unexpected()
    assert not target.exists() or run.files() == {}, "nothing is expanded after a short copy"
    assert run.working_folders() == [], "the segments copied so far are deleted"


def spanning_set(compression):
    first = cab.File("first.txt", b"first " * 200)
    spanning = cab.File("span.bin", bytes(range(256)) * 600)  # five blocks, split across the two
    last = cab.File("last.txt", b"last " * 10)
    return cab.spanning_pair(first, spanning, last, compression=compression)


@pytest.mark.parametrize("compression", [cab.NONE, cab.MSZIP])
def test_file_that_continues_into_the_next_segment_installs(install, tmp_path, compression):
    one, two = spanning_set(compression)
    (tmp_path / "seg1.cab").write_bytes(one)
    (tmp_path / "seg2.cab").write_bytes(two)
    assert cab.cabextract_tests_clean(tmp_path / "seg1.cab"), "the set itself is sound"

    run = install([one, two])
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == cab.cabextract(tmp_path / "seg1.cab", tmp_path / "peer")
    assert set(run.files()) == {"first.txt", "span.bin", "last.txt"}
    assert run.working_folders() == []


def test_cabinet_that_starts_with_a_continued_file_gives_307(install):
    _, two = spanning_set(cab.NONE)
    run = install([two])
    assert run.result.exit_code == 307, run.result.stdout
    assert run.files() == {}


def test_wrong_password_in_a_silent_run_gives_35(install):
    # Silent mode has no password page, so the password is empty and cannot match.
    run = install([good("secret.txt")], password=b"Secret")
    assert run.result.exit_code == 35, run.result.stdout
    run.result.assert_no_unexpected()
    assert not run.target.exists(), "no target folder, no files"
    assert run.working_folders() == [], "no working folder either"


UTF_NAME = 0x80  # the attribute bit of a name stored in UTF-8

# Names a hostile cabinet may store; X is replaced by a token unique to the run, so that a file
# that escaped can be found wherever it went. Z: is the Unix root under Wine, so "\X" would land
# in /.
HOSTILE_NAMES = {
    "parent": "..\\..\\X",
    "drive": "C:\\X",
    "root": "\\X",
    "slash root": "/X",
    "slash parent": "a/../../X",
    "mixed parent": "a\\..\\..\\..\\X",
    "drive relative": "C:X",
    "device": "CON",
    "device with extension": "nul.txt",
    "serial device": "COM1.txt",
    "stream": "X:stream",
    "trailing dot and space": "X. ",
    "long name": "X" + "L" * 300,
    "long path": ("deep" * 12 + "\\") * 6 + "X",
    # Flagged as UTF-8 (bytes): characters without an ANSI code become '_', never a look-alike.
    "utf-8 fullwidth reverse solidus": "..\uff3c..\uff3cX".encode(),
    "utf-8 fullwidth solidus and colon": "\uff0f..\uff0fX\uff1astream".encode(),
}


def stray_files(token, target, allowed):
    """Files that carry TOKEN in their name anywhere the stub could have put them (the Wine
    prefix's drive C, the Unix root, the current folder), and every file under the test's tmp
    tree that is not in ALLOWED or the target folder."""
    drive_c = Path(harness.WINE_ENV["WINEPREFIX"]) / "drive_c"
    # os.walk rather than rglob: other tests' working folders come and go while this one looks.
    found = [os.path.join(folder, name) for folder, subfolders, files in os.walk(drive_c)
             for name in subfolders + files if token in name]
    found += [str(p) for p in Path("/").glob(f"*{token}*")]
    found += [str(p) for p in Path.cwd().glob(f"*{token}*")]
    tmp = target.parents[2]
    found += [str(p) for p in tmp.rglob("*") if p.is_file() and p not in allowed
              and target not in p.parents]
    return sorted(found)


@pytest.mark.parametrize("keep_folders", [True, False], ids=["keep folders", "no folders"])
@pytest.mark.parametrize("case", sorted(HOSTILE_NAMES))
def test_hostile_names_stay_inside_the_target_folder(install, tmp_path, case, keep_folders):
    token = "evil" + secrets.token_hex(4)
    stored = HOSTILE_NAMES[case]
    utf8 = isinstance(stored, bytes)
    name = stored.replace(b"X", token.encode()) if utf8 else stored.replace("X", token)
    data = f"payload of {case}".encode()
    target = tmp_path / "outer" / "mid" / "target"
    attribs = cab.ARCHIVE | (UTF_NAME if utf8 else 0)
    files = [cab.File(name, data, attribs=attribs), cab.File("after.txt", b"the file after it")]
    run = install([cab.cabinet(files)], keep_folders=keep_folders, target=target)
    code = run.result.exit_code
    run.result.assert_no_unexpected()
    assert stray_files(token, target, {run.package}) == []
    assert run.working_folders() == []
    written = run.files() if target.exists() else {}
    if case.startswith("long"):
        # Cut short, the name would be another file's; the stub refuses it.
        assert code == 0 or 301 <= code <= 311, run.result.stdout
        assert data not in written.values()
    else:
        assert code == 0, run.result.stdout
        assert data in written.values(), f"{name!r} was made harmless, not lost: {written}"
        assert written.get("after.txt") == b"the file after it"
