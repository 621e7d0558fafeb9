"""Packages packed with LZX (`--compression lzx[:N]`, manifest key `compression`): the window
named in each folder's type, the stub installing them under Wine (a password package through its
wizard), the same bytes from satchel on Linux, from a second run and from satchel.exe, and text
on which the compressor once wrote a wrong match, read back by libmspack and cabextract. The
cabinet tools reading them, and the stub installing a segmented KeepFolders package, are rows of
the tables in test_cabinet_interop.py; real files through every reader are in
test_real_files.py."""
import random
import struct
import subprocess

import pytest

import harness
from conftest import file_facts
from test_cabinet_interop import extracted, make_tree, pack, segments, utc_env, write_cabs
from test_installed_tool import run_linux, run_windows
from word_text import word_lines


def folder_types(cab):
    """The compression type of each folder of a cabinet."""
    folders = struct.unpack_from("<H", cab, 26)[0]
    return [struct.unpack_from("<H", cab, 36 + 8 * i + 6)[0] for i in range(folders)]


def tree_with_program(root):
    """make_tree's files and a real x86 program, whose CALLs the E8 translation rewrites."""
    tree = make_tree(root)
    program = harness.STUB.read_bytes()
    (root / "bin").mkdir()
    (root / "bin" / "program.exe").write_bytes(program)
    return tree, program


@pytest.mark.parametrize("given, window", [
    (["--compression", "lzx"], 21),
    (["--compression", "lzx:21"], 21),
    (["--compression", "lzx:15"], 15),
    (["--compression", "lzx:18"], 18),
    ("manifest", 16),
])
def test_the_window_goes_into_every_folder_type_and_cabextract_checks_it(tmp_path, given, window):
    tree_with_program(tmp_path / "src")
    if given == "manifest":
        (tmp_path / "satchel.toml").write_text(f'compression = "lzx:{window}"\n')
        given = ["--manifest", tmp_path / "satchel.toml"]
    cabs, _ = segments(pack(tmp_path / "setup.exe", *given, "--segment-size", "2MiB",
                            tmp_path / "src"))
    assert len(cabs) >= 2
    for cab, path in zip(cabs, write_cabs(cabs, tmp_path / "cabs")):
        assert folder_types(cab) == [0x0003 | window << 8] * len(folder_types(cab))
        test = subprocess.run(["cabextract", "-t", str(path)], capture_output=True)
        assert test.returncode == 0 and b"All done, no errors." in test.stdout, test.stdout


@pytest.mark.parametrize("value", ["lzx:14", "lzx:22", "lzx:", "lzx:021", "LZX", "lzx21"])
def test_a_window_outside_15_to_21_is_refused_by_name(tmp_path, value):
    (tmp_path / "a.txt").write_bytes(b"a")
    result = subprocess.run([str(harness.SATCHEL), "pack", "-o", str(tmp_path / "out.exe"),
                             "--stub", str(harness.STUB), "--compression", value,
                             str(tmp_path / "a.txt")], capture_output=True)
    assert result.returncode == 2
    assert f"--compression: '{value}' is not a compression; give mszip, none, lzx or lzx:N " \
           f"(N the window's power of two, 15 to 21)".encode() in result.stderr
    assert not (tmp_path / "out.exe").exists()


def test_lzx_is_smaller_than_mszip_and_every_tool_reads_the_program_alike(tmp_path):
    tree, program = tree_with_program(tmp_path / "src")
    sizes, outs = {}, {}
    for compression in ("mszip", "lzx"):
        cabs, _ = segments(pack(tmp_path / f"{compression}.exe", "--compression", compression,
                                "--keep-folders", tmp_path / "src"))
        sizes[compression] = sum(map(len, cabs))
        cab, = write_cabs(cabs, tmp_path / f"cabs-{compression}")
        out = tmp_path / f"out-{compression}"
        out.mkdir()
        subprocess.run(["cabextract", "-q", "-d", str(out), str(cab)], check=True, env=utc_env())
        outs[compression] = extracted(out)
    assert sizes["lzx"] < sizes["mszip"]
    assert outs["lzx"] == outs["mszip"]
    assert outs["lzx"]["bin/program.exe"][0] == program


