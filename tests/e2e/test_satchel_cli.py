"""satchel pack and satchel inspect, run as a package author runs them.

The packages are read back by pkgformat.py, a small reader of the package layout written from the
format description alone (PE section table, settings length, RollingXor and nibble flip, "SAT"), so a
fault shared by satchel's writer and reader cannot hide. No Wine: the stub is a generated PE32.
harness.BIN (SATCHEL_BIN) names the folder of the built programs; a missing satchel fails.
"""
import json
import os
import random
import re
import signal
import shutil
import stat
import struct
import subprocess
import time
import zlib

import pytest

import harness
from pkgformat import make_pe, pe_image_end, read_package, scramble
from pkgformat import block as block_bytes

REPO = harness.REPO
SATCHEL = harness.SATCHEL

EXIT_IO, EXIT_BAD_INPUT, EXIT_NOT_A_PACKAGE, EXIT_DAMAGED = 1, 2, 3, 4


@pytest.fixture(autouse=True)
def satchel_is_built():
    if not SATCHEL.exists():
        pytest.fail(f"{SATCHEL} is not built: run make build, or point SATCHEL_BIN at its folder")


# ---- running satchel ---------------------------------------------------------------------------

def run(*args, binary=SATCHEL, timeout=60, **kwargs):
    return subprocess.run([str(binary), *map(str, args)], capture_output=True, timeout=timeout,
                          **kwargs)


@pytest.fixture
def stub(tmp_path):
    path = tmp_path / "stub.exe"
    path.write_bytes(make_pe())
    return path


def pack(tmp_path, stub, *options, name="out.exe"):
    out = tmp_path / name
    result = run("pack", "-o", out, "--stub", stub, *options)
    assert result.returncode == 0, result.stderr.decode()
    return out


def inspect_json(path):
    result = run("inspect", "--json", path)
    assert result.returncode == 0, result.stderr.decode()
    return json.loads(result.stdout)


def password_digest(password):
    """CRC-32 of the bytes, then each byte shifted within itself and XORed with a constant."""
    crc = zlib.crc32(password)
    folds = ((1, 0x6B), (-2, 0xD4), (3, 0x1F), (-1, 0xA2))
    digest = 0
    for i, (shift, xor) in enumerate(folds):
        b = (crc >> (8 * i)) & 0xFF
        b = (b << shift) & 0xFF if shift > 0 else b >> -shift
        digest |= (b ^ xor) << (8 * i)
    return digest


# ---- pack and inspect --------------------------------------------------------------------------

SZDD = b"SZDD\x88\xf0\x27\x33" + b"A\0\x05\0\0\0" + b"\xffhello"


def szdd_expand(data):
    """The bytes of an SZDD file (Microsoft's COMPRESS): flag bytes of 8 items, bit set = a literal,
    clear = a match of 3..18 bytes from a 4096-byte ring of spaces first written at 4080."""
    assert data[:8] == b"SZDD\x88\xf0\x27\x33" and data[8:9] == b"A"
    length, = struct.unpack_from("<I", data, 10)
    ring, pos, out, at = bytearray(b" " * 4096), 4096 - 16, bytearray(), 14
    while at < len(data):
        flags, at = data[at], at + 1
        for bit in range(8):
            if at >= len(data):
                break
            if flags >> bit & 1:
                run, at = data[at:at + 1], at + 1
            else:
                match = data[at] | (data[at + 1] & 0xF0) << 4
                run = bytearray()
                for i in range((data[at + 1] & 0x0F) + 3):
                    run.append(ring[(match + i) & 4095])
                    ring[pos] = run[-1]
                    pos = (pos + 1) & 4095
                at += 2
                out += run
                continue
            ring[pos] = run[0]
            pos = (pos + 1) & 4095
            out += run
    assert len(out) == length
    return bytes(out)

TEXT_OPTIONS = {  # option: (tag, value)
    "--start-question": (1, b"Install now?"),
    "--info-text": (2, b""),  # empty but present: still adds the information page
    "--summary-detail2": (3, b"d2"),
    "--title": (4, "Caf\u00e9 \"Pro\"\t\\".encode("latin-1")),
    "--summary-detail1": (5, b"d1"),
    "--summary-detail4": (6, b"d4"),
    "--run-command": (7, b"setup.exe"),
    "--run-arguments": (8, b"/quiet /log:x"),
    "--target-folder": (9, b"%6%\\Demo"),
    "--summary-detail3": (10, b"d3"),
    "--summary-detail6": (11, b"d6"),
    "--summary-detail5": (17, b"d5"),
}


@pytest.fixture
def full_package(tmp_path, stub):
    # The library compresses (satchel stores it SZDD), the short language file does not, and the
    # welcome text is SZDD already: stored as given.
    files = {"--extension-library": (14, b"MZ" + bytes(range(256)) * 3),
             "--language-file": (15, b"[1]\r\n301=Hallo\r\n"),
             "--welcome-text": (16, SZDD)}
    options = []
    for option, (_, value) in TEXT_OPTIONS.items():
        options += [option, os.fsdecode(value)]
    for option, (tag, data) in files.items():
        (tmp_path / f"side{tag}").write_bytes(data)
        options += [option, tmp_path / f"side{tag}"]
    options += ["--password", "Secret!", "--keep-folders", "--no-welcome", "--option-flags", "0x10",
                "--run-show-mode", "0", "--version-number", "123", "--summary-choice", "255",
                "--extension-hooks", "end,start"]
    expected = {tag: value for tag, value in TEXT_OPTIONS.values()}
    expected.update({tag: data for tag, data in files.values()})
    expected.update({12: b"%08X" % password_digest(b"Secret!"), 13: b"1",
                     148: 0, 149: 0x13, 150: 123, 151: 255, 152: 5})
    return pack(tmp_path, stub, *options), expected


def test_every_record_is_written_once_in_tag_order_as_the_layout_says(full_package, stub):
    path, expected = full_package
    data = path.read_bytes()
    end, length, sizes, records = read_package(data)

    stub_bytes = stub.read_bytes()
    assert end == pe_image_end(stub_bytes) == len(stub_bytes)
    assert data[:end] == stub_bytes
    assert sizes == [] and len(data) == end + 4 + length, "no segments yet, nothing after the block"
    assert [tag for tag, _ in records] == sorted(expected)
    stored = dict(records)
    assert stored[14][:8] == SZDD[:8] and len(stored[14]) < len(expected[14])
    assert stored[14][9:10] == b"4", "the missing last character of the name 'side14'"
    assert szdd_expand(stored[14]) == expected[14]
    stored[14] = expected[14]
    assert stored == expected


