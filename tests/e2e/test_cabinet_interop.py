"""Cabinets written by `satchel pack`, read by cabinet tools no one here wrote: cabextract (which
checks every block's checksum), gcab and 7-Zip. The segments are cut out of the package with
pkgformat.py, which reads the layout from the format description alone."""
import os
import random
import shutil
import stat
import struct
import subprocess
import time

import pytest

import harness
import pkgformat as pf
from conftest import file_facts

SEVEN_ZIP = shutil.which("7zz") or shutil.which("7z") or "7zz"

# Times the tests give their files: even seconds, since cabinets keep DOS times (two-second
# steps), and all in the range DOS dates can hold.
MTIME = 1_600_000_000  # 2020-09-13 12:26:40 UTC

# Extraction by each tool into a folder.
EXTRACT = {
    "cabextract": lambda cab, out: ["cabextract", "-q", "-d", str(out), str(cab)],
    "gcab": lambda cab, out: ["gcab", "-x", "-C", str(out), str(cab)],
    "7z": lambda cab, out: [SEVEN_ZIP, "x", "-bd", "-y", f"-o{out}", str(cab)],
}
# The tools that restore times and the read-only bit (gcab restores neither; its listing shows
# them, and test_gcab_lists_times_and_attributes checks that).
RESTORES_TIMES = {"cabextract", "7z"}


@pytest.fixture(autouse=True)
def tools_and_satchel():
    missing = [t for t in ("cabextract", "gcab", SEVEN_ZIP) if not shutil.which(t)]
    if missing:
        pytest.fail(f"{missing} not installed: scripts/setup installs them")
    if not harness.SATCHEL.exists():
        pytest.fail(f"{harness.SATCHEL} is not built")


def utc_env():
    return {**os.environ, "TZ": "UTC"}


def make_tree(root, reverse=False):
    """The payload: texts, an empty file, a read-only file, a large incompressible file and a
    name outside ASCII, made in the given order so that two trees can list differently."""
    rng = random.Random(1234)
    files = {
        "readme.txt": b"Read me first.\r\n" * 40,
        "empty.dat": b"",
        "noise.bin": rng.randbytes(3 * 1024 * 1024 + 1),  # incompressible, 97 blocks
        "Sub dir/table.csv": b"".join(b"%d;%d;%d\n" % (i, i * i, i % 7) for i in range(60000)),
        "Sub dir/deeper/log.txt": b"".join(b"event %d happened\n" % (i % 500) for i in range(20000)),
        "Sub dir/ro.txt": b"read only\n",
        "caf\u00e9 \u20ac.txt": b"cp1252 name\n",
    }
    for name in sorted(files, reverse=reverse):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(files[name])
        os.utime(path, (MTIME, MTIME + 2 * len(name)))
    (root / "Sub dir" / "ro.txt").chmod(0o444)
    return {name: (data, MTIME + 2 * len(name)) for name, data in files.items()}


def pack(out, *args, env=None):
    result = subprocess.run([str(harness.SATCHEL), "pack", "-q", "-o", str(out),
                             "--stub", str(harness.STUB), *map(str, args)],
                            capture_output=True, env=env or utc_env(), timeout=120)
    assert result.returncode == 0, result.stderr.decode()
    return out


def segments(package):
    data = package.read_bytes()
    end, length, sizes, records = pf.read_package(data)
    at, cabs = end + 4 + length, []
    for size in sizes:
        cabs.append(data[at:at + size])
        at += size
    assert at == len(data)
    return cabs, dict(records)


def write_cabs(cabs, folder):
    folder.mkdir()
    paths = []
    for i, cab in enumerate(cabs, 1):
        paths.append(folder / f"segment{i}.cab")
        paths[-1].write_bytes(cab)
    return paths


