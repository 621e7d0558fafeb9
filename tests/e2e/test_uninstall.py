"""Packages made with satchel pack --uninstall, through the real stub and the real companion
(satchel-uninstall.exe) under Wine, with Wine's own tools as the client: `wine uninstaller --list`
lists what the companion registered, `wine uninstaller --remove` starts its UninstallString, and
the shortcuts are started through Wine's `start`, which resolves a .lnk as Explorer does. For all
users (a package that runs elevated, as a Wine prefix runs every program) and per user (the
package started with a standard user's limited token, limited.exe, and started elevated, as with
UAC turned off or by the built-in Administrator), in the 32-bit prefix and the 64-bit one, where
the companion runs under WoW64."""
import json
import shutil
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import pytest

import harness

PROBE = harness.FIXTURES / "probe.exe"
LIMITED = harness.FIXTURES / "limited.exe"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
ROOTS = {"machine": "HKLM", "user": "HKCU"}
# Where the prefix's shortcuts go: all users' Start menu and desktop, the user's own.
START_MENU = {"machine": "ProgramData/Microsoft/Windows/Start Menu/Programs",
              "user": "users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"}
DESKTOP = {"machine": "users/Public/Desktop", "user": "users/*/Desktop"}
# The target folder of each scope, and its Windows name below drive C: per prefix.
TARGETS = {"machine": "%1%", "user": "%7%"}


def satchel(*args):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True,
                          timeout=120)


def wine(*args, arch, env=None):
    """A Wine program of the prefix of ARCH (wine reg, wine uninstaller, wine start)."""
    return subprocess.run(["wine", *map(str, args)], capture_output=True, timeout=120,
                          env=harness.wine_env(env, arch=arch))


@dataclass
class App:
    """One test's program: names of its own, so that parallel tests never meet in the prefix's
    registry, Start menu and Program Files."""
    id: str
    arch: str
    scope: str
    removal: str  # "apps": wine uninstaller --remove; "quiet": the QuietUninstallString
    elevated: bool = False  # a per-user package started elevated, not with a limited token

    @property
    def name(self):
        return f"Satchel Test {self.id}"

    @property
    def drive_c(self):
        return Path(harness.wine_prefix(arch=self.arch), "drive_c")

    def entry(self, root):
        """The values of ROOT's uninstall entry ({} when there is none): the 32-bit view, where
        a 32-bit program's HKLM entry goes on 64-bit Windows."""
        view = ["/reg:32"] if self.arch == "win64" else []
        run = wine("reg", "query", rf"{root}\{UNINSTALL_KEY}\{self.id}", *view, arch=self.arch)
        values = {}
        for line in run.stdout.decode("latin-1").splitlines():
            words = line.strip().split(None, 2)
            if len(words) >= 2 and words[1].startswith("REG_"):
                values[words[0]] = words[2] if len(words) == 3 else ""
        return values

    def listed(self):
        """What `wine uninstaller --list` says of this program, one line each."""
        run = wine("uninstaller", "--list", arch=self.arch)
        return [line for line in run.stdout.decode("latin-1").splitlines()
                if line.startswith(self.id + "|")]

    def shortcuts(self, places):
        return sorted(p.relative_to(self.drive_c).as_posix()
                      for place in places.values()
                      for p in self.drive_c.glob(f"{place}/{self.id}*.lnk"))

    def forget(self):
        """Whatever of this program a failed test left in the prefix."""
        for root in ROOTS.values():
            view = ["/reg:32"] if self.arch == "win64" else []
            wine("reg", "delete", rf"{root}\{UNINSTALL_KEY}\{self.id}", "/f", *view,
                 arch=self.arch)
        for places in (START_MENU, DESKTOP):
            for place in places.values():
                for link in self.drive_c.glob(f"{place}/{self.id}*.lnk"):
                    link.unlink()
        for folder in self.drive_c.glob(f"**/{self.id}"):
            shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def app(request):
    scope, arch, removal, *started = request.param
    name = "".join(c for c in request.node.name if c.isalnum())[-24:]
    made = App(f"Sat{name}", arch, scope, removal, started == ["elevated"])
    made.forget()
    yield made
    made.forget()


