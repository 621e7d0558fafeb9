"""satchel extract: packages unpacked on the host, compared with what the real stub writes under Wine
from the very same package (silent run, /S), file by file: names, bytes, modification times and
the read-only bit. Hostile cabinets come from the python writers in cabinets.py."""
import os
import random
import stat
import struct
import subprocess

import pytest

import cabinets as cab
import harness
import pkgformat as pf

SATCHEL = harness.SATCHEL
SATCHEL_EXE = harness.BIN / "satchel.exe"  # the Windows build, run under Wine
UTC = {"TZ": "UTC"}  # the stub's DOS times are local times: one zone for both sides
EXIT_BAD_INPUT, EXIT_NOT_A_PACKAGE, EXIT_DAMAGED = 2, 3, 4


def satchel(*args, cwd=None):
    return subprocess.run([str(SATCHEL), *map(str, args)], capture_output=True, timeout=120,
                          cwd=cwd, env={**os.environ, **UTC})


def extract(package, folder, *options):
    result = satchel("extract", package, "-d", folder, *options)
    assert result.returncode == 0, result.stderr.decode()
    return result


def pack(out, *options):
    result = satchel("pack", "-q", "-o", out, "--stub", harness.STUB, *options)
    assert result.returncode == 0, result.stderr.decode()
    return out


def facts(folder):
    """{relative path: (bytes, mtime, writable)} of every file below FOLDER."""
    out = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            st = path.stat()
            out[path.relative_to(folder).as_posix()] = (
                path.read_bytes(), int(st.st_mtime), bool(st.st_mode & stat.S_IWUSR))
    return out


def stub_tree(install, package, target):
    run = install.run(package, target, env=UTC)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    return facts(target)


def payload(root):
    """A payload with folders, a read-only file, an empty file, odd names and set times."""
    files = {
        "readme.txt": cab.text(1, 3000),
        "bin/tool.dll": cab.noise(2, 70000),
        "bin/data/table.dat": cab.text(3, 90000),
        "docs/Caf\u00e9 \u20ac.txt": b"caf\xe9\r\n",
        "empty.txt": b"",
    }
    for i, (name, data) in enumerate(files.items()):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (0, 946684800 + 86400 * 400 * i + 7))  # odd seconds are stored one lower
    (root / "readme.txt").chmod(0o444)
    return files


@pytest.fixture
def built(tmp_path):
    root = tmp_path / "files"
    return root, payload(root)


@pytest.mark.parametrize("options", [
    ["--keep-folders"],
    [],  # flat: the stub puts every file straight into the target folder
    ["--keep-folders", "--segment-size", "40KiB", "--compression", "none"],
], ids=["keep-folders", "flat", "segments"])
def test_extract_gives_the_files_the_stub_writes(tmp_path, install, built, options):
    root, files = built
    target = tmp_path / "target"
    package = pack(tmp_path / "setup.exe", "--target-folder", harness.winpath(target), *options,
                   root)
    extract(package, tmp_path / "out")
    mine = facts(tmp_path / "out")
    assert mine == stub_tree(install, package, target)

    names = files if "--keep-folders" in options else {n.rsplit("/", 1)[-1]: d for n, d in files.items()}
    assert {name: data for name, (data, _, _) in mine.items()} == names
    assert not mine["readme.txt"][2] and mine["empty.txt"][2], "read-only as stored, others not"
    stamp = int((root / "empty.txt").stat().st_mtime)
    assert mine["empty.txt"][1] == stamp - stamp % 2, "the DOS time, two-second steps"


# Names a hostile cabinet may hold, and names that Windows takes for one.
HOSTILE = [
    ("..\\..\\escape.txt", b"climbs"),
    ("C:\\Windows\\drive.txt", b"drive"),
    ("/abs/slash.txt", b"slash"),
    ("sub\\CON", b"device"),
    ("sub\\nul.txt", b"device with extension"),
    ("x:stream.txt", b"colon"),
    ("dots. . .", b"trailing"),
    ("sub\\Case.txt", b"first"),
    ("SUB\\CASE.TXT", b"second, same file"),
    ("caf\xe9\\\x80uro.txt", b"cp1252"),
    ("..\\.", b"nothing left"),
    ("a\\b\\\\c.txt", b"doubled separator"),
]


