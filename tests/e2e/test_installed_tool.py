"""satchel as package authors install it: the Debian package that `make deb` builds (make test
builds it first), unpacked into a scratch root and used from there, the way apt would lay it out.
"""
import gzip
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import harness

REPO = harness.REPO
DEMO = REPO / "examples" / "demo"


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
    for page, option in [("satchel", r"\-\-version"), ("satchel-pack", r"\-\-target\-folder"),
                         ("satchel-inspect", r"\-\-json"), ("satchel-extract", r"\-\-directory")]:
        text = gzip.decompress((root / "usr/share/man/man1" / f"{page}.1.gz").read_bytes()).decode()
        assert text.count(".TH SATCHEL") == 1 and option in text, page

    # The installed tool finds the installed stub by itself.
    major, minor = project_version().split(".")[:2]
    version = subprocess.run([satchel, "--version"], capture_output=True, check=True, text=True)
    assert version.stdout.splitlines() == [
        f"satchel {project_version()}",
        f"stub {major}.{minor} ('{share / 'satchel-stub.exe'}')"]
    package = tmp_path / "demo-setup.exe"
    subprocess.run([satchel, "pack", "-q", "--manifest", share / "examples/demo/satchel.toml",
                    "-o", package], check=True)

    installed = Path(harness.wine_prefix(), "drive_c", "Program Files", "Satchel Demo")
    shutil.rmtree(installed, ignore_errors=True)
    try:
        result = harness.run_package(package, "/S")
        assert (result.exit_code, result.windows) == (0, [])
        assert payload_files(installed) == payload_files(DEMO / "payload")
    finally:
        shutil.rmtree(installed, ignore_errors=True)