def payload(tmp_path):
    files = tmp_path / "files"
    (files / "bin").mkdir(parents=True)
    (files / "docs").mkdir()
    shutil.copy(PROBE, files / "bin" / "app.exe")
    (files / "readme.txt").write_bytes(b"read me\r\n")
    (files / "docs" / "guide.txt").write_bytes(b"a guide\r\n" * 500)
    return files


def pack(tmp_path, app, *extra):
    package = tmp_path / "setup.exe"
    result = satchel("pack", "-o", package, "--title", app.name, "--version-number", "12",
                     "--company", "Example Ltd.", "--app-id", app.id,
                     "--target-folder", rf"{TARGETS[app.scope]}\{app.id}", "--keep-folders",
                     "--run-command", r"bin\app.exe", "--run-arguments", "after install",
                     "--run-show-mode", "0", "--uninstall",
                     "--shortcut", f"{app.id}=bin/app.exe,--from-shortcut",
                     "--desktop-shortcut", f"{app.id} desktop=bin\\app.exe", *extra,
                     payload(tmp_path))
    assert result.returncode == 0, result.stderr.decode()
    return package


def run(app, program, args, tmp_path, *, script=None, log=None, limited=None):
    """PROGRAM with ARGS under the launcher: through limited.exe for a per-user program not
    started elevated (or LIMITED), as its user would start it; with its own TEMP, and the probe
    writing to LOG."""
    env = {"TEMP": harness.winpath(tmp_path / "temp"), "TMP": harness.winpath(tmp_path / "temp")}
    (tmp_path / "temp").mkdir(exist_ok=True)
    if log:
        env["SATCHEL_PROBE_LOG"] = harness.winpath(log)
    if app.scope == "user" and not app.elevated if limited is None else limited:
        args, program = f'"{harness.winpath(program)}" {args}', LIMITED
    return harness.run_exe(program, args, script=script, timeout=90, program_env=env,
                           arch=app.arch)


def probe_starts(log):
    lines = [json.loads(line) for line in log.read_text("latin-1").splitlines()]
    return [line for line in lines if line["event"] == "start"]


def gone(path, seconds=20):
    """Whether PATH is gone within SECONDS: the companion's copy in TEMP deletes the companion
    a moment after the removal ends."""
    for _ in range(seconds * 10):
        if not path.exists():
            return True
        time.sleep(0.1)
    return False


def gone_all(folder, pattern, seconds=20):
    """Whether nothing in FOLDER matches PATTERN within SECONDS (the copy ends a moment after the
    companion)."""
    for _ in range(seconds * 10):
        if not list(folder.glob(pattern)):
            return True
        time.sleep(0.1)
    return False


# Each scope in each prefix, removed once through Apps (Wine's uninstaller, which starts the
# UninstallString: the companion asks) and once by the QuietUninstallString of a standard user;
# for a program installed for all users the companion then asks Windows for administrator rights.
# A per-user package started elevated still installs for its user alone.
SCOPES = [("machine", "win32", "apps"), ("user", "win32", "quiet"),
          ("machine", "win64", "quiet"), ("user", "win64", "apps"),
          ("user", "win32", "apps", "elevated")]