def test_inspect_reports_every_record_as_packed(full_package):
    path, expected = full_package
    report = inspect_json(path)
    end, length, _, _ = read_package(path.read_bytes())
    assert (report["image_end"], report["settings_length"], report["segment_count"]) == (end, length, 0)
    assert report["segments"] == [] and report["segments_end"] == report["file_size"]

    by_tag = {r["tag"]: r for r in report["records"]}
    assert [r["tag"] for r in report["records"]] == sorted(expected)
    for tag, value in expected.items():
        record = by_tag[tag]
        if record["kind"] == "text":
            assert record["text"].encode("latin-1") == value
        elif record["kind"] == "file" and tag == 14:
            assert record["encoding"] == "SZDD" and record["size"] < len(value)
        elif record["kind"] == "file":
            assert record["size"] == len(value)
            assert record["encoding"] == ("SZDD" if value.startswith(b"SZDD") else "plain")
        else:
            assert record["kind"] == "byte" and record["value"] == value
    assert by_tag[12]["digest"] == password_digest(b"Secret!")
    assert by_tag[149]["flags"] == ["keep-folders", "no-welcome", "bit 4"]
    assert by_tag[152]["hooks"] == ["start", "end"]
    assert [by_tag[t]["name"] for t in (4, 9, 13, 16, 148, 152)] == [
        "Title", "TargetFolder", "KeepFolders", "WelcomeText", "RunShowMode", "ExtensionHooks"]

    text = run("inspect", path).stdout.decode()
    for line in [f"image end (E)        {end}", f"settings length (L)  {length}",
                 "segments             0", "Title            \"Caf\\xE9 \\\"Pro\\\"\\t\\\\\"",
                 "InfoText         \"\"", "OptionFlags      19 (keep-folders, no-welcome, bit 4)",
                 "ExtensionHooks   5 (start, end)", "VersionNumber    123 (shown as 12.3)",
                 "RunShowMode      0 (shown)", f"WelcomeText      {len(SZDD)} bytes, SZDD",
                 "LanguageFile     16 bytes, plain"]:
        assert line in text, f"missing {line!r} in:\n{text}"


def test_pack_is_reproducible_and_drops_what_the_stub_already_carries(tmp_path, stub):
    options = ["--title", "Same", "--password", "pw", "--version-number", "7"]
    first = pack(tmp_path, stub, *options, name="first.exe").read_bytes()
    second = pack(tmp_path, stub, *options, name="second.exe").read_bytes()
    assert first == second

    # An older package as the stub: its settings go, only the PE image is kept.
    again = pack(tmp_path, tmp_path / "second.exe", *options, name="third.exe").read_bytes()
    assert again == first
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "first.exe", "second.exe", "stub.exe", "third.exe"]


def test_image_end_follows_the_section_table_not_the_file_size(tmp_path):
    # Sections not in file order; the image ends at the first section's offset plus all sizes.
    stub = tmp_path / "odd.exe"
    stub.write_bytes(make_pe(sections=((0x400, 0x80), (0x200, 0x100), (0x600, 0x20))) + b"JUNK" * 9)
    data = pack(tmp_path, stub, "--title", "t").read_bytes()
    end = 0x400 + 0x80 + 0x100 + 0x20
    assert read_package(data)[0] == end
    assert data[:end] == stub.read_bytes()[:end]


@pytest.mark.parametrize("options, tag, value", [
    (["--extension-hooks", "start,file,end"], 152, 7),
    (["--extension-hooks", "file"], 152, 2),
    (["--extension-hooks", "0x06"], 152, 6),
    (["--extension-hooks", "0"], 152, 0),
    (["--version-number", "010"], 150, 10),  # decimal, not octal
    (["--run-show-mode", "0xFF"], 148, 255),
    (["--option-flags", "4", "--no-welcome"], 149, 6),
    (["--keep-folders"], 149, 1),
    (["--password-digest", " 0x1a2b"], 12, b" 0x1a2b"),
    (["--password", "a"], 12, b"%08X" % password_digest(b"a")),
])
def test_option_values_become_record_values(tmp_path, stub, options, tag, value):
    records = dict(read_package(pack(tmp_path, stub, *options).read_bytes())[3])
    assert records[tag] == value


@pytest.mark.parametrize("content, stored", [
    (random.Random(1).randbytes(65535), "plain"),  # does not compress: stored as given
    (b"[Strings]\r\n" + b"301=Hallo Welt\r\n" * 30000, "SZDD"),  # 480 KB in under 64 KiB
    (b" " * 554994, "SZDD"),  # the most SZDD can hold in 65535 bytes
], ids=["noise", "text", "spaces"])
def test_side_files_up_to_65535_stored_bytes_fit(tmp_path, stub, content, stored):
    big = tmp_path / "big.ini"
    big.write_bytes(content)
    records = dict(read_package(pack(tmp_path, stub, "--language-file", big).read_bytes())[3])
    assert len(records[15]) <= 65535
    if stored == "plain":
        assert records[15] == content
    else:
        assert szdd_expand(records[15]) == content


def test_default_stub_is_the_one_beside_satchel(tmp_path):
    home = tmp_path / "bin"
    home.mkdir()
    shutil.copy2(SATCHEL, home / "satchel")
    missing = run("pack", "-o", tmp_path / "a.exe", "--title", "x", binary=home / "satchel")
    assert missing.returncode == EXIT_IO
    assert b"satchel-stub.exe" in missing.stderr and b"--stub" in missing.stderr

    (home / "satchel-stub.exe").write_bytes(make_pe())
    found = run("pack", "-o", tmp_path / "a.exe", "--title", "x", binary=home / "satchel")
    assert found.returncode == 0, found.stderr.decode()
    assert (tmp_path / "a.exe").read_bytes()[:len(make_pe())] == make_pe()


# ---- refused input -----------------------------------------------------------------------------

