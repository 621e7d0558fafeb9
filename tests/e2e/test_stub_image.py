"""The stub as a file: a small, reproducible 32-bit GUI program that imports only known DLLs."""
import shutil
import struct
import subprocess

import pytest

import harness

# DLLs that Windows always loads from the system folder (KnownDLLs), so a DLL planted beside the
# package cannot stand in for them. Everything else is loaded at run time from the system folder.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
              "msvcrt.dll", "ole32.dll", "comdlg32.dll", "shlwapi.dll"}


def pe_headers(data):
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[lfanew:lfanew + 4] == b"PE\0\0"
    machine, _, stamp = struct.unpack_from("<HHI", data, lfanew + 4)
    magic, = struct.unpack_from("<H", data, lfanew + 24)
    subsystem, = struct.unpack_from("<H", data, lfanew + 24 + 68)
    return machine, stamp, magic, subsystem


CHECK = harness.REPO / "tools" / "check-stub-image"
MAP = harness.REPO / "build" / "win32" / "stub" / "satchel-stub.map"


def check_image(image, *extra):
    return subprocess.run(["/usr/bin/python3", str(CHECK), str(image), "--map", str(MAP),
                           "--sources", str(harness.REPO / "stub"), *extra],
                          capture_output=True, text=True)


def test_stub_is_a_small_32_bit_gui_program():
    data = harness.STUB.read_bytes()
    machine, stamp, magic, subsystem = pe_headers(data)
    assert machine == 0x14C, "i386"
    assert magic == 0x10B, "PE32"
    assert subsystem == 2, "Windows GUI"
    assert stamp == 0, "no time stamp, so builds are reproducible"
    assert len(data) <= 80 * 1024, f"{len(data)} bytes is over the 80 KiB budget"


def test_stub_layout_keeps_every_size_measure():
    # Imports with lookup tables, headers in one block, resources last, ASLR, DEP, terminal
    # server, Windows 7, the checksum, no constructors: each checked on the image as built.
    result = check_image(harness.STUB)
    assert result.returncode == 0, result.stderr
    assert ".rsrc" in result.stdout and "libmspack: LZX" in result.stdout, result.stdout


def _descriptor(data):
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    optional = lfanew + 24
    address = struct.unpack_from("<I", data, optional + 96 + 8)[0]
    count, optional_size = struct.unpack_from("<H", data, lfanew + 6)[0], struct.unpack_from(
        "<H", data, lfanew + 20)[0]
    for i in range(count):
        _, _, rva, _, raw = struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
        vsize = struct.unpack_from("<I", data, optional + optional_size + 40 * i + 8)[0]
        if rva <= address < rva + vsize:
            return raw + address - rva
    raise AssertionError("no section holds the import directory")


def _optional(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 24


def _put(data, offset, value):
    struct.pack_into("<I", data, offset, value)


# Each row breaks one measure the way a changed link script, linker or build step would.
BROKEN_IMAGES = [
    ("no import directory", lambda d: _put(d, _optional(d) + 96 + 8, 0),
     "the import directory is empty"),
    ("a descriptor without its lookup table", lambda d: _put(d, _descriptor(d), 0),
     "has no lookup table"),
    ("no ASLR", lambda d: struct.pack_into("<H", d, _optional(d) + 70,
                                           struct.unpack_from("<H", d, _optional(d) + 70)[0] & ~0x40),
     "no ASLR flag"),
    ("a debug directory", lambda d: _put(d, _optional(d) + 96 + 6 * 8 + 4, 28), "a debug directory"),
    ("a time stamp", lambda d: _put(d, struct.unpack_from("<I", d, 0x3C)[0] + 8, 1), "a time stamp"),
    ("a changed byte", lambda d: d.__setitem__(0x400, d[0x400] ^ 0xFF), "checksum"),
    ("a subsystem of Windows 2000", lambda d: _put(d, _optional(d) + 48, 5), "not the 6.1"),
]


@pytest.mark.parametrize("broken, change, fault", BROKEN_IMAGES, ids=[r[0] for r in BROKEN_IMAGES])
def test_check_refuses_a_broken_image(tmp_path, broken, change, fault):
    data = bytearray(harness.STUB.read_bytes())
    change(data)
    image = tmp_path / "broken.exe"
    image.write_bytes(data)
    result = check_image(image)
    assert result.returncode == 1 and fault in result.stderr, (broken, result.stderr)


def test_check_refuses_a_global_constructor_and_a_grown_stub(tmp_path):
    text = MAP.read_text(errors="replace")
    at = text.index(" *(.ctors)\n") + len(" *(.ctors)\n")
    planted = tmp_path / "constructor.map"
    planted.write_text(text[:at] + " .ctors         0x0040c17c        0x4 libstub_core.a(probe.cpp.obj)\n"
                       + text[at:])
    result = subprocess.run(["/usr/bin/python3", str(CHECK), str(harness.STUB), "--map",
                             str(planted), "--quiet"], capture_output=True, text=True)
    assert result.returncode == 1 and ".ctors from libstub_core.a(probe.cpp.obj)" in result.stderr
    result = check_image(harness.STUB, "--budget", str(harness.STUB.stat().st_size - 1))
    assert result.returncode == 1 and "over the budget" in result.stderr


def test_stub_imports_only_known_dlls():
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(harness.STUB)],
                          capture_output=True, text=True, check=True).stdout
    imported = {line.split(":", 1)[1].strip().lower()
                for line in dump.splitlines() if "DLL Name:" in line}
    assert imported, "objdump listed no imports"
    assert imported <= KNOWN_DLLS, f"not known DLLs: {sorted(imported - KNOWN_DLLS)}"


def test_two_builds_give_the_same_bytes(tmp_path):
    # A second build tree from the same sources; only the stub target is built.
    build, out = tmp_path / "build", tmp_path / "bin"
    toolchain = harness.REPO / "cmake" / "mingw-i686.cmake"
    subprocess.run(["cmake", "-S", str(harness.REPO), "-B", str(build), "-DCMAKE_BUILD_TYPE=MinSizeRel",
                    f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", f"-DSATCHEL_BIN_DIR={out}"],
                   check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "satchel-stub", "-j", "2"],
                   check=True, capture_output=True)
    assert (out / "satchel-stub.exe").read_bytes() == harness.STUB.read_bytes()
    shutil.rmtree(build)
