"""satchel as package authors install it: the Debian package that `make deb` builds (make test
builds it first), unpacked into a scratch root and used from there, the way apt would lay it out;
and satchel.exe, the Windows build, under Wine beside the Linux build.
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

import harness

REPO = harness.REPO
DEMO = REPO / "examples" / "demo"
SAMPLE_EXTENSION = harness.BIN / "examples" / "keep-settings.dll"  # built by the Windows tree
COMPANION = harness.BIN / "satchel-uninstall.exe"  # the uninstall companion, likewise


def project_version():
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(satchel VERSION ([0-9.]+)", text).group(1)


def built_deb():
    debs = sorted((REPO / "build" / "deb").glob(f"satchel_{project_version()}_*.deb"))
    if not debs:
        pytest.fail("no build/deb/satchel_*.deb of this version: run make deb")
    return debs[-1]


def package_names(field):
    """The package names of a Depends field: "libc6 (>= 2.34), libfmt9 (>= 9)" gives both."""
    return {part.split()[0] for part in field.split(",") if part.strip()}


def owners_of_linked_libraries(program):
    """The Debian packages that hold the shared libraries PROGRAM links (its NEEDED entries)."""
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, check=True,
                             text=True).stdout
    # The machine's own architecture only: Wine brings i386 copies of the same libraries.
    multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                               check=True, text=True).stdout.strip()
    owners = set()
    for soname in re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic):
        found = subprocess.run(["dpkg-query", "-S", f"*/{multiarch}/{soname}"],
                               capture_output=True, check=True, text=True).stdout
        owners |= {name.split(":")[0].strip() for line in found.splitlines()
                   for name in line.split(": ")[0].split(",")}
    return owners


def payload_files(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def test_debian_package_installs_a_satchel_that_packs_and_runs_the_demo(tmp_path):
    deb = built_deb()
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, check=True,
                             text=True).stdout
    satchel = root / "usr" / "bin" / "satchel"
    linked = owners_of_linked_libraries(satchel)
    assert {"libc6", "libmspack0", "zlib1g"} <= linked
    assert sorted(linked - package_names(depends)) == []

    share = root / "usr" / "share" / "satchel"
    assert (share / "satchel-stub.exe").read_bytes() == harness.STUB.read_bytes()
    assert (share / "satchel-uninstall.exe").read_bytes() == COMPANION.read_bytes()
    assert (share / "examples/extension/keep-settings.dll").read_bytes() == \
        SAMPLE_EXTENSION.read_bytes()
    for page, option in [("satchel", r"\-\-version"), ("satchel-pack", r"\-\-target\-folder"),
                         ("satchel-inspect", r"\-\-json"), ("satchel-extract", r"\-\-directory")]:
        text = gzip.decompress((root / "usr/share/man/man1" / f"{page}.1.gz").read_bytes()).decode()
        name = page.replace("-", "\\-")  # roff's hyphen
        assert f'.TH {name.upper()} "1"' in text and option in text, page
        assert f".SH NAME\n{name} \\-" in text, page  # what whatis and apropos list

    # The installed tool finds the installed stub by itself.
    major, minor = project_version().split(".")[:2]
    version = subprocess.run([satchel, "--version"], capture_output=True, check=True, text=True)
    assert version.stdout.splitlines()[:2] == [
        f"satchel {project_version()}",
        f"stub {major}.{minor} ('{share / 'satchel-stub.exe'}')"]
    package = tmp_path / "demo-setup.exe"
    subprocess.run([satchel, "pack", "-q", "--manifest", share / "examples/demo/satchel.toml",
                    "-o", package], check=True)
    # ... and the installed companion beside it.
    listed = subprocess.run([satchel, "pack", "-q", "--manifest",
                             share / "examples/demo/satchel.toml", "-o", tmp_path / "u.exe",
                             "--uninstall"], capture_output=True, text=True)
    assert listed.returncode == 0, listed.stderr
    names = subprocess.run([satchel, "extract", "--list", tmp_path / "u.exe"], capture_output=True,
                           check=True, text=True).stdout
    assert " satchel-uninstall.exe\n" in names and " satchel-uninstall.lst\n" in names

    installed = Path(harness.wine_prefix(), "drive_c", "Program Files", "Satchel Demo")
    shutil.rmtree(installed, ignore_errors=True)
    try:
        result = harness.run_package(package, "/S")
        assert (result.exit_code, result.windows) == (0, [])
        assert payload_files(installed) == payload_files(DEMO / "payload")
    finally:
        shutil.rmtree(installed, ignore_errors=True)


# ---- satchel.exe -------------------------------------------------------------------------------

SATCHEL_EXE = harness.BIN / "satchel.exe"
# File times are stored in local time: one zone for both builds. Wine turns a Unix argument into
# the UTF-16 a Windows program gets by the locale's character set, so a UTF-8 locale.
UTC = {"TZ": "UTC", "LANG": "C.UTF-8"}


def run_linux(*args, cwd=None):
    result = subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True,
                            cwd=cwd, env=dict(os.environ, **UTC), timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    return result


def run_windows(*args, cwd=None):
    if not SATCHEL_EXE.exists():
        pytest.fail(f"{SATCHEL_EXE} is not built: run make build")
    result = subprocess.run([str(harness.WINE_RUN), str(SATCHEL_EXE), *map(str, args)],
                            capture_output=True, cwd=cwd, env=harness.wine_env(UTC), timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    return result


@pytest.fixture
def rich_payload(tmp_path):
    """Folders three deep, a name outside ASCII, a read-only file with an odd second, CRLF text
    that must stay CRLF, data that spans segments, and side files with Windows line ends. The
    folder's own name, given as an argument only, is outside every ANSI code page but Cyrillic's."""
    top = tmp_path / "\u0434\u0430\u043d\u043d\u044b\u0435"
    (top / "sub" / "deeper").mkdir(parents=True)
    (top / "sub" / "crlf.txt").write_bytes(b"one\r\ntwo\r\n")
    (top / "caf\u00e9.txt").write_bytes(b"\xe9")
    (top / "sub" / "deeper" / "noise.bin").write_bytes(os.urandom(150000))
    ro = top / "ro.txt"
    ro.write_bytes(b"ro\n")
    os.utime(ro, (1580702707, 1580702707))  # 2020-02-03 04:05:07 UTC
    ro.chmod(0o444)
    (tmp_path / "pw").write_bytes(b"secret\r\n")
    (tmp_path / "lang.ini").write_bytes(b"[Strings]\r\n1=Hallo\r\n")
    return top


@pytest.mark.parametrize("case", ["demo", "rich"])
def test_satchel_exe_under_wine_writes_the_bytes_of_the_linux_build(tmp_path, request, case):
    # Windows paths with drive letters and backslashes for satchel.exe, Unix ones for satchel.
    if case == "demo":
        manifest = DEMO / "satchel.toml"
        options = lambda path: ["--manifest", path(manifest)]  # noqa: E731
        cwd = None
    else:
        payload = request.getfixturevalue("rich_payload")
        cwd = tmp_path
        options = lambda path: [  # noqa: E731
            "--title", "Rich \u00e9", "--password-file", path(tmp_path / "pw"),
            "--language-file", "lang.ini", "--segment-size", "100KiB", "--keep-folders",
            "--target-folder", "%6%\\Rich", "--run-command", "sub\\crlf.txt", path(payload)]
    run_linux("pack", "-q", "-o", tmp_path / "linux.exe", *options(str), cwd=cwd)
    run_windows("pack", "-q", "-o", harness.winpath(tmp_path / "windows.exe"),
                *options(harness.winpath), cwd=cwd)
    linux, windows = (tmp_path / "linux.exe").read_bytes(), (tmp_path / "windows.exe").read_bytes()
    assert len(linux) > len(harness.STUB.read_bytes())
    assert linux == windows

    if case == "rich":
        # satchel.exe unpacks it as the Linux build does: names, folders, times, read-only.
        password = ["--password-file", "pw"]
        run_linux("extract", "linux.exe", "-d", "from-linux", *password, cwd=tmp_path)
        run_windows("extract", "windows.exe", "-d", "from-windows", *password, cwd=tmp_path)
        trees = []
        for folder in ("from-linux", "from-windows"):
            root = tmp_path / folder
            # The side files in .satchel/ get the time they are written, not a stored one.
            trees.append({p.relative_to(root).as_posix(): (
                p.read_bytes(), None if p.parent.name == ".satchel" else int(p.stat().st_mtime),
                bool(p.stat().st_mode & 0o200)) for p in root.rglob("*") if p.is_file()})
        assert any(name.startswith(".satchel/") for name in trees[0]), "the side files are there"

        assert trees[0]["sub/crlf.txt"][0] == b"one\r\ntwo\r\n"
        assert trees[0]["ro.txt"][1:] == (1580702706, False)  # DOS times have 2-second steps
        assert trees[0] == trees[1]


def test_windows_zip_holds_a_satchel_exe_that_finds_its_stub_in_share(tmp_path):
    # make windows-zip (make test makes it): bin\satchel.exe and share\satchel\satchel-stub.exe.
    zips = sorted((REPO / "build" / "dist").glob(f"satchel-{project_version()}-win32.zip"))
    if not zips:
        pytest.fail("no build/dist/satchel-*-win32.zip of this version: run make windows-zip")
    shutil.unpack_archive(zips[-1], tmp_path)
    prefix = tmp_path / f"satchel-{project_version()}-win32"
    installed = prefix / "bin" / "satchel.exe"
    assert installed.read_bytes() == SATCHEL_EXE.read_bytes()
    # A console program of Windows 7 and later (subsystem 6.1) with ASLR, DEP and TS awareness.
    image = installed.read_bytes()
    optional = struct.unpack_from("<I", image, 0x3C)[0] + 24
    assert struct.unpack_from("<HHHH", image, optional + 48) == (6, 1, 0, 0)
    assert struct.unpack_from("<HH", image, optional + 68) == (3, 0x8140)
    major, minor = project_version().split(".")[:2]
    version = subprocess.run([str(harness.WINE_RUN), installed, "--version"], capture_output=True,
                             env=harness.wine_env(), timeout=60, check=True).stdout.decode()
    stub = harness.winpath(prefix / "share" / "satchel" / "satchel-stub.exe")
    assert version.splitlines()[:2] == [f"satchel {project_version()}",
                                    f"stub {major}.{minor} ('{stub}')"]
    examples = prefix / "share" / "satchel" / "examples"
    assert (examples / "demo" / "satchel.toml").read_bytes() == (DEMO / "satchel.toml").read_bytes()
    assert (examples / "extension" / "keep-settings.dll").read_bytes() == \
        SAMPLE_EXTENSION.read_bytes()
    assert (prefix / "share" / "satchel" / "satchel-uninstall.exe").read_bytes() == \
        COMPANION.read_bytes()