@pytest.mark.parametrize("options, code, message", [
    (["--stub", "{tmp}/nope.exe"], EXIT_IO, b"nope.exe' does not exist"),
    (["--stub", "{tmp}/notpe.bin"], EXIT_BAD_INPUT, b"not a PE image"),
    (["--stub", "{tmp}/cut.exe"], EXIT_BAD_INPUT, b"cut short"),
    (["--language-file", "{tmp}/big.ini"], EXIT_BAD_INPUT,
     b"compressed; a side file is stored in at most 65535 bytes"),
    (["--welcome-text", "{tmp}/huge.txt"], EXIT_BAD_INPUT,
     b"has 554995 bytes; a side file is stored in at most 65535 bytes, and even compressed no "
     b"file over 554994 bytes fits"),
    (["--extension-library", "{tmp}/big.szdd"], EXIT_BAD_INPUT,
     b"is SZDD data of 65536 bytes; at most 65535 fit"),
    (["--welcome-text", "{tmp}/absent.txt"], EXIT_IO, b"absent.txt' does not exist"),
    (["--run-show-mode", "256"], EXIT_BAD_INPUT, b"--run-show-mode: '256' is not a number from 0 to 255"),
    (["--version-number", "-1"], EXIT_BAD_INPUT, b"'-1' is not a number"),
    (["--summary-choice", "1.5"], EXIT_BAD_INPUT, b"'1.5' is not a number"),
    (["--option-flags", "0x"], EXIT_BAD_INPUT, b"'0x' is not a number"),
    (["--option-flags", ""], EXIT_BAD_INPUT, b"'' is not a number"),
    (["--extension-hooks", "start,stop"], EXIT_BAD_INPUT, b"'stop' is not a hook"),
    (["--title", "x" * 65536], EXIT_BAD_INPUT, b"--title: the text has 65536 bytes"),
    (["--password", "p" * 128], EXIT_BAD_INPUT, b"at most 127"),
    (["--password", ""], EXIT_BAD_INPUT, b"password is empty"),
    (["--password", "a", "--password-digest", "1"], EXIT_BAD_INPUT, b"give only one of --password"),
    (["--title", "a", "--title", "b"], EXIT_BAD_INPUT, b"--title"),
    (["--no-such-option"], EXIT_BAD_INPUT, b"--no-such-option"),
])
def test_refused_input_leaves_the_output_untouched(tmp_path, stub, options, code, message):
    (tmp_path / "notpe.bin").write_bytes(b"plain text, no headers" * 10)
    (tmp_path / "cut.exe").write_bytes(make_pe()[:0x300])
    (tmp_path / "big.ini").write_bytes(random.Random(2).randbytes(65536))
    (tmp_path / "huge.txt").write_bytes(b" " * 554995)
    (tmp_path / "big.szdd").write_bytes(SZDD[:8] + bytes(65528))
    out = tmp_path / "out.exe"
    out.write_bytes(b"previous package")
    options = [o.replace("{tmp}", str(tmp_path)) for o in options]
    if "--stub" not in options:
        options += ["--stub", stub]

    result = run("pack", "-o", out, *options)
    assert result.returncode == code, result.stderr.decode()
    assert message in result.stderr
    assert out.read_bytes() == b"previous package"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith("out.exe")) == ["out.exe"]


def test_output_in_a_missing_folder_fails_cleanly(tmp_path, stub):
    result = run("pack", "-o", tmp_path / "no" / "such" / "out.exe", "--stub", stub)
    assert result.returncode == EXIT_IO
    assert b"cannot write" in result.stderr


# ---- inspect of files that are not packages, or damaged ones -----------------------------------

def package_bytes(block, tail=b"", length=None):
    image = make_pe()
    return image + struct.pack("<I", len(block) if length is None else length) + scramble(block) + tail


@pytest.mark.parametrize("content, code, message", [
    (b"MZ" + bytes(200), EXIT_NOT_A_PACKAGE, b"not a PE image"),
    (make_pe(), EXIT_NOT_A_PACKAGE, b"nothing follows the PE image"),
    (package_bytes(b"SAX\0" + bytes([4, 0, 0])), EXIT_NOT_A_PACKAGE, b"signature does not match"),
    (package_bytes(b"sat\0"), EXIT_NOT_A_PACKAGE, b"signature does not match"),  # case matters
    # What ordinary programs carry after their image: a WIN_CERTIFICATE, debug symbols.
    (make_pe() + struct.pack("<IHH", 16, 0x200, 2) + bytes(8), EXIT_NOT_A_PACKAGE,
     b"the 16 bytes after its PE image (at byte 1280) are no settings block"),
    (make_pe() + b".file\0\0\0\x0a\0\0\0\xfe\xff\0\0", EXIT_NOT_A_PACKAGE, b"are no settings block"),
    (make_pe() + bytes(4), EXIT_NOT_A_PACKAGE, b"no settings block follows the PE image"),
    (make_pe() + b"\1\0", EXIT_DAMAGED, b"only 2 bytes follow the PE image"),
    (package_bytes(b"SAT\0", length=5), EXIT_DAMAGED, b"settings length 5 runs past the end"),
    (package_bytes(b"SA"), EXIT_DAMAGED, b"shorter than its signature"),
    (package_bytes(b"SAT\2" + bytes(4)), EXIT_DAMAGED, b"shorter than its signature"),
    (package_bytes(block_bytes([(4, b"ok")]) + b"\x04\x05\0abc"), EXIT_DAMAGED,
     b"record at block offset 9 runs past"),
    (package_bytes(block_bytes([], sizes=[10, 20]), tail=bytes(25)), EXIT_DAMAGED,
     b"segment 2 (20 bytes at offset"),
])
def test_inspect_refuses_what_is_no_package(tmp_path, content, code, message):
    path = tmp_path / "file.exe"
    path.write_bytes(content)
    for args in (["inspect", path], ["inspect", "--json", path]):
        result = run(*args)
        assert result.returncode == code, result.stderr.decode()
        assert message in result.stderr
        assert result.stdout == b""


def test_inspect_of_a_missing_file(tmp_path):
    result = run("inspect", tmp_path / "gone.exe")
    assert result.returncode == EXIT_IO and b"gone.exe' does not exist" in result.stderr


def test_inspect_walks_records_of_no_meaning_segments_and_trailing_data(tmp_path):
    records = [(200, 9), (4, b"first"), (100, b"abcd"), (0, b""), (4, b"second\0hidden"), (255, 1)]
    block = block_bytes(records, sizes=[3, 5])
    path = tmp_path / "hand.exe"
    path.write_bytes(package_bytes(block, tail=b"aaa" + b"bbbbb" + b"SIGNATURE"))
    start = len(make_pe()) + 4 + len(block)

    report = inspect_json(path)
    assert report["segments"] == [{"size": 3, "offset": start, "cabinet": False},
                                  {"size": 5, "offset": start + 3, "cabinet": False}]
    assert report["segments_end"] == start + 8 and report["file_size"] == start + 17
    assert report["records"] == [
        {"tag": 200, "kind": "none", "skipped": 2},
        {"tag": 4, "name": "Title", "kind": "text", "text": "first", "decoded": "first"},
        {"tag": 100, "kind": "none", "skipped": 7},
        {"tag": 0, "kind": "none", "skipped": 3},
        {"tag": 4, "name": "Title", "kind": "text", "text": "second\u0000hidden",
         "decoded": "second"},
        {"tag": 255, "kind": "none", "skipped": 2},
    ]

    text = run("inspect", path).stdout.decode()
    for line in ["tag 200 (no meaning): 2 bytes skipped", "tag 100 (no meaning): 7 bytes skipped",
                 f"segment 1          3 bytes at {start}: not a cabinet",
                 f"segment 2          5 bytes at {start + 3}: not a cabinet",
                 "9 bytes the stub does not read", 'Title            "second\\x00hidden"']:
        assert line in text, f"missing {line!r} in:\n{text}"


# ---- payload -----------------------------------------------------------------------------------

