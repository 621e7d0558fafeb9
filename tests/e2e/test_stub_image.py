"""The stub as a file: a small, reproducible 32-bit GUI program that imports only known DLLs."""
import shutil
import struct
import subprocess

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


def test_stub_is_a_small_32_bit_gui_program():
    data = harness.STUB.read_bytes()
    machine, stamp, magic, subsystem = pe_headers(data)
    assert machine == 0x14C, "i386"
    assert magic == 0x10B, "PE32"
    assert subsystem == 2, "Windows GUI"
    assert stamp == 0, "no time stamp, so builds are reproducible"
    assert len(data) <= 64 * 1024, f"{len(data)} bytes is over the 64 KiB budget"
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    optional = lfanew + 24
    os_version = struct.unpack_from("<HH", data, optional + 40)
    subsystem_version = struct.unpack_from("<HH", data, optional + 48)
    flags, = struct.unpack_from("<H", data, optional + 70)
    assert os_version == subsystem_version == (6, 1), "a program of Windows 7"
    dynamic_base, nx_compat, terminal_server_aware = 0x40, 0x100, 0x8000
    assert flags & dynamic_base and flags & nx_compat, "ASLR and DEP"
    assert flags & terminal_server_aware


def test_resources_are_the_last_section():
    # satchel rebuilds the resource section of a package; only the image's end may move.
    data = harness.STUB.read_bytes()
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional = struct.unpack_from("<H", data, lfanew + 6)[0], struct.unpack_from(
        "<H", data, lfanew + 20)[0]
    table = lfanew + 24 + optional
    sections = [struct.unpack_from("<8sIIII", data, table + 40 * i) for i in range(count)]
    stored = [(name.rstrip(b"\0"), address, offset) for name, _, address, _, offset in sections
              if offset]
    assert stored[-1][0] == b".rsrc"
    assert max(stored, key=lambda s: s[1]) == stored[-1] == max(stored, key=lambda s: s[2]), (
        "last in memory and in the file")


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
