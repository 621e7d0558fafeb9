"""Fixtures shared by the end-to-end tests; the machinery is in harness.py."""

import itertools
import os
import re
import shutil
import subprocess
import sys
import threading
from dataclasses import dataclass, field
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))

import cabinets  # noqa: E402
import harness  # noqa: E402
import pkgformat as pf  # noqa: E402


@pytest.fixture
def wine_env():
    """The environment for a Wine process of the project's prefix (a fresh dict per test)."""
    return harness.wine_env()


@pytest.fixture
def shots(request):
    """build/shots/<test name>/, emptied: screenshots a person reviews after the run."""
    return harness.shots_folder(request.node.name)


@pytest.fixture
def display():
    """Fails a test that shows windows when there is no X display to show them on."""
    if not os.environ.get("DISPLAY"):
        pytest.fail('no DISPLAY: run under xvfb-run -a -s "-screen 0 1024x768x24"')


@pytest.fixture(params=harness.DPIS, ids=[f"{dpi}dpi" for dpi in harness.DPIS])
def dpi(request):
    """Each DPI a window must be shown whole at: Windows' standard 96 and 144 (150 %). A test
    that takes it runs once at each; it passes it on as run_exe(..., dpi=dpi) or
    install(..., dpi=dpi). The 144-DPI runs have an X display of their own (harness.py)."""
    if request.param == 96:
        request.getfixturevalue("display")
    return request.param


def pytest_sessionfinish(session):
    # The X servers of the 144-DPI and the 64-bit prefixes serve every worker, so the run's main
    # process ends them, once the workers are done (without pytest-xdist the one process is that).
    if not hasattr(session.config, "workerinput"):
        harness.stop_own_displays()


# --- Packages with segments, run with their own temporary folder --------------------------------


@dataclass
class Installed:
    """One run of a package: what the launcher saw, and where the run put things."""
    result: harness.Result
    package: Path
    target: Path | None  # the TargetFolder, as a Unix path; None without one
    temp: Path  # the run's own TEMP and TMP
    seen: set = field(default_factory=set)  # paths under temp seen while it ran (watch=True)

    def files(self):
        """{relative posix path: bytes} under the target folder."""
        return cabinets.tree(self.target)

    def working_folders(self):
        """What the run left in its temporary folder (nothing, after a run that cleaned up)."""
        return sorted(p.name for p in self.temp.iterdir())


class Installer:
    """Builds packages around cabinets (pkgformat, as docs/format.md lays them out) and runs them
    under the launcher, each run with a fresh temporary folder of its own, so that what a run
    leaves there can be checked and parallel tests do not meet in one folder. ARCH "win64" runs
    every package in the 64-bit prefix (harness.run_exe), the stub under WoW64."""

    def __init__(self, tmp_path, arch="win32"):
        self.tmp_path = tmp_path
        self.arch = arch
        self.numbers = itertools.count(1)
        self.passwords = {}  # package path: the password its wizard is given

    def package(self, segments, records=(), *, target=True, keep_folders=False, password=None,
                name=None):
        """A package file holding SEGMENTS (cabinet bytes). TARGET True gives a fresh folder under
        the test's tmp path as TargetFolder, a str or Path names one, False leaves the record
        out. PASSWORD (bytes) stores its digest and enciphers the segments."""
        records = list(records)
        target_path = None
        if target is True:
            target_path = self.tmp_path / f"target{next(self.numbers)}"
        elif target:
            target_path = target
        if target_path is not None:
            records.append(("TargetFolder", harness.winpath(target_path)))
        if keep_folders:
            records += [("KeepFolders", ""), ("OptionFlags", 1)]
        if password is not None:
            records.append(("PasswordDigest", pf.password_digest(password)))
            segments = [pf.encipher_segment(s, password) for s in segments]
        path = self.tmp_path / (name or f"setup{next(self.numbers)}.exe")
        path.write_bytes(pf.package(harness.STUB.read_bytes(), records, segments))
        if password is not None:
            self.passwords[path] = password.decode("cp1252")
        return path, target_path

    def run(self, package, target=None, args="/S", script=None, timeout=60, temp=None,
            watch=False, wizard=None, program_env=None, **kw):
        """Runs PACKAGE with its own TEMP (a fresh folder unless TEMP is given). With WATCH, the
        temporary folder is looked at every 50 ms while the package runs, and every path seen
        there (relative, posix) is kept in Installed.seen. Without /S the script walks the
        package's wizard to Finish first, or where a harness.WIZARD line stands in SCRIPT (see
        harness.walk_wizard; WIZARD False for a run that ends before its wizard). PROGRAM_ENV
        adds to the package's environment."""
        temp = temp or self.tmp_path / f"temp{next(self.numbers)}"
        temp.mkdir(parents=True, exist_ok=True)
        where = harness.winpath(temp)
        seen, done = set(), threading.Event()
        watcher = threading.Thread(target=_watch, args=(temp, seen, done), daemon=True)
        if watch:
            watcher.start()
        try:
            kw.setdefault("arch", self.arch)
            result = harness.run_package(package, args, script, wizard=wizard,
                                         password=self.passwords.get(package), timeout=timeout,
                                         program_env={"TEMP": where, "TMP": where,
                                                      **(program_env or {})}, **kw)
        finally:
            done.set()
            if watch:
                watcher.join()
        return Installed(result, package, target, temp, seen)

    def __call__(self, segments, records=(), *, args="/S", script=None, timeout=60, target=True,
                 keep_folders=False, password=None, **kw):
        package, target_path = self.package(segments, records, target=target,
                                            keep_folders=keep_folders, password=password)
        return self.run(package, target_path, args=args, script=script, timeout=timeout, **kw)