def cabinet_names(path):
    """Stored names of every cabinet of a package, in order, read from the CFFILE entries."""
    data = path.read_bytes()
    end, length, sizes, _ = read_package(data)
    at, names = end + 4 + length, []
    for size in sizes:
        cab = data[at:at + size]
        assert cab[:4] == b"MSCF"
        entry, count = struct.unpack_from("<IH", cab, 16)[0], struct.unpack_from("<H", cab, 28)[0]
        for _ in range(count):
            name_end = cab.index(b"\0", entry + 16)
            names.append(cab[entry + 16:name_end])
            entry = name_end + 1
        at += size
    return names


def test_payload_arguments_give_base_names_and_relative_paths_sorted(tmp_path, stub):
    (tmp_path / "tree" / "b").mkdir(parents=True)
    (tmp_path / "tree" / "b" / "z.txt").write_bytes(b"z")
    (tmp_path / "tree" / "a.txt").write_bytes(b"a")
    (tmp_path / "tree" / "B.txt").write_bytes(b"B")
    (tmp_path / "tree" / "Caf\u00e9.txt").write_bytes(b"c")
    (tmp_path / "loose.bin").write_bytes(b"l")
    (tmp_path / "linked").symlink_to(tmp_path / "loose.bin")
    out = pack(tmp_path, stub, "--keep-folders", tmp_path / "tree", tmp_path / "linked")
    assert cabinet_names(out) == [b"B.txt", b"Caf\xe9.txt", b"a.txt", b"b\\z.txt", b"linked"]


@pytest.mark.parametrize("name, message", [
    ("CON", b"device name"),
    ("nul.txt", b"device name"),
    ("Com1 .log", b"device name"),
    ("a:b", b"the character ':'"),
    ("what?", b"the character '?'"),
    ("back\\slash", b"the character '\\'"),
    ("trailing.", b"trailing dot or space"),
    ("trailing ", b"trailing dot or space"),
    ("tab\there", b"control character 0x09"),
    ("\u011d.txt", b"U+011D has no Windows-1252"),
    (b"\xe9.txt", b"not valid UTF-8"),
    ("x" * 250 + "/" + "y" * 10, b"at most 255"),
])
def test_names_windows_cannot_hold_are_refused_naming_the_file(tmp_path, stub, name, message):
    root = tmp_path / "tree"
    path = os.path.join(os.fsencode(root), os.fsencode(name) if isinstance(name, str) else name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"data")
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, root)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert message in result.stderr and b"cannot be stored" in result.stderr
    assert not (tmp_path / "out.exe").exists()


@pytest.mark.parametrize("files, keep, message", [
    (["one/x.txt", "two/x.txt"], True, b"would both be stored as 'x.txt'"),  # two file arguments
    (["t/Read.me", "t/READ.ME"], True, b"differ only in case"),
    (["t/docs", "t/DOCS/x"], True, b"'docs' is a file, and 'DOCS/x' needs a folder"),
    (["t/a/x.txt", "t/b/X.TXT"], False, b"would both land in the target folder as 'X.TXT'"),
])
def test_names_windows_would_take_for_one_file_are_refused(tmp_path, stub, files, keep, message):
    for name in files:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_bytes(name.encode())
    arguments = [tmp_path / f for f in files] if files[0].startswith("one") else [tmp_path / "t"]
    options = ["--keep-folders"] if keep else []
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, *options, *arguments)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert message in result.stderr


# Names compared as NTFS compares them, by upper-casing their characters, in every code page:
# (code page, two names, whether Windows takes them for one).
CASE_PAIRS = [
    (1251, "\u042f.txt", "\u044f.txt", True),              # Я я
    (1250, "\u0141\u00f3d\u017a", "\u0142\u00f3D\u017a", True),  # Łódź łóDź
    (932, "\uff21.txt", "\uff41.txt", True),               # fullwidth Ａ ａ
    (950, "\uff21.txt", "\uff41.txt", True),
    (936, "\u50b2.txt", "\u642c.txt", False),              # 傲 (B0 C1) 搬 (B0 E1)
    (949, "\uac02.txt", "\uac35.txt", False),              # 갂 (81 41) 갵 (81 61)
]


@pytest.mark.parametrize("page, first, second, same", CASE_PAIRS)
def test_names_differ_by_their_characters_in_every_code_page(tmp_path, stub, page, first, second,
                                                             same):
    for name in (first, second):
        (tmp_path / "t").mkdir(exist_ok=True)
        (tmp_path / "t" / name).write_bytes(name.encode())
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, "--code-page", str(page),
                 "--keep-folders", tmp_path / "t")
    if same:
        assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
        assert b"differ only in case" in result.stderr
    else:
        assert result.returncode == 0, result.stderr.decode()


def test_empty_folders_and_unused_folder_paths_are_warned_about(tmp_path, stub):
    (tmp_path / "t" / "empty" / "deeper").mkdir(parents=True)
    (tmp_path / "t" / "sub").mkdir()
    (tmp_path / "t" / "sub" / "f.txt").write_bytes(b"f")
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, tmp_path / "t")
    assert result.returncode == 0, result.stderr.decode()
    err = result.stderr.decode()
    assert "warning: the folder" in err and "empty/deeper' is empty" in err
    assert "cabinet cannot hold empty folders" in err
    assert "without --keep-folders the package puts every file straight into the target folder" in err
    with_keep = run("pack", "-o", tmp_path / "k.exe", "--stub", stub, "--keep-folders", tmp_path / "t")
    assert b"--keep-folders the package" not in with_keep.stderr


def cabinet_times(path):
    """(DOS date, DOS time, attributes) of each file of the package's first cabinet."""
    data = path.read_bytes()
    end, length, _, _ = read_package(data)
    cab = data[end + 4 + length:]
    entry, out = struct.unpack_from("<I", cab, 16)[0], []
    for _ in range(struct.unpack_from("<H", cab, 28)[0]):
        out.append(struct.unpack_from("<HHH", cab, entry + 10))
        entry = cab.index(b"\0", entry + 16) + 1
    return out


def test_times_outside_what_dos_holds_take_the_nearest_and_odd_seconds_round_down(tmp_path, stub):
    (tmp_path / "t").mkdir()
    stamps = {"a-1970": 0, "b-2200": 7258118400, "c-odd": 1_600_000_001}  # 2200-01-01, 12:26:41
    for name, stamp in stamps.items():
        (tmp_path / "t" / name).write_bytes(b"x")
        os.utime(tmp_path / "t" / name, (stamp, stamp))
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, tmp_path / "t",
                 env={**os.environ, "TZ": "UTC"})
    assert result.returncode == 0, result.stderr.decode()
    assert b"2 files are dated outside 1980..2107" in result.stderr

    def dos(y, mo, d, h, mi, s):
        return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)
    assert [t[:2] for t in cabinet_times(tmp_path / "out.exe")] == [
        dos(1980, 1, 1, 0, 0, 0), dos(2107, 12, 31, 23, 59, 58), dos(2020, 9, 13, 12, 26, 40)]