@pytest.mark.parametrize("keep", [True, False], ids=["keep-folders", "flat"])
def test_hostile_names_land_where_the_stub_puts_them(tmp_path, install, keep):
    files = [cab.File(name.encode("latin-1"), data, stamp=cab.dos_datetime(2010, 1, 2, 3, 4, 6),
                      attribs=cab.ARCHIVE | (cab.READONLY if i == 3 else 0))
             for i, (name, data) in enumerate(HOSTILE)]
    target = tmp_path / "target"
    records = [("TargetFolder", harness.winpath(target))]
    if keep:
        records += [("KeepFolders", "1"), ("OptionFlags", 1)]
    package = tmp_path / "hostile.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(), records,
                                   [cab.cabinet(files, cab.MSZIP)]))
    result = extract(package, tmp_path / "out")
    mine = facts(tmp_path / "out")
    assert mine == stub_tree(install, package, target)
    assert not any(p.name == "escape.txt" for p in tmp_path.glob("*")), "nothing outside DIR"
    stderr = result.stderr.decode()
    assert "..\\\\. skipped" in stderr and "leaves nothing to write" in stderr
    assert "replaces the file of the same name" in stderr
    if keep:
        assert set(mine) == {"escape.txt", "Windows/drive.txt", "abs/slash.txt", "sub/_CON",
                             "sub/_nul.txt", "x_stream.txt", "dots", "sub/Case.txt",
                             "caf\u00e9/\u20acuro.txt", "a/b/c.txt"}
        assert mine["sub/Case.txt"][0] == b"second, same file"

    listing = satchel("extract", package, "--list").stdout.decode()
    assert "escape.txt" in listing and "(..\\\\. skipped:" in listing
    assert not (tmp_path / "hostile").exists(), "--list writes nothing"


def test_password_package_extracts_only_with_its_password(tmp_path, install, built):
    root, files = built
    (tmp_path / "pw").write_bytes(b"S3cret pass\r\nsecond line is not the password\n")
    (tmp_path / "wrong").write_bytes(b"s3cret pass\n")
    package = pack(tmp_path / "locked.exe", "--keep-folders", "--segment-size", "40KiB",
                   "--password-file", tmp_path / "pw", root)
    extract(package, tmp_path / "out", "--password-file", tmp_path / "pw")
    # The same package without a password, run by the stub, gives the same files: the
    # deciphered segments are the cabinets.
    target = tmp_path / "target"
    twin = pack(tmp_path / "twin.exe", "--keep-folders", "--segment-size", "40KiB",
                "--target-folder", harness.winpath(target), root)
    assert facts(tmp_path / "out") == stub_tree(install, twin, target)

    for options, message in [
            ([], b"the package asks for a password"),
            (["--password-file", tmp_path / "wrong"], b"The password is not correct. Run the "
             b"package again and type it exactly; case matters.")]:
        refused = satchel("extract", package, "-d", tmp_path / "refused", *options)
        assert refused.returncode == EXIT_BAD_INPUT and message in refused.stderr, refused.stderr
        assert not (tmp_path / "refused").exists(), "nothing written"


def test_empty_password_digest_matches_the_stubs_silent_run(tmp_path, install, built):
    # The digest of the empty password, segments not enciphered: the stub's silent run (whose
    # password is empty) installs, and so does extract with an empty first line.
    root, _ = built
    target = tmp_path / "target"
    package = pack(tmp_path / "p.exe", "--password-digest", pf.password_digest(b""),
                   "--target-folder", harness.winpath(target), "--keep-folders", root)
    (tmp_path / "empty").write_bytes(b"\n")
    extract(package, tmp_path / "out", "--password-file", tmp_path / "empty")
    assert facts(tmp_path / "out") == stub_tree(install, package, target)


def szdd(data):
    """An SZDD file of literals only, as a plain COMPRESS could write it."""
    body = b"".join(b"\xff" + data[i:i + 8] for i in range(0, len(data), 8))
    return b"SZDD\x88\xf0\x27\x33A\0" + struct.pack("<I", len(data)) + body