def _watch(folder, seen, done):
    while not done.wait(0.05):
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                seen.add(Path(root, name).relative_to(folder).as_posix())


@pytest.fixture
def install(tmp_path):
    """install(segments, records=(), args="/S", ...) -> Installed; see Installer."""
    if not cabinets.have_tools():
        pytest.fail("gcab and cabextract are installed by scripts/setup")
    return Installer(tmp_path)


@pytest.fixture
def install_win64(tmp_path):
    """install, with every package run in the 64-bit prefix: the stub under WoW64, as on 64-bit
    Windows (Program Files (x86), the 32-bit registry view, SysWOW64 behind the system folder).
    Its X display is the prefix's own, so it needs none from the test run."""
    if not cabinets.have_tools():
        pytest.fail("gcab and cabextract are installed by scripts/setup")
    if not Path(harness.wine_prefix(arch="win64"), "system.reg").exists():
        pytest.fail(f"no Wine prefix at {harness.wine_prefix(arch='win64')} (scripts/setup "
                    f"makes it)")
    return Installer(tmp_path, arch="win64")


def file_facts(paths):
    """{path: (attributes, last-write FILETIME)} as Windows reports them (file-facts.exe); a
    missing file maps to None. PATHS are Unix or Windows paths."""
    names = [harness.winpath(p) for p in paths]
    run = subprocess.run([str(harness.WINE_RUN), str(harness.FIXTURES / "file-facts.exe")] + names,
                         capture_output=True, env=harness.wine_env(), timeout=120)
    facts = {}
    for line, path in zip(run.stdout.decode("latin-1").splitlines(), paths):
        words = line.split(" ", 3)
        facts[path] = None if words[0] == "missing" else (int(words[0], 16), int(words[1], 16))
    assert len(facts) == len(paths), run.stdout
    return facts


# --- A real small drive --------------------------------------------------------------------------

# Letters the tests may map; each pytest-xdist worker takes its own, so parallel tests never share
# a drive. (C: and Z: belong to the prefix.)
DRIVE_LETTERS = "mnopqrstuvwxyhijkl"


@dataclass
class SmallDrive:
    letter: str
    path: Path  # the tmpfs mount point
    size: int

    @property
    def root(self):
        return f"{self.letter.upper()}:\\"

    def winpath(self, relative=""):
        return self.root + str(relative).replace("/", "\\")

    def free(self):
        return shutil.disk_usage(self.path).free


def _worker_number():
    worker = os.environ.get("PYTEST_XDIST_WORKER", "gw0")
    match = re.fullmatch(r"gw(\d+)", worker)
    return int(match.group(1)) if match else 0


def _mount_tmpfs(path, size):
    path.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(path)], check=True,
                   capture_output=True)


def _unmount(path):
    if subprocess.run(["umount", str(path)], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", str(path)], capture_output=True)


@pytest.fixture
def small_drive(tmp_path):
    """small_drive(size=4 MiB) -> SmallDrive: a tmpfs of SIZE bytes mounted under the test's tmp
    path and mapped as this worker's Wine drive letter; unmounted and unmapped afterwards. The
    tests run as root, which mount needs."""
    if os.geteuid() != 0:
        pytest.fail("the small-drive tests mount a tmpfs and must run as root")
    number = _worker_number()
    if number >= len(DRIVE_LETTERS):
        pytest.fail(f"worker {number}: no free drive letter (at most {len(DRIVE_LETTERS)} workers)")
    letter = DRIVE_LETTERS[number]
    link = Path(harness.WINE_ENV["WINEPREFIX"]) / "dosdevices" / f"{letter}:"
    mounts = []

    def make(size=4 << 20):
        assert not mounts, "one small drive per test"
        path = tmp_path / "drive"
        _mount_tmpfs(path, size)
        mounts.append(path)
        if link.is_symlink() or link.exists():
            link.unlink()  # left by a test of this worker that was killed
        link.symlink_to(path)
        return SmallDrive(letter, path, size)

    yield make
    if link.is_symlink():
        link.unlink()
    for path in reversed(mounts):
        for inner in sorted((p for p in path.rglob("*") if p.is_mount()), reverse=True):
            _unmount(inner)
        _unmount(path)


@pytest.fixture
def mount_tmpfs():
    """mount_tmpfs(path, size): a further tmpfs inside a small drive, unmounted afterwards."""
    mounted = []

    def mount(path, size):
        _mount_tmpfs(path, size)
        mounted.append(path)

    yield mount
    for path in reversed(mounted):
        _unmount(path)