# ---- inputs and outputs ------------------------------------------------------------------------

@pytest.fixture
def fifo(tmp_path):
    path = tmp_path / "fifo"
    os.mkfifo(path)
    return path


@pytest.mark.parametrize("where", ["payload", "inside", "stub", "side", "manifest", "password"])
def test_inputs_that_are_no_regular_files_are_refused_without_waiting(tmp_path, stub, fifo, where):
    (tmp_path / "t").mkdir()
    os.mkfifo(tmp_path / "t" / "pipe")
    options = {"payload": [fifo], "inside": [tmp_path / "t"], "stub": ["--stub", fifo],
               "side": ["--language-file", fifo], "manifest": ["--manifest", fifo],
               "password": ["--password-file", fifo]}[where]
    if where != "stub":
        options = ["--stub", stub, *options]
    result = run("pack", "-o", tmp_path / "out.exe", *options, timeout=10)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert b"not a regular file" in result.stderr


@pytest.mark.parametrize("link_to, message", [
    ("folder", b"symbolic link to a folder"),
    ("nowhere", b"symbolic link that points nowhere"),
])
def test_links_to_folders_and_dangling_links_are_refused(tmp_path, stub, link_to, message):
    (tmp_path / "t" / "real").mkdir(parents=True)
    (tmp_path / "t" / "real" / "f").write_bytes(b"f")
    (tmp_path / "t" / "link").symlink_to(tmp_path / ("t/real" if link_to == "folder" else "gone"))
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, tmp_path / "t")
    assert result.returncode in (EXIT_IO, EXIT_BAD_INPUT) and message in result.stderr


@pytest.mark.parametrize("target", ["stub", "side", "payload", "hardlink", "manifest"])
def test_output_never_replaces_an_input(tmp_path, stub, target):
    (tmp_path / "t").mkdir()
    (tmp_path / "t" / "f.txt").write_bytes(b"payload")
    os.link(tmp_path / "t" / "f.txt", tmp_path / "hard.txt")
    (tmp_path / "lang.ini").write_bytes(b"[1]\r\n")
    (tmp_path / "m.toml").write_text('title = "x"\n')
    out = {"stub": stub, "side": tmp_path / "lang.ini", "payload": tmp_path / "t" / "f.txt",
           "hardlink": tmp_path / "hard.txt", "manifest": tmp_path / "m.toml"}[target]
    before = out.read_bytes()
    result = run("pack", "-o", out, "--stub", stub, "--language-file", tmp_path / "lang.ini",
                 "--manifest", tmp_path / "m.toml", tmp_path / "t")
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert b"an input of this package" in result.stderr or b"is the payload file" in result.stderr
    assert out.read_bytes() == before


@pytest.mark.parametrize("output, message", [
    ("folder", b"is a folder"),
    ("/dev/null", b"not a regular file"),
    ("fifo", b"not a regular file"),
    ("loop", b"chain of symbolic links"),
])
def test_output_that_is_no_file_is_refused(tmp_path, stub, fifo, output, message):
    (tmp_path / "folder").mkdir()
    (tmp_path / "loop").symlink_to(tmp_path / "loop")
    target = output if output.startswith("/") else tmp_path / output
    result = run("pack", "-o", target, "--stub", stub, "--title", "x", timeout=10)
    assert result.returncode in (EXIT_IO, EXIT_BAD_INPUT), result.stderr.decode()
    assert message in result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo", "folder", "loop", "stub.exe"]


def test_output_through_a_link_replaces_its_target_and_keeps_the_mode(tmp_path, stub):
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "setup.exe"
    target.write_bytes(b"old")
    target.chmod(0o750)
    link = tmp_path / "setup.exe"
    link.symlink_to("real/setup.exe")
    pack(tmp_path, stub, "--title", "through", name="setup.exe")
    assert link.is_symlink() and os.readlink(link) == "real/setup.exe"
    assert dict(read_package(target.read_bytes())[3])[4] == b"through"
    assert stat.S_IMODE(target.stat().st_mode) == 0o750
    assert sorted(p.name for p in (tmp_path / "real").iterdir()) == ["setup.exe"]


def test_empty_file_names_are_errors_not_defaults(tmp_path, stub):
    for option in (["--stub", ""], ["--stub", stub, "--language-file", ""], ["--stub", stub, "--manifest", ""]):
        result = run("pack", "-o", tmp_path / "out.exe", *option)
        assert result.returncode == EXIT_BAD_INPUT and b"the file name is empty" in result.stderr


def test_a_failed_write_to_standard_output_fails(tmp_path, stub):
    package = pack(tmp_path, stub, "--title", "x")
    with open("/dev/full", "wb") as full:
        result = subprocess.run([str(SATCHEL), "inspect", str(package)], stdout=full,
                                stderr=subprocess.PIPE, timeout=30)
    assert result.returncode == EXIT_IO and b"cannot write to standard output" in result.stderr


# ---- inspect: what the package will do ---------------------------------------------------------

@pytest.mark.parametrize("options, pages", [
    ([], []),
    (["--title", "Only a title"], []),
    (["--target-folder", "%6%\\D"], ["destination"]),
    (["--summary-detail3", "x", "--info-text", ""], ["welcome", "information"]),
    (["--welcome-text", "{side}", "--password", "pw", "--info-text", "i", "--target-folder", "%6%\\t"],
     ["welcome", "password", "information", "destination"]),
    (["--welcome-text", "{side}", "--no-welcome", "--password", "pw", "--target-folder", "%6%\\t"],
     ["password", "destination"]),
], ids=["none", "title", "destination", "welcome-info", "all", "no-welcome"])
def test_inspect_names_the_wizard_pages_in_order(tmp_path, stub, options, pages):
    (tmp_path / "side").write_bytes(b"Welcome!")
    options = [o.replace("{side}", str(tmp_path / "side")) for o in options]
    behaviour = inspect_json(pack(tmp_path, stub, *options))["behaviour"]
    assert behaviour["pages"] == pages
    assert behaviour["password"] == ("password" in pages)