@pytest.mark.parametrize("welcome, name", [
    (b"{\\rtf1\\ansi Welcome to {\\b Demo}.}" + b" " * 300, "welcome.rtf"),
    (b"Welcome.\r\n" * 50, "welcome.txt"),
])
def test_side_files_are_expanded_into_dot_satchel(tmp_path, welcome, name):
    sides = {"language.ini": b"[Strings]\r\n" + b"301=Hallo\r\n" * 200,
             name: welcome,
             "extension.dll": b"MZ" + bytes(range(256)) * 40}
    (tmp_path / "lang.ini").write_bytes(sides["language.ini"])
    (tmp_path / "welcome").write_bytes(welcome)
    (tmp_path / "ext.dll").write_bytes(szdd(sides["extension.dll"]))  # SZDD as given: kept
    package = pack(tmp_path / "s.exe", "--language-file", tmp_path / "lang.ini", "--welcome-text",
                   tmp_path / "welcome", "--extension-library", tmp_path / "ext.dll")
    records = dict(pf.read_package(package.read_bytes())[3])
    assert all(records[tag][:4] == b"SZDD" for tag in (14, 15, 16)), "compressed when smaller"
    assert records[14] == szdd(sides["extension.dll"])
    extract(package, tmp_path / "out")
    got = {path: data for path, (data, _, _) in facts(tmp_path / "out").items()}
    assert got == {f".satchel/{n}": d for n, d in sides.items()}


def test_listing_shows_sizes_times_and_names_as_written(tmp_path, built):
    root, files = built
    package = pack(tmp_path / "l.exe", "--keep-folders", "--language-file", root / "readme.txt",
                   root)
    result = satchel("extract", package, "--list")
    assert result.returncode == 0, result.stderr.decode()
    lines = result.stdout.decode().splitlines()
    assert lines[0].split() == ["size", "modified", "name"]
    table = {line[33:]: line[:33].split() for line in lines[1:-1]}
    assert table["docs/Caf\u00e9 \u20ac.txt"][0] == "6"
    assert table["readme.txt (read-only)"][0] == "3000"
    assert table[".satchel/language.ini"] == ["3000", "-"]
    date, time = table["bin/tool.dll"][1:]
    assert date.startswith("20") and len(time) == 8
    assert lines[-1] == f"{len(files)} files, {sum(map(len, files.values()))} bytes"
    assert not (tmp_path / "l").exists()


def test_folder_must_be_new_or_empty_and_links_in_it_are_not_followed(tmp_path, built):
    root, _ = built
    package = pack(tmp_path / "f.exe", "--keep-folders", root)
    out, outside = tmp_path / "out", tmp_path / "outside"
    outside.mkdir()
    (outside / "tool.dll").write_bytes(b"keep me")
    out.mkdir()
    (out / "bin").symlink_to(outside)
    refused = satchel("extract", package, "-d", out)
    assert refused.returncode == EXIT_BAD_INPUT and b"not empty" in refused.stderr
    forced = satchel("extract", package, "-d", out, "--force")
    assert forced.returncode == 1 and b"symbolic link" in forced.stderr, forced.stderr
    assert sorted(p.name for p in outside.iterdir()) == ["tool.dll"]
    assert (outside / "tool.dll").read_bytes() == b"keep me"

    # A link in place of a file is replaced by the file, never written through.
    (out / "bin").unlink()
    (out / "readme.txt").symlink_to(outside / "tool.dll")
    extract(package, out, "--force")
    assert not (out / "readme.txt").is_symlink()
    assert (outside / "tool.dll").read_bytes() == b"keep me"

    # The default folder: the package's name without .exe, in the current folder.
    (tmp_path / "cwd").mkdir()
    assert satchel("extract", package, "-q", cwd=tmp_path / "cwd").returncode == 0
    assert (tmp_path / "cwd" / "f" / "bin" / "tool.dll").exists()