def test_a_password_package_installs_through_its_wizard(tmp_path, install, display):
    tree, program = tree_with_program(tmp_path / "src")
    (tmp_path / "pw").write_bytes(b"Secret\r\n")
    target = tmp_path / "target"
    package = pack(tmp_path / "setup.exe", "--compression", "lzx", "--password-file",
                   tmp_path / "pw", "--keep-folders", "--segment-size", "1MiB",
                   "--target-folder", harness.winpath(target), tmp_path / "src")
    assert len(segments(package)[0]) >= 3
    install.passwords[package] = "Secret"
    run = install.run(package, target, args="", env={"TZ": "UTC"},
                      script=[harness.WIZARD, "expect Setup", "press OK"])
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_script_ok()
    assert harness.box_text(run.result.windows[-1]) == harness.FINISHED
    expected = {name: data for name, (data, _) in tree.items()}
    assert run.files() == {**expected, "bin/program.exe": program}
    facts = file_facts([target / name for name in tree])
    for name, (_, mtime) in tree.items():
        assert facts[target / name][1] == (mtime + 11644473600) * 10_000_000, name


def test_satchel_exe_under_wine_packs_the_bytes_of_the_linux_build(tmp_path):
    tree_with_program(tmp_path / "src")
    options = ["--compression", "lzx:17", "--keep-folders", "--segment-size", "1MiB"]
    run_linux("pack", "-q", "-o", tmp_path / "linux.exe", *options, tmp_path / "src")
    run_linux("pack", "-q", "-o", tmp_path / "again.exe", *options, tmp_path / "src")
    run_windows("pack", "-q", "-o", harness.winpath(tmp_path / "windows.exe"), *options,
                harness.winpath(tmp_path / "src"))
    linux = (tmp_path / "linux.exe").read_bytes()
    assert linux == (tmp_path / "again.exe").read_bytes()
    assert linux == (tmp_path / "windows.exe").read_bytes()


def first_difference(expected, got):
    """The offset of the first byte where GOT differs from EXPECTED (the shorter one's length if
    one is the other's start), or None when they are equal."""
    if expected == got:
        return None
    return next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b),
                min(len(expected), len(got)))


@pytest.mark.parametrize("window", [15, 16, 21])
def test_words_text_comes_back_byte_for_byte(tmp_path, window):
    """The start of bench/extract's words set (words00.txt, seed 96): lines of a few words drawn
    afresh, where the compressor once put a match of 13 bytes into the stream whose bytes agreed
    for only 8, so that byte 263,192 and the three after it came back wrong in every reader."""
    data = word_lines(random.Random(96), 263_300)
    (tmp_path / "words.txt").write_bytes(data)
    package = pack(tmp_path / "p.exe", "--compression", f"lzx:{window}", "--target-folder",
                   "C:\\t", tmp_path / "words.txt")
    # satchel extract expands through libmspack, as the stub does.
    subprocess.run([str(harness.SATCHEL), "extract", "-q", str(package), "-d", str(tmp_path / "x")],
                   check=True, capture_output=True)
    cab, = write_cabs(segments(package)[0], tmp_path / "cabs")
    subprocess.run(["cabextract", "-q", "-d", str(tmp_path / "cx"), str(cab)], check=True,
                   capture_output=True)
    for reader in ("x", "cx"):
        got = (tmp_path / reader / "words.txt").read_bytes()
        at = first_difference(data, got)
        assert at is None, f"{reader}: differs from offset {at} of {len(data)}: " \
            f"{got[at - 8:at + 8]!r} for {data[at - 8:at + 8]!r}"