@pytest.mark.parametrize("options, kind, line, show", [
    (["--run-command", "setup.exe", "--run-arguments", "--quiet", "--target-folder", "%6%\\Demo",
      "--run-show-mode", "0"], "program", '"%6%\\Demo\\setup.exe" [/A text] --quiet', "shown"),
    (["--run-command", "bin\\Tool.CMD", "--target-folder", "C:\\"], "program",
     '"C:\\bin\\Tool.CMD" [/A text]', "as the package was started (an ordinary start: minimised)"),
    (["--run-command", "go.bat", "--run-show-mode", "2"], "program",
     '"<working folder>\\go.bat" [/A text]', "maximised"),
    (["--run-command", "readme.txt", "--run-arguments", "-x", "--run-show-mode", "9"], "document",
     None, "the package's own show command, forced"),
    (["--run-command", "setup", "--target-folder", "%6%\\a.exe"], "document", None,
     "as the package was started (an ordinary start: minimised)"),
], ids=["program", "cmd", "working-folder", "document", "no-extension"])
def test_inspect_builds_the_follow_up_command_line_as_the_stub_does(tmp_path, stub, options, kind,
                                                                      line, show):
    path = pack(tmp_path, stub, *options)
    follow = inspect_json(path)["behaviour"]["follow_up"]
    assert (follow["kind"], follow["command_line"], follow["show"]) == (kind, line, show)
    # The working directory: the base folder without its final backslash; a drive root keeps it.
    target = dict(zip(options, options[1:])).get("--target-folder", "<working folder>")
    assert follow["directory"] == target
    text = run("inspect", path).stdout.decode()
    if line:
        assert f"follow-up        program {line}" in text, text
    else:
        assert "follow-up        document " in text and "not waited for" in text, text


def test_inspect_tells_files_side_files_hooks_and_start_up(tmp_path, stub):
    (tmp_path / "t").mkdir()
    for name, size in [("a.txt", 1000), ("b.txt", 2345)]:
        (tmp_path / "t" / name).write_bytes(b"a" * size)
    (tmp_path / "lang.ini").write_bytes(b"[Strings]\r\n" + b"301=Hallo\r\n" * 100)
    (tmp_path / "w.rtf").write_bytes(b"{\\rtf1 hi}")
    (tmp_path / "empty.dll").write_bytes(b"")
    report = inspect_json(pack(tmp_path, stub, "--language-file", tmp_path / "lang.ini",
                               "--welcome-text", tmp_path / "w.rtf", "--extension-library",
                               tmp_path / "empty.dll", "--extension-hooks", "start,end",
                               "--keep-folders", "--segment-size", "1500", tmp_path / "t"))
    b = report["behaviour"]
    assert (b["files"], b["expanded_size"], b["keep_folders"]) == (2, 3345, True)
    assert b["side_files"] == [
        {"record": "LanguageFile", "encoding": "SZDD", "expands": True, "expanded_size": 1111,
         "rich_text": False},
        {"record": "WelcomeText", "encoding": "plain", "expands": True, "expanded_size": 10,
         "rich_text": True},
        {"record": "ExtensionLibrary", "encoding": "plain", "expands": True, "expanded_size": 0,
         "rich_text": False}]
    # The library (14) is empty and does not load (1); the welcome text (16) after it expands (0);
    # the hooks (152) then find no library: 48, the last record's code.
    assert (b["extension_library"], b["hooks"], b["startup_code"]) == (True, ["start", "end"], 48)

    # As the stub decides: the last of the records 14, 16 and 152 counts, but hooks that find no
    # library because it did not load report the library (1).
    (tmp_path / "mz.dll").write_bytes(b"MZ" + bytes(100))
    for options, code, library in [
            (["--extension-hooks", "file"], 48, False),
            (["--extension-library", tmp_path / "empty.dll", "--extension-hooks", "end"], 1, True),
            (["--extension-library", tmp_path / "mz.dll", "--extension-hooks", "end"], 0, True),
            (["--extension-library", tmp_path / "lang.ini"], 1, True)]:
        behaviour = inspect_json(pack(tmp_path, stub, *options, name="h.exe"))["behaviour"]
        assert (behaviour["startup_code"], behaviour["extension_library"]) == (code, library), \
            options
    (tmp_path / "bad.szdd").write_bytes(b"SZDD\x88\xf0\x27\x33X\0\4\0\0\0text")  # no such method
    bad = inspect_json(pack(tmp_path, stub, "--welcome-text", tmp_path / "bad.szdd", name="w.exe"))
    assert bad["behaviour"]["startup_code"] == -1
    assert bad["behaviour"]["side_files"][0]["expands"] is False
    locked = pack(tmp_path, stub, "--password", "pw", tmp_path / "t", name="p.exe")
    assert inspect_json(locked)["behaviour"]["files"] is None
    text = run("inspect", locked).stdout.decode()
    assert "password         yes: asked on the password page" in text
    assert "files            not known: the segments are enciphered" in text
    # With the password the enciphered file tables are read.
    (tmp_path / "pw").write_bytes(b"pw\n")
    (tmp_path / "wrong").write_bytes(b"PW\n")
    opened = run("inspect", "--json", "--password-file", tmp_path / "pw", locked)
    assert opened.returncode == 0, opened.stderr.decode()
    report = json.loads(opened.stdout)
    assert [(s["files"], s["deciphered"]) for s in report["segments"]] == [(2, True)]
    assert (report["behaviour"]["files"], report["behaviour"]["expanded_size"]) == (2, 3345)
    assert ": enciphered cabinet, 2 files, 3345 bytes expanded" in run(
        "inspect", "--password-file", tmp_path / "pw", locked).stdout.decode()
    wrong = run("inspect", "--password-file", tmp_path / "wrong", locked)
    assert wrong.returncode == EXIT_BAD_INPUT and b"message 35" in wrong.stderr


def test_inspect_escapes_control_characters_in_names(tmp_path, stub):
    odd = tmp_path / "two\nlines\x1b[31m.exe"
    shutil.copy(pack(tmp_path, stub, "--title", "x"), odd)
    text = run("inspect", odd).stdout.decode()
    assert "two\\x0Alines\\x1B[31m.exe" in text and "\x1b" not in text


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM])
def test_an_interrupted_pack_leaves_no_temporary_file(tmp_path, stub, signal_number):
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "noise.bin").write_bytes(random.Random(7).randbytes(32 * 1024 * 1024))
    out = tmp_path / "out.exe"
    out.write_bytes(b"previous")
    # One processor, so that compressing takes long enough to be interrupted.
    process = subprocess.Popen(["taskset", "-c", "0", str(SATCHEL), "pack", "-q", "-o", str(out),
                                "--stub", str(stub), str(tmp_path / "in")], stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while not any(p.name.startswith("out.exe.partial-") for p in tmp_path.iterdir()):
        assert process.poll() is None and time.monotonic() < deadline, "no temporary file seen"
        time.sleep(0.005)
    process.send_signal(signal_number)
    assert process.wait(timeout=20) == -signal_number
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in", "out.exe", "stub.exe"]
    assert out.read_bytes() == b"previous"


# ---- limits ------------------------------------------------------------------------------------

def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)
    return path


