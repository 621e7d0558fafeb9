"""What satchel pack refuses and warns about before it writes a package that would misbehave when
it runs: target folders the stub would expand into the current folder, a follow-up program it
would not find among the files, files deleted at the end, machine-wide folders without the rights
to write them, a language file in another code page; and the execution level that follows the
target. No Wine: the packages are read back by satchel inspect and pkgformat.py."""
import json
import subprocess

import pytest

import harness
from pkgformat import make_pe, read_package

EXIT_OK, EXIT_BAD_INPUT = 0, 2


def satchel(*args, cwd=None):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True, cwd=cwd,
                          timeout=60)


@pytest.fixture
def folder(tmp_path):
    """A payload with a program at the top and one in a folder, a generated stub without
    resources, and the language files of the rows."""
    (tmp_path / "files" / "bin").mkdir(parents=True)
    (tmp_path / "files" / "setup.exe").write_bytes(b"MZ setup")
    (tmp_path / "files" / "bin" / "tool.exe").write_bytes(b"MZ tool")
    (tmp_path / "stub.exe").write_bytes(make_pe())
    (tmp_path / "cp1252.ini").write_bytes("[Strings]\r\n301=Caf\u00e9\r\n".encode("cp1252"))
    (tmp_path / "utf8.ini").write_bytes("[Strings]\r\n301=Caf\u00e9\r\n".encode("utf-8"))
    (tmp_path / "utf16.ini").write_bytes("[Strings]\r\n301=x\r\n".encode("utf-16"))
    (tmp_path / "hole.ini").write_bytes(b"[Strings]\r\n301=\x81\r\n")
    return tmp_path


TARGET = ["--target-folder", r"%6%\Demo"]
RUN = ["--run-command", "setup.exe"]

# options (a str is a manifest's text), exit code, words of the message on standard error
# (None: no message), whether the package is written.
CASES = {
    # refused: the stub would expand these into a folder below the current one
    "unknown variable": ([r"--target-folder", r"%LOCALAPPDATA%\App"], EXIT_BAD_INPUT,
                         [b"--target-folder: %LOCALAPPDATA% is no folder variable",
                          b"only %1% Program Files", b"%6% the temporary folder"], False),
    "variable the stub expands to nothing": (["--target-folder", r"%8%\App"], EXIT_BAD_INPUT,
                                             [b"%8% is no folder variable", b"to nothing"],
                                             False),
    "lone percent": (["--target-folder", r"C:\100% Tools"], EXIT_BAD_INPUT,
                     [b"the % at character 7 starts no folder variable"], False),
    "no drive": (["--target-folder", r"Program\App"], EXIT_BAD_INPUT,
                 [b"'Program\\App' has no drive, share or folder variable",
                  b"current folder of whoever starts the package"], False),
    "variable not at the start": (["--target-folder", r"App\%1%"], EXIT_BAD_INPUT,
                                  [b"has no drive, share or folder variable"], False),
    "share with two backslashes, halved to one": (["--target-folder", r"\\server\share"],
                                                  EXIT_BAD_INPUT,
                                                  [b"write \\\\\\\\server\\share"], False),
    "drive-relative": (["--target-folder", "C:App"], EXIT_BAD_INPUT,
                       [b"relative to the current folder of drive C:", b"write C:\\App"], False),
    "empty": (["--target-folder", ""], EXIT_BAD_INPUT, [b"the target folder is empty"], False),
    "manifest names its key": ("target_folder = 'App'\nrun_command = 'setup.exe'\n",
                               EXIT_BAD_INPUT, [b"target_folder in '", b"has no drive"], False),
    # taken without a word
    "drive": (["--target-folder", r"D:\Apps\Demo", *RUN], EXIT_OK, None, True),
    "share": (["--target-folder", r"\\\\server\share\Demo", *RUN], EXIT_OK, None, True),
    "variable without its closing %": (["--target-folder", r"%6\Demo", *RUN], EXIT_OK, None,
                                       True),
    "run command in the payload, any case": ([*TARGET, "--run-command", "SETUP.EXE"], EXIT_OK,
                                             None, True),
    "run command in a kept folder": ([*TARGET, "--keep-folders", "--run-command", "bin/tool.exe"],
                                     EXIT_OK, None, True),
    "run command with a full path": ([*TARGET, "--run-command", r"C:\Windows\notepad.exe"],
                                     EXIT_OK, None, True),
    "a follow-up command installs": (["--run-command", "setup.exe"], EXIT_OK, None, True),
    "language file in Windows-1252": ([*TARGET, *RUN, "--language-file", "{tmp}/cp1252.ini"],
                                      EXIT_OK, None, True),
    "language file in UTF-8, converted": ([*TARGET, *RUN, "--language-file", "{tmp}/utf8.ini"],
                                          EXIT_OK, None, True),
    "as-invoker for a per-user folder": ([*TARGET, *RUN, "--execution-level", "as-invoker"],
                                         EXIT_OK, None, True),
    "as-invoker for the user's programs folder": (["--target-folder", r"%7%\Demo", *RUN,
                                                   "--execution-level", "as-invoker"],
                                                  EXIT_OK, None, True),
    # warned, and written
    "system program": ([*TARGET, "--run-command", "cmd.exe"], EXIT_OK,
                       [b"--run-command: 'cmd.exe' is not among the package's files",
                        b"looks for it in the target folder, then in the system folder and the "
                        b"Windows folder"], True),
    "program without a target looked for in the working folder": (
        ["--run-command", "cmd.exe"], EXIT_OK, [b"looks for it in the working folder"], True),
    "folder path not in the payload": ([*TARGET, "--keep-folders", "--run-command", r"lib\x.exe"],
                                       EXIT_OK, [b"'lib\\x.exe' is not among the package's files",
                                                 b"exit code 12"], True),
    "folder path without --keep-folders": ([*TARGET, "--run-command", r"bin\tool.exe"], EXIT_OK,
                                           [b"exit code 12", b"give --keep-folders"], True),
    "files deleted at the end": ([], EXIT_OK,
                                 [b"no --target-folder and no --run-command",
                                  b"deletes them at the end of the run"], True),
    "machine-wide folder as invoker": (["--target-folder", r"%1%\Demo", *RUN,
                                        "--execution-level", "as-invoker"], EXIT_OK,
                                       [b"'%1%\\Demo' is a machine-wide folder",
                                        b"Windows refuses its writes there"], True),
    "language file in UTF-16": ([*TARGET, *RUN, "--language-file", "{tmp}/utf16.ini"], EXIT_OK,
                                [b"the language file is UTF-16"], True),
    "language file with a byte Windows-1252 lacks": (
        [*TARGET, *RUN, "--language-file", "{tmp}/hole.ini"], EXIT_OK,
        [b"has bytes that code page 1252, the package's, has no character for"], True),
    "language file in Windows-1252 for a Japanese package": (
        [*TARGET, *RUN, "--code-page", "932", "--language-file", "{tmp}/cp1252.ini"], EXIT_OK,
        [b"has bytes that code page 932, the package's, has no character for"], True),
}