# The package-level damage is what inspect reports too (same code); inspect does not read the
# cabinets, so for the last two it says 0.
@pytest.mark.parametrize("make, code, message, inspect_code", [
    (lambda stub: stub, EXIT_NOT_A_PACKAGE, b"nothing follows the PE image", EXIT_NOT_A_PACKAGE),
    (lambda stub: pf.package(stub, [("Title", "t")])[:-3], EXIT_DAMAGED, b"runs past the end",
     EXIT_DAMAGED),
    (lambda stub: pf.package(stub, raw_block=b"XYZ\0"), EXIT_NOT_A_PACKAGE, b"signature",
     EXIT_NOT_A_PACKAGE),
    (lambda stub: pf.package(stub, [], [b"MSCF" + bytes(40)])[:-4], EXIT_DAMAGED,
     b"segment 1 (44 bytes", EXIT_DAMAGED),
    (lambda stub: pf.package(stub, [], [b"not a cabinet at all, but long enough" * 2]),
     EXIT_DAMAGED, b"segment 1 is not a cabinet; the stub stops there (code 10)", 0),
    (lambda stub: pf.package(stub, [], [cab.cabinet([cab.File("a", b"x" * 100)])[:-40]]),
     EXIT_DAMAGED, b"segment 1: a does not expand", 0),
], ids=["no-data", "cut-block", "signature", "cut-segment", "no-cabinet", "cut-cabinet"])
def test_damaged_packages_give_distinct_errors_and_leave_no_part(tmp_path, make, code, message,
                                                                inspect_code):
    package = tmp_path / "bad.exe"
    package.write_bytes(make(harness.STUB.read_bytes()))
    result = satchel("extract", package, "-d", tmp_path / "out")
    assert result.returncode == code and message in result.stderr, result.stderr
    assert satchel("inspect", package).returncode == inspect_code
    assert list((tmp_path / "out").rglob("*")) == [] if (tmp_path / "out").exists() else True, \
        "a file that does not expand is not left half written"


def satchel_exe(*args):
    """satchel.exe, the Windows build, under Wine; paths are given as Path and passed as Windows
    paths."""
    return subprocess.run([str(harness.WINE_RUN), str(SATCHEL_EXE),
                           *(harness.winpath(a) if isinstance(a, os.PathLike) else a
                             for a in args)],
                          capture_output=True, timeout=120, env=harness.wine_env(UTC))


# --force over files of a run before: a replacement that fails half-way (a damaged block, a
# full disk) leaves the old file as it was, byte for byte, and no temporary file; the files
# before it are written. The Windows build renames through its own handle, the Linux one by
# rename().
@pytest.mark.parametrize("tool", [satchel, satchel_exe], ids=["satchel", "satchel.exe"])
@pytest.mark.parametrize("cause, code, message", [
    ("damaged block", EXIT_DAMAGED, b"segment 1: big.bin does not expand"),
    ("full disk", 1, b"big.bin cannot be written"),
])
def test_force_keeps_the_old_file_when_its_replacement_fails(tmp_path, mount_tmpfs, tool, cause,
                                                             code, message):
    out = tmp_path / "out"
    out.mkdir()
    if cause == "full disk":
        mount_tmpfs(out, 1 << 20)
    old = {"first.txt": b"the first file before\n", "big.bin": b"the old file\n" * 1000}
    for name, data in old.items():
        (out / name).write_bytes(data)
    (out / "big.bin").chmod(0o444)
    files = [cab.File("first.txt", b"first, new"), cab.File("big.bin", cab.noise(7, 2 << 20))]
    cabinet = cab.cabinet(files, cab.MSZIP)
    if cause == "damaged block":
        cabinet = cabinet[:-40]
    package = tmp_path / "p.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(), [], [cabinet]))
    result = tool("extract", package, "-d", out, "--force")
    assert result.returncode == code and message in result.stderr, result.stderr
    assert (out / "big.bin").read_bytes() == old["big.bin"], "the old file, byte for byte"
    assert (out / "first.txt").read_bytes() == b"first, new"
    assert sorted(p.name for p in out.iterdir()) == ["big.bin", "first.txt"], "no temporary file"

    # Whole, the replacement takes the read-only old file's place.
    if cause == "full disk":
        (out / "first.txt").unlink()
        files = [cab.File("big.bin", b"the new file")]
        package.write_bytes(pf.package(harness.STUB.read_bytes(), [], [cab.cabinet(files)]))
        assert tool("extract", package, "-d", out, "--force").returncode == 0
        assert [(p.name, p.read_bytes()) for p in out.iterdir()] == [("big.bin", b"the new file")]


