"""What the stub's cabinet reader makes of what a cabinet stores, under Wine: names flagged as
UTF-8 in the ANSI code page without look-alikes, and compression windows the decoders do not
have."""
import struct

import pytest

import cabinets as cab

UTF_NAME = 0x80  # the attribute bit of a name stored in UTF-8
LZX, QUANTUM = 3, 2


def utf8(name, data):
    return cab.File(name.encode(), data, attribs=cab.ARCHIVE | UTF_NAME)


# UTF-8 names beside the package's own cp1252 ones; (stored files, the files that land). A
# character that code page 1252 has keeps its form, one it lacks becomes '_'.
NAMES = {
    "a look-alike of another file": ([cab.File("l.txt", b"plain l"), utf8("ł.txt", b"l stroke")],
                                     {"l.txt": b"plain l", "_.txt": b"l stroke"}),
    "a character of the code page": ([utf8("café.txt", b"cafe")], {"café.txt": b"cafe"}),
    "a fullwidth reverse solidus": ([utf8("a＼b.txt", b"one name")], {"a_b.txt": b"one name"}),
}


@pytest.mark.parametrize("keep", [True, False], ids=["keep folders", "no folders"])
@pytest.mark.parametrize("case", sorted(NAMES))
def test_utf8_names_have_no_look_alikes(install, case, keep):
    files, expected = NAMES[case]
    run = install([cab.cabinet(files)], keep_folders=keep)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == expected


def with_compression(segment, value):
    """SEGMENT with its first folder's typeCompress set to VALUE (the header has no reserve)."""
    at = 36 + 6
    return segment[:at] + struct.pack("<H", value) + segment[at + 2:]


@pytest.mark.parametrize("method, window", [(LZX, 14), (LZX, 22), (QUANTUM, 9), (QUANTUM, 22)])
def test_a_window_the_decoders_lack_is_an_unknown_compression(install, method, window):
    bad = with_compression(cab.cabinet([cab.File("b.txt", b"b" * 100)]), method | window << 8)
    run = install([cab.cabinet([cab.File("a.txt", b"a")]), bad])
    assert run.result.exit_code == 306, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == {"a.txt": b"a"}