@pytest.mark.parametrize("app", SCOPES, ids=["-".join(s) for s in SCOPES], indirect=True)
def test_installed_program_is_listed_starts_from_its_shortcut_and_is_removed_whole(tmp_path, app):
    package = pack(tmp_path, app)
    log = tmp_path / "install.log"
    installed = run(app, package, "/S /A from-setup", tmp_path, log=log)
    assert installed.exit_code == 0, installed.stdout
    [folder] = [p for p in app.drive_c.glob(f"**/{app.id}") if p.is_dir()]
    where = folder.relative_to(app.drive_c).as_posix()
    expected_place = {("machine", "win32"): "Program Files", ("machine", "win64"):
                      "Program Files (x86)"}.get((app.scope, app.arch), "users/")
    assert where.startswith(expected_place), where
    windows_folder = "C:\\" + where.replace("/", "\\")
    assert sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()) == [
        "bin/app.exe", "docs/guide.txt", "readme.txt", "satchel-uninstall.exe",
        "satchel-uninstall.lst"]

    # The author's own follow-up, run by the companion as the stub would have run it.
    [start] = probe_starts(log)
    assert start["command_line"] == f'"{windows_folder}\\bin\\app.exe" from-setup after install'
    assert start["directory"].lower() == windows_folder.lower()
    assert start["show_window"] == 5, "the package's show mode 0 (SW_SHOW) passed on"

    assert app.listed() == [f"{app.id}|||{app.name}"]
    own, other = ROOTS[app.scope], ROOTS["user" if app.scope == "machine" else "machine"]
    entry = app.entry(own)
    companion = f"{windows_folder}\\satchel-uninstall.exe"
    assert entry["DisplayName"] == app.name
    assert entry["DisplayVersion"] == "1.2"
    assert entry["Publisher"] == "Example Ltd."
    assert entry["InstallLocation"] == windows_folder
    assert entry["UninstallString"] == f'"{companion}"'
    assert entry["QuietUninstallString"] == f'"{companion}" /S'
    assert entry["DisplayIcon"] == f"{windows_folder}\\bin\\app.exe,0"
    assert entry["NoModify"] == entry["NoRepair"] == "0x1"
    assert int(entry["EstimatedSize"], 16) == (sum(
        p.stat().st_size for p in folder.rglob("*") if p.is_file()) + 1023) // 1024
    assert app.entry(other) == {}, f"nothing in {other}"

    places = {name: place[app.scope] for name, place in (("start", START_MENU),
                                                         ("desktop", DESKTOP))}
    links = app.shortcuts(places)
    [desktop_link] = [p for p in links if "Desktop" in p]
    [start_menu_link] = [p for p in links if "Start Menu" in p]
    assert Path(desktop_link).name == f"{app.id} desktop.lnk"
    assert Path(start_menu_link).name == f"{app.id}.lnk"
    started = tmp_path / "shortcut.log"
    wine("start", "/wait", "C:\\" + start_menu_link.replace("/", "\\"), arch=app.arch,
         env={"SATCHEL_PROBE_LOG": harness.winpath(started)})
    [start] = probe_starts(started)
    assert start["path"].lower() == f"{windows_folder}\\bin\\app.exe".lower()
    assert start["command_line"].endswith(" --from-shortcut")
    assert start["directory"].lower() == f"{windows_folder}\\bin".lower()

    # The person changes one installed file and adds one of their own: both stay.
    (folder / "readme.txt").write_bytes(b"my own notes\r\n")
    (folder / "docs" / "notes.txt").write_bytes(b"mine\r\n")
    if app.removal == "apps":
        # As Apps does: the UninstallString, which asks once and says what it kept.
        removed = harness.run_exe("C:\\windows\\system32\\uninstaller.exe", f"--remove {app.id}",
                                  script=[f"expect {app.name}", "press Yes", f"expect {app.name}",
                                          "press OK"], timeout=90, arch=app.arch,
                                  program_env={"TEMP": harness.winpath(tmp_path / "temp"),
                                               "TMP": harness.winpath(tmp_path / "temp")})
        removed.assert_script_ok()
        question, done = (harness.box_text(w) for w in removed.windows)
        assert question.startswith(f'Remove {app.name} and its files from "{windows_folder}"?')
        assert done == (f"{app.name} was removed.\n\nThese files were changed after they were "
                        f"installed, and were kept in {windows_folder}:\n    readme.txt")
    else:
        # As a script does: the QuietUninstallString, with a standard user's rights.
        removed = run(app, companion, "/S", tmp_path, limited=True)
        assert removed.exit_code == 0, removed.stdout
        assert removed.windows == [] and removed.unexpected == [], "a silent removal shows nothing"
    assert gone(folder / "satchel-uninstall.exe"), "the companion removes itself"
    assert sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*")) == [
        "docs", "docs/notes.txt", "readme.txt"], "the person's files, and only those"
    assert app.listed() == [] and app.entry(own) == {}
    assert app.shortcuts(places) == []
    assert gone_all(tmp_path / "temp", "sun*"), "the copy in TEMP deleted itself and its folder"