def extracted(folder):
    """{name: (bytes, mtime, read-only)} of the files below folder, names in Windows-1252 as the
    cabinets store them (the tools write the stored bytes as they are)."""
    out = {}
    for path in folder.rglob("*"):
        if path.is_file():
            name = os.fsencode(path.relative_to(folder)).decode("cp1252")
            st = path.stat()
            out[name] = (path.read_bytes(), int(st.st_mtime), not st.st_mode & stat.S_IWUSR)
    return out


@pytest.mark.parametrize("compression", ["mszip", "none", "lzx", "lzx:15"])
@pytest.mark.parametrize("segment_size", [None, "1MiB"])
def test_every_tool_extracts_the_same_files_bytes_and_times(tmp_path, compression, segment_size):
    tree = make_tree(tmp_path / "src")
    options = ["--compression", compression, "--keep-folders"]
    if segment_size:
        options += ["--segment-size", segment_size]
    cabs, records = segments(pack(tmp_path / "setup.exe", *options, tmp_path / "src"))
    assert records[13] == b"1" and records[149] == 1, "KeepFolders and its OptionFlags bit"
    if segment_size:
        # Files over 1 MiB get a cabinet each; a cabinet of several files stays within 1 MiB.
        assert len(cabs) >= 3
        assert all(len(c) <= 1024 * 1024 for c in cabs if struct.unpack_from("<H", c, 28)[0] > 1)
    else:
        assert len(cabs) == 1
    paths = write_cabs(cabs, tmp_path / "cabs")

    for cab in paths:
        test = subprocess.run(["cabextract", "-t", str(cab)], capture_output=True)
        assert test.returncode == 0 and b"All done, no errors." in test.stdout, test.stdout
    for tool, command in EXTRACT.items():
        out = tmp_path / tool
        out.mkdir()
        for cab in paths:
            result = subprocess.run(command(cab, out), capture_output=True, env=utc_env())
            assert result.returncode == 0, (tool, result.stdout, result.stderr)
        got = extracted(out)
        assert sorted(got) == sorted(tree), tool
        for name, (data, mtime) in tree.items():
            assert got[name][0] == data, (tool, name)
            if tool in RESTORES_TIMES:
                assert got[name][1] == mtime, (tool, name)
                assert got[name][2] == (name == "Sub dir/ro.txt"), (tool, name, "read-only")


def test_gcab_lists_times_and_attributes(tmp_path):
    tree = make_tree(tmp_path / "src")
    (tmp_path / "src" / "noise.bin").unlink()
    del tree["noise.bin"]
    cab, = write_cabs(segments(pack(tmp_path / "p.exe", tmp_path / "src"))[0], tmp_path / "cabs")
    listing = subprocess.run(["gcab", "-l", "-v", str(cab)], capture_output=True, check=True,
                             env=utc_env()).stdout.decode("cp1252").splitlines()
    # Stored names: backslashes, Windows-1252, sorted by their bytes; times in the packer's
    # local time (UTC here); read-only 0x21, others archive 0x20.
    stored = sorted((name.replace("/", "\\"), name) for name in tree)
    assert [n for n, _ in stored] == sorted([n for n, _ in stored], key=lambda n: n.encode("cp1252"))
    assert listing == [
        f"{s} {len(tree[n][0])} {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(tree[n][1]))} "
        f"{'0x21' if n == 'Sub dir/ro.txt' else '0x20'}" for s, n in stored]


def test_times_are_the_packing_machines_local_time(tmp_path):
    make_tree(tmp_path / "src")
    utc = segments(pack(tmp_path / "utc.exe", tmp_path / "src"))[0][0]
    tokyo = segments(pack(tmp_path / "tokyo.exe", tmp_path / "src",
                          env={**os.environ, "TZ": "Asia/Tokyo"}))[0][0]
    assert utc != tokyo
    cabs = write_cabs([utc, tokyo], tmp_path / "cabs")
    times = [subprocess.run(["gcab", "-l", "-v", str(c)], capture_output=True, check=True)
             .stdout.decode("cp1252").splitlines()[0].split()[-3:-1] for c in cabs]
    assert times == [["2020-09-13", "12:27:24"], ["2020-09-13", "21:27:24"]]