@pytest.mark.parametrize("compression", [cab.NONE, cab.MSZIP], ids=["stored", "mszip"])
def test_cabinet_set_across_segments_is_followed_as_the_stub_follows_it(tmp_path, install,
                                                                        compression):
    # The file that spans segments 1 and 2 is read across them; segment 2 then begins with that
    # same file continued, which was written with segment 1 and is passed over.
    one, two = cab.spanning_pair(cab.File("first.txt", b"first " * 200),
                                 cab.File("span.bin", bytes(range(256)) * 600),
                                 cab.File("last.txt", b"last " * 10), compression=compression)
    target = tmp_path / "target"
    package = tmp_path / "set.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(),
                                   [("TargetFolder", harness.winpath(target))], [one, two]))
    result = satchel("extract", package, "-d", tmp_path / "out")
    assert result.returncode == 0, result.stderr
    run = install.run(package, target, env=UTC)
    assert run.result.exit_code == 0, run.result.stdout
    mine = facts(tmp_path / "out")
    assert mine == facts(target)
    assert mine["span.bin"][0] == bytes(range(256)) * 600 and "last.txt" in mine


def test_extract_never_replaces_the_package_it_reads(tmp_path):
    (tmp_path / "files").mkdir()
    (tmp_path / "files" / "setup.exe").write_bytes(b"the payload's own setup.exe")
    (tmp_path / "here").mkdir()
    package = pack(tmp_path / "here" / "setup.exe", tmp_path / "files")
    before = package.read_bytes()
    result = satchel("extract", package, "-d", tmp_path / "here", "--force")
    assert result.returncode == 1 and b"it is the package" in result.stderr, result.stderr
    assert package.read_bytes() == before


def fnv1a(data):
    value = 2166136261
    for b in data:
        value = ((value ^ b) * 16777619) & 0xFFFFFFFF
    return value


def test_the_stub_expands_our_szdd_side_files_to_what_extract_writes(tmp_path, install):
    # The test extension logs the size and FNV-1a hash of the file the stub loaded: Windows' LZ
    # routines (Wine's lz32 here) expanded satchel's SZDD data into exactly the library given.
    library = harness.FIXTURES / "extension-full.dll"
    target, log = tmp_path / "target", tmp_path / "ext.log"
    package = pack(tmp_path / "x.exe", "--extension-library", library, "--extension-hooks",
                   "start,end", "--target-folder", harness.winpath(target))
    records = dict(pf.read_package(package.read_bytes())[3])
    assert records[14][:4] == b"SZDD" and len(records[14]) < library.stat().st_size
    run = install.run(package, target, env={"SATCHEL_EXT_LOG": harness.winpath(log)})
    assert run.result.exit_code == 0, run.result.stdout
    loads = [line.split() for line in log.read_text().splitlines() if line.startswith("load ")]
    assert len(loads) == 1
    extract(package, tmp_path / "out")
    written = (tmp_path / "out" / ".satchel" / "extension.dll").read_bytes()
    assert written == library.read_bytes()
    assert (int(loads[0][1]), int(loads[0][2], 16)) == (len(written), fnv1a(written))


def test_verbose_names_each_file_and_quiet_says_nothing(tmp_path, built):
    root, files = built
    package = pack(tmp_path / "v.exe", "--keep-folders", "--language-file", root / "readme.txt",
                   root)
    loud = extract(package, tmp_path / "loud", "-v")
    assert sorted(loud.stdout.decode().splitlines()[:-1]) == sorted(
        list(files) + [".satchel/language.ini"])
    assert loud.stdout.decode().splitlines()[-1].startswith(
        f"satchel: extracted {len(files)} files (")
    quiet = extract(package, tmp_path / "quiet", "-q")
    assert (quiet.stdout, quiet.stderr) == (b"", b"")