@pytest.mark.parametrize("options, code, words, written", CASES.values(), ids=CASES.keys())
def test_pack_refuses_or_warns_before_a_package_misbehaves(folder, options, code, words, written):
    out = folder / "setup.exe"
    out.write_bytes(b"previous package")
    args = ["pack", "-o", out, "--stub", harness.STUB]
    if isinstance(options, str):
        (folder / "setup.toml").write_text(options)
        args += ["--manifest", folder / "setup.toml"]
    else:
        args += [o.replace("{tmp}", str(folder)) for o in options]
    result = satchel(*args, folder / "files")

    assert result.returncode == code, result.stderr.decode()
    for word in words or []:
        assert word in result.stderr, result.stderr.decode()
    if words is None:  # the payload's folders without --keep-folders are warned about elsewhere
        warnings = [line for line in result.stderr.splitlines()
                    if b"warning" in line and b"files in folders" not in line]
        assert warnings == [], result.stderr.decode()
    if written:
        read_package(out.read_bytes())
    else:
        assert out.read_bytes() == b"previous package"
        assert sorted(p.name for p in folder.iterdir() if p.name.startswith("setup.exe")) == \
            ["setup.exe"]


@pytest.mark.parametrize("options, level", [
    (["--target-folder", r"%1%\Demo"], "requireAdministrator"),
    (["--target-folder", r"%5%"], "requireAdministrator"),
    (["--target-folder", r"%1%\Demo", "--execution-level", "highest-available"],
     "highestAvailable"),
    (["--target-folder", r"%1%\Demo", "--execution-level", "as-invoker"], "asInvoker"),
    (["--target-folder", r"%6%\Demo"], "asInvoker"),
    (["--target-folder", r"D:\Demo"], "asInvoker"),
    ([], "asInvoker"),
])
def test_the_execution_level_follows_the_target_unless_given(tmp_path, options, level):
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-q", "-o", out, "--stub", harness.STUB, "--run-command", "x.exe",
                     *options)
    assert result.returncode == 0, result.stderr.decode()
    report = json.loads(satchel("inspect", "--json", out).stdout)
    assert report["resources"]["execution_level"] == level


def test_a_stub_without_a_manifest_keeps_its_image_under_a_machine_wide_target(folder):
    """The default level is set only where the stub's manifest has one; a stub without resources
    (not satchel's) is taken as it is, while an --execution-level given is refused for it."""
    out = folder / "setup.exe"
    ok = satchel("pack", "-q", "-o", out, "--stub", folder / "stub.exe", "--target-folder",
                 r"%1%\Demo", "--run-command", "setup.exe", folder / "files")
    assert ok.returncode == 0, ok.stderr.decode()
    assert out.read_bytes().startswith(make_pe())
    given = satchel("pack", "-q", "-o", out, "--stub", folder / "stub.exe", "--target-folder",
                    r"%1%\Demo", "--execution-level", "require-administrator")
    assert given.returncode == EXIT_BAD_INPUT and b"no resource section" in given.stderr