def test_packing_is_reproducible_whatever_order_the_folder_lists(tmp_path):
    make_tree(tmp_path / "a")
    make_tree(tmp_path / "b", reverse=True)
    first = pack(tmp_path / "first.exe", "--segment-size", "2MiB", tmp_path / "a").read_bytes()
    again = pack(tmp_path / "again.exe", "--segment-size", "2MiB", tmp_path / "a").read_bytes()
    other = pack(tmp_path / "other.exe", "--segment-size", "2MiB", tmp_path / "b").read_bytes()
    assert first == again == other


def test_password_segments_are_the_same_cabinets_enciphered(tmp_path):
    make_tree(tmp_path / "src")
    (tmp_path / "pw").write_bytes(b"Secret\r\n")
    plain, _ = segments(pack(tmp_path / "plain.exe", "--segment-size", "1MiB", tmp_path / "src"))
    enciphered, records = segments(pack(tmp_path / "pw.exe", "--password-file", tmp_path / "pw",
                                        "--segment-size", "1MiB", tmp_path / "src"))
    assert len(plain) >= 3 and all(not c.startswith(b"MSCF") for c in enciphered)
    # The file's first line without its line end is the password; each segment is enciphered
    # on its own from key byte 0.
    assert records[12] == pf.password_digest(b"Secret").encode()
    assert enciphered == [pf.encipher_segment(c, b"Secret") for c in plain]


@pytest.mark.parametrize("compression", ["mszip", "none", "lzx"])
def test_the_stub_installs_what_satchel_packs(tmp_path, install, compression):
    """The real stub under Wine as the last reader: every file, its folder, time and read-only
    bit, from several segments."""
    tree = make_tree(tmp_path / "src")
    target = tmp_path / "target"
    package = pack(tmp_path / "setup.exe", "--keep-folders", "--segment-size", "1MiB",
                   "--compression", compression, "--target-folder", harness.winpath(target),
                   tmp_path / "src")
    assert len(segments(package)[0]) >= 3
    run = install.run(package, target, env={"TZ": "UTC"})
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == {name: data for name, (data, _) in tree.items()}
    paths = {name: target / name for name in tree}
    facts = file_facts(list(paths.values()))
    for name, (_, mtime) in tree.items():
        attributes, written = facts[paths[name]]
        assert written == (mtime + 11644473600) * 10_000_000, name
        assert bool(attributes & 0x01) == (name == "Sub dir/ro.txt"), name


@pytest.mark.parametrize("window", [15, 16, 17])
@pytest.mark.parametrize("less", [3, 4])
def test_every_tool_reads_repeats_at_the_farthest_offsets_of_the_window(tmp_path, window, less):
    """A unit of random bytes repeated at a distance of 2^W - 3 (which LZX allows and 7-Zip
    26.02 expands one byte wrong) and 2^W - 4 (the farthest satchel sends): every tool gives
    back the input."""
    rng = random.Random(window * 10 + less)
    unit = rng.randbytes((1 << window) - less)
    data = unit * 3
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "repeat.bin").write_bytes(data)
    cabs, _ = segments(pack(tmp_path / "setup.exe", "--compression", f"lzx:{window}",
                            tmp_path / "src" / "repeat.bin"))
    if less == 4:
        assert len(cabs[0]) < len(data) // 2, "the repeats are sent as matches"
    [cab] = write_cabs(cabs, tmp_path / "cabs")
    for tool, command in EXTRACT.items():
        out = tmp_path / tool
        out.mkdir()
        result = subprocess.run(command(cab, out), capture_output=True, env=utc_env())
        assert result.returncode == 0, (tool, result.stdout, result.stderr)
        assert (out / "repeat.bin").read_bytes() == data, tool