@pytest.mark.parametrize("make, options, message", [
    (lambda t: [sparse(t / "big", 0x7FFF8001)], [], b"at most 2147450880 (0x7FFF8000) bytes"),
    (lambda t: [sparse(t / "big", 0x7FFF8000)], ["--compression", "none"],
     b"at most 2147483647 bytes (2 GiB)"),
    # One byte past the largest file each compression can hold under a one-letter name.
    (lambda t: [sparse(t / "b", 2146959418)], ["--compression", "none"],
     b"'b' (2146959418 bytes) could make a cabinet of 2147483648 bytes"),
    (lambda t: [sparse(t / "b", 2146500981)], [],
     b"'b' (2146500981 bytes) could make a cabinet of 2147483648 bytes"),
    (lambda t: [sparse(t / "b", 2145388450)], ["--compression", "lzx"],
     b"'b' (2145388450 bytes) could make a cabinet of 2147483648 bytes"),
    (lambda t: [sparse(t / f"f{i}", 0x60000000) for i in range(3)], ["--compression", "none"],
     b"a package holds at most 4294967295"),
    (lambda t: [sparse(t / f"f{i:03}", 1) for i in range(256)], ["--segment-size", "1"],
     b"needs 256 segments; a package holds at most 255"),
])
def test_format_limits_are_refused_before_anything_is_written(tmp_path, stub, make, options, message):
    (tmp_path / "in").mkdir()
    make(tmp_path / "in")
    out = tmp_path / "out.exe"
    out.write_bytes(b"previous")
    result = run("pack", "-o", out, "--stub", stub, *options, tmp_path / "in", timeout=20)
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert message in result.stderr
    assert out.read_bytes() == b"previous"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in", "out.exe", "stub.exe"]


# ---- manifest ----------------------------------------------------------------------------------

def test_manifest_paths_are_relative_to_it_and_the_command_line_overrides(tmp_path, stub):
    project = tmp_path / "project"
    (project / "files" / "sub").mkdir(parents=True)
    (project / "files" / "sub" / "a.txt").write_bytes(b"a")
    (project / "welcome.txt").write_bytes(b"Welcome!")
    shutil.copy(stub, project / "stub.exe")
    (project / "setup.toml").write_text(
        'output = "out/setup.exe"\nstub = "stub.exe"\ntitle = "From manifest"\n'
        "target_folder = '%6%\\Demo'\nkeep_folders = true\nversion_number = 12\n"
        'run_show_mode = "0x00"\nsegment_size = "8MiB"\nwelcome_text = "welcome.txt"\n'
        'extension_hooks = ["start"]\npayload = ["files"]\ncompression = "none"\nquiet = true\n')
    (project / "out").mkdir()
    elsewhere = tmp_path / "cwd"
    elsewhere.mkdir()
    result = run("pack", "--manifest", project / "setup.toml", "--title", "From command line",
                 cwd=elsewhere)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout == b"", "quiet = true"
    package = project / "out" / "setup.exe"
    records = dict(read_package(package.read_bytes())[3])
    assert records[4] == b"From command line"
    assert (records[9], records[13], records[149], records[150], records[148]) == (
        b"%6%\\Demo", b"1", 1, 12, 0)
    assert records[16] == b"Welcome!" and records[152] == 1
    assert cabinet_names(package) == [b"sub\\a.txt"]


@pytest.mark.parametrize("toml, message", [
    ('title = "x"\n\ntitel = "x"\n', b"line 3: the key 'titel' is no option of pack"),
    ('keep-folders = true\n', b"the key 'keep-folders'"),
    ('version_number = true\n', b"version_number must be an integer or a string"),
    ('title = "unclosed\n', b"line 1"),
    ('compression = "quantum"\n', b"compression in"),
])
def test_manifest_errors_name_the_key(tmp_path, stub, toml, message):
    (tmp_path / "m.toml").write_text(toml)
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, "--manifest", tmp_path / "m.toml")
    assert result.returncode == EXIT_BAD_INPUT, result.stderr.decode()
    assert message in result.stderr


def test_output_is_required_from_the_command_line_or_the_manifest(tmp_path, stub):
    result = run("pack", "--stub", stub, "--title", "x")
    assert result.returncode == EXIT_BAD_INPUT and b"give -o FILE" in result.stderr


# ---- password file -----------------------------------------------------------------------------

@pytest.mark.parametrize("content, ok", [
    (b"Secret!\n", True), (b"Secret!\r\nsecond line\n", True), (b"Secret!", True),
    (b"\nSecret!\n", False), (b"", False), (b"p" * 128 + b"\n", False),
])
def test_password_file_gives_its_first_line(tmp_path, stub, content, ok):
    (tmp_path / "pw").write_bytes(content)
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", stub, "--password-file", tmp_path / "pw")
    if ok:
        assert result.returncode == 0, result.stderr.decode()
        records = dict(read_package((tmp_path / "out.exe").read_bytes())[3])
        assert records[12] == b"%08X" % password_digest(b"Secret!")
    else:
        assert result.returncode == EXIT_BAD_INPUT
        assert b"empty" in result.stderr or b"at most 127" in result.stderr


def test_password_help_warns_that_others_can_see_it():
    help_text = run("pack", "--help").stdout.decode()
    # The option's entry: its line and the description's lines wrapped below it.
    entry = re.search(r"\n  --password (.*\n(?: {20,}.*\n)*)", help_text).group(1)
    assert "process list" in " ".join(entry.split())


# ---- signed stub -------------------------------------------------------------------------------

def test_a_signed_stub_gives_an_image_without_its_certificate_entry(tmp_path):
    image = bytearray(make_pe())
    directory = 0x80 + 24 + 96 + 4 * 8  # PE32: data directory 4 of the optional header
    certificate = b"\0" * 8 + b"CERTIFICATE" * 10
    struct.pack_into("<II", image, directory, len(image), len(certificate))
    signed = tmp_path / "signed.exe"
    signed.write_bytes(bytes(image) + certificate)
    result = run("pack", "-o", tmp_path / "out.exe", "--stub", signed, "--title", "x")
    assert result.returncode == 0, result.stderr.decode()
    assert b"the stub is signed" in result.stderr
    data = (tmp_path / "out.exe").read_bytes()
    assert struct.unpack_from("<II", data, directory) == (0, 0)
    assert b"CERTIFICATE" not in data
    image[directory:directory + 8] = bytes(8)
    assert data[:len(image)] == bytes(image), "nothing else of the image changes"


# ---- progress and inspect of segments ------------------------------------------------------------

def test_progress_lines_per_segment_and_quiet(tmp_path, stub):
    (tmp_path / "t").mkdir()
    for i in range(3):
        (tmp_path / "t" / f"f{i}").write_bytes(os.urandom(40000))
    loud = run("pack", "-o", tmp_path / "a.exe", "--stub", stub, "--segment-size", "50KiB",
               "--target-folder", "%6%\\t", tmp_path / "t")
    assert loud.returncode == 0
    lines = loud.stderr.decode().splitlines()
    assert [l.split(":")[1] for l in lines] == [" segment 1/3", " segment 2/3", " segment 3/3"]
    assert b"3 files (120000 bytes) in 3 segments" in loud.stdout
    quiet = run("pack", "-q", "-o", tmp_path / "b.exe", "--stub", stub, "--segment-size", "50KiB",
                "--target-folder", "%6%\\t", tmp_path / "t")
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (0, b"", b"")

    report = inspect_json(tmp_path / "a.exe")
    assert [(s["cabinet"], s["files"], s["expanded_size"]) for s in report["segments"]] == [
        (True, 1, 40000)] * 3


# ---- help and documentation --------------------------------------------------------------------

def help_options(help_text):
    """The long names of the options a help lists (but --help): "  -o, --output FILE  ..."."""
    return {entry.split("  ")[0].split()[0 if entry.startswith("--") else 1]
            for entry in (line[2:] for line in help_text.splitlines())
            if entry.startswith("-") and not entry.startswith("-h, --help")}


def test_help_names_every_option_and_the_docs_describe_them():
    top = run("--help")
    assert top.returncode == 0 and b"pack" in top.stdout and b"inspect" in top.stdout
    assert run("--version").stdout.startswith(b"satchel ")

    pack_help = run("pack", "--help").stdout.decode()
    options = help_options(pack_help)
    assert {"--title", "--password", "--extension-hooks", "--welcome-text", "--output"} <= options
    docs = (REPO / "docs" / "cli.md").read_text()
    assert [o for o in sorted(options) if o not in docs] == []
    extract_help = run("extract", "--help").stdout.decode()
    extract_options = help_options(extract_help)
    assert {"--directory", "--password-file", "--list", "--force"} <= extract_options
    assert [o for o in sorted(extract_options) if o not in docs] == []
    assert "Exit codes" in extract_help and "## satchel extract" in docs
    assert "--json" in docs


@pytest.mark.parametrize("command", [[], ["pack"], ["inspect"], ["extract"]],
                         ids=["satchel", "pack", "inspect", "extract"])
def test_help_starts_with_usage_fits_80_columns_and_offers_q_and_v(command):
    help_text = run(*command, "--help").stdout.decode()
    lines = help_text.splitlines()
    assert lines[0].startswith(" ".join(["Usage: satchel", *command]) + " [OPTIONS]")
    assert [l for l in lines if len(l) > 80] == []
    names = {l[2:].split("  ")[0].strip() for l in lines if l.startswith("  -")}
    if command:
        assert {"-q, --quiet", "-v, --verbose"} <= names
    else:
        assert {"-h, --help", "--version"} <= names
        assert "Commands:" in lines


def test_quiet_and_verbose_on_every_command(tmp_path, stub):
    payload = tmp_path / "files"
    (payload / "docs").mkdir(parents=True)
    (payload / "docs" / "read me.txt").write_bytes(b"x" * 1234)
    (payload / "setup.exe").write_bytes(b"MZ")
    moment = 1714558830  # 2024-05-01 10:20:30 UTC
    for file in (payload / "docs" / "read me.txt", payload / "setup.exe"):
        os.utime(file, (moment, moment))
    utc = dict(os.environ, TZ="UTC")
    package = tmp_path / "p.exe"
    loud = run("pack", "-v", "-o", package, "--stub", stub, "--keep-folders", payload, env=utc)
    assert loud.returncode == 0, loud.stderr.decode()
    listed = loud.stdout.decode().splitlines()[-2:]
    assert [l.split(None, 2) for l in listed] == [["1", "1234", "docs/read me.txt"],
                                                   ["1", "2", "setup.exe"]]

    inspected = run("inspect", "-v", package).stdout.decode()
    assert inspected[inspected.index("\nfiles\n"):].splitlines()[2:] == [
        "  segment 1",
        "          1234  2024-05-01 10:20:30  docs\\read me.txt",
        "             2  2024-05-01 10:20:30  setup.exe"]
    assert run("inspect", "-q", package).stdout == b""
    assert (run("inspect", "-q", package).returncode, run("inspect", "-q", stub).returncode) == (
        0, EXIT_NOT_A_PACKAGE)
    assert b"--password-file" in run("inspect", "-v", pack(tmp_path, stub, "--password", "pw",
                                                           payload, name="pw.exe")).stdout
    for command in (["pack", "-o", tmp_path / "q.exe", "--stub", stub], ["inspect", package],
                    ["extract", package, "-d", tmp_path / "out"]):
        both = run(*command, "-q", "-v")
        assert (both.returncode, both.stderr) == (EXIT_BAD_INPUT,
                                                  b"satchel: give -q or -v, not both\n")
    assert not (tmp_path / "q.exe").exists() and not (tmp_path / "out").exists()


def project_version():
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(satchel VERSION ([0-9.]+)", text).group(1)


def test_version_names_the_tool_and_the_stub_it_finds(tmp_path):
    # The stub's version is its PE image version, the project's major and minor number.
    major, minor = project_version().split(".")[:2]
    stub = (harness.BIN / "satchel-stub.exe").read_bytes()
    optional = struct.unpack_from("<I", stub, 0x3C)[0] + 24
    assert struct.unpack_from("<HH", stub, optional + 44) == (int(major), int(minor))
    assert run("--version").stdout.decode().splitlines()[:2] == [
        f"satchel {project_version()}",
        f"stub {major}.{minor} ('{harness.BIN / 'satchel-stub.exe'}')"]

    # A copy of satchel alone, then an install layout reached through a link from elsewhere.
    prefix = tmp_path / "prefix"
    (prefix / "bin").mkdir(parents=True)
    shutil.copy2(SATCHEL, prefix / "bin" / "satchel")
    alone = run("--version", binary=prefix / "bin" / "satchel").stdout.decode()
    assert f"stub: none found (neither '{prefix}/bin/satchel-stub.exe' nor " \
           f"'{prefix}/share/satchel/satchel-stub.exe' exists)" in alone
    missing = run("pack", "-o", tmp_path / "a.exe", binary=prefix / "bin" / "satchel")
    assert missing.returncode == EXIT_IO and b"share/satchel/satchel-stub.exe" in missing.stderr

    (prefix / "share" / "satchel").mkdir(parents=True)
    (prefix / "share" / "satchel" / "satchel-stub.exe").write_bytes(make_pe())
    (tmp_path / "elsewhere").mkdir()
    os.symlink(prefix / "bin" / "satchel", tmp_path / "elsewhere" / "satchel")
    linked = run("--version", binary=tmp_path / "elsewhere" / "satchel").stdout.decode()
    assert f"stub 0.0 ('{prefix}/share/satchel/satchel-stub.exe')" in linked
    found = run("pack", "-o", tmp_path / "a.exe", binary=tmp_path / "elsewhere" / "satchel")
    assert found.returncode == 0, found.stderr.decode()
    assert (tmp_path / "a.exe").read_bytes()[:len(make_pe())] == make_pe()
