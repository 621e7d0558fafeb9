"""satchel pack's uninstall options on the host: what --uninstall refuses before anything is
written, where the companion and its list go, and what satchel inspect reports of them. The
packages themselves run under Wine in test_uninstall.py."""
import json
import subprocess
import zlib

import pytest

import harness

COMPANION = harness.BIN / "satchel-uninstall.exe"


def satchel(*args):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True,
                          timeout=60)


@pytest.fixture
def files(tmp_path):
    (tmp_path / "files" / "bin").mkdir(parents=True)
    (tmp_path / "files" / "bin" / "app.exe").write_bytes(b"MZ app" * 100)
    (tmp_path / "files" / "readme.txt").write_bytes(b"read me\r\n")
    return tmp_path / "files"


BASE = ["--title", "Demo 1.2", "--target-folder", r"%7%\Demo", "--keep-folders", "--uninstall"]

# options, words of the message (exit code 2, nothing written)
REFUSED = {
    "shortcut without --uninstall": (["--title", "Demo", "--shortcut", "Demo=readme.txt"],
                                     b"--shortcut goes into the uninstall entry"),
    "publisher without --uninstall": (["--publisher", "Example"], b"give --uninstall too"),
    "no target folder": (["--title", "Demo", "--uninstall"], b"--uninstall needs --target-folder"),
    "a folder variable alone": (["--title", "Demo", "--target-folder", "%1%", "--uninstall"],
                                b"a folder of the system or a whole drive"),
    "a drive root": (["--title", "Demo", "--target-folder", "D:\\", "--uninstall"],
                     b"a folder of the system or a whole drive"),
    "the 64-bit Common Files": (["--title", "Demo", "--target-folder",
                                 r"C:\Program Files\Common Files", "--uninstall"],
                                b"a folder of the system or a whole drive"),
    "a folder of the system by name": (["--title", "Demo", "--target-folder",
                                        "c:\\windows\\\\System32\\", "--uninstall"],
                                       b"a folder of the system or a whole drive"),
    "Common Files below a variable": (["--title", "Demo", "--target-folder",
                                       r"%1%\Common Files", "--uninstall"],
                                      b"a folder of the system or a whole drive"),
    "no name for Apps": (["--target-folder", r"%7%\Demo", "--uninstall"],
                         b"needs --title or --product-name"),
    "title without letters for a key": (["--title", "\u65e5\u672c", "--code-page", "932",
                                         "--target-folder", r"%7%\Demo", "--uninstall"],
                                        b"give --app-id"),
    "key name with a backslash": ([*BASE, "--app-id", r"a\b"], b"cannot name the uninstall entry"),
    "shortcut to no installed file": ([*BASE, "--shortcut", "Demo=app.exe"],
                                      b"'app.exe' is not among the files the package installs"),
    "shortcut without a target": ([*BASE, "--shortcut", "Demo"], b"is no shortcut"),
    "shortcut name Windows refuses": ([*BASE, "--shortcut", "A|B=readme.txt"],
                                      b"cannot be a file name"),
    "two shortcuts of one name": ([*BASE, "--shortcut", "Demo=readme.txt", "--shortcut",
                                   "DEMO=bin/app.exe"], b"two shortcuts named"),
    "a tab in the publisher": ([*BASE, "--publisher", "a\tb"], b"a tab or a line break"),
}


@pytest.mark.parametrize("options, words", REFUSED.values(), ids=REFUSED.keys())
def test_pack_refuses_what_the_companion_cannot_work_with(tmp_path, files, options, words):
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-o", out, *options, files)
    assert result.returncode == 2, result.stderr.decode()
    assert words in result.stderr, result.stderr.decode()
    assert not out.exists()


@pytest.mark.parametrize("target", [r"C:\Program Files\Common Files\Demo", r"C:\Windows Tools",
                                    r"%1%\Common Files\Demo", r"D:\Users\Demo"])
def test_a_folder_of_its_own_beside_or_below_the_systems_is_taken(tmp_path, files, target):
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-o", out, "--title", "Demo", "--target-folder", target,
                     "--uninstall", files)
    assert result.returncode == 0, result.stderr.decode()


def test_a_payload_file_of_the_companions_name_is_refused(tmp_path, files):
    (files / "SATCHEL-UNINSTALL.LST").write_bytes(b"mine")
    result = satchel("pack", "-o", tmp_path / "setup.exe", *BASE, files)
    assert result.returncode == 2
    assert b"has the name of the uninstall companion's own files" in result.stderr


def test_companion_and_list_go_to_the_top_and_inspect_reports_them(tmp_path, files):
    out = tmp_path / "setup.exe"
    (tmp_path / "setup.toml").write_text(
        "title = 'Demo 1.2'\ntarget_folder = '%7%\\Demo'\nkeep_folders = true\nuninstall = true\n"
        "run_command = 'bin\\app.exe'\nrun_arguments = '--first'\ncompany = 'Example Ltd.'\n"
        "product_version = '1.2.3'\n"
        "[[shortcut]]\nname = 'Demo'\ntarget = 'bin/app.exe'\narguments = '-x'\n"
        "[[desktop_shortcut]]\nname = 'Read me'\ntarget = 'readme.txt'\n")
    result = satchel("pack", "-q", "--manifest", tmp_path / "setup.toml", "-o", out, files)
    assert result.returncode == 0, result.stderr.decode()

    unpacked = tmp_path / "unpacked"
    assert satchel("extract", out, "-d", unpacked, "-q").returncode == 0
    assert (unpacked / "satchel-uninstall.exe").read_bytes() == COMPANION.read_bytes()
    listed = (unpacked / "satchel-uninstall.lst").read_bytes().decode("cp1252").split("\r\n")
    app = (files / "bin" / "app.exe").read_bytes()
    assert listed == [
        "satchel-uninstall 1", "id\tDemo1.2", "name\tDemo 1.2", "version\t1.2.3",
        "publisher\tExample Ltd.", "run\tbin\\app.exe", "arguments\t--first",
        "start-menu\tDemo\tbin\\app.exe\t-x", "desktop\tRead me\treadme.txt\t",
        f"file\t{len(app)}\t{zlib.crc32(app):08X}\tbin\\app.exe",
        f"file\t9\t{zlib.crc32(b'read me' + bytes([13, 10])):08X}\treadme.txt", ""]

    report = json.loads(satchel("inspect", "--json", out).stdout)
    assert report["behaviour"]["follow_up"]["run_command"] == "satchel-uninstall.exe"
    assert report["behaviour"]["follow_up"]["arguments"] == "/register"
    assert report["uninstall"] == {
        "id": "Demo1.2", "name": "Demo 1.2", "version": "1.2.3", "publisher": "Example Ltd.",
        "icon": None, "run": "bin\\app.exe", "arguments": "--first", "files": 2,
        "shortcuts": [{"place": "start-menu", "name": "Demo", "target": "bin\\app.exe",
                       "arguments": "-x"},
                      {"place": "desktop", "name": "Read me", "target": "readme.txt",
                       "arguments": ""}]}
    text = satchel("inspect", out).stdout.decode()
    assert 'uninstall        entry "Demo1.2" under ...\\CurrentVersion\\Uninstall' in text
    assert 'then runs the package\'s own follow-up "bin\\\\app.exe" with "--first"' in text
    # A package without the companion says nothing of it.
    plain = tmp_path / "plain.exe"
    assert satchel("pack", "-q", "-o", plain, "--target-folder", r"%7%\Demo", files).returncode == 0
    assert json.loads(satchel("inspect", "--json", plain).stdout)["uninstall"] is None
    assert "uninstall" not in satchel("inspect", plain).stdout.decode()


def test_without_keep_folders_the_list_names_the_files_as_they_land(tmp_path, files):
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-q", "-o", out, "--title", "Flat", "--target-folder", r"%7%\Flat",
                     "--uninstall", "--shortcut", "App=app.exe", files)
    assert result.returncode == 0, result.stderr.decode()
    report = json.loads(satchel("inspect", "--json", out).stdout)
    assert report["uninstall"]["shortcuts"][0]["target"] == "app.exe"
    unpacked = tmp_path / "unpacked"
    satchel("extract", out, "-d", unpacked, "-q")
    names = [line.split("\t")[-1] for line in
             (unpacked / "satchel-uninstall.lst").read_text("cp1252").splitlines()
             if line.startswith("file\t")]
    assert names == ["app.exe", "readme.txt"]


def test_inspect_reads_the_list_of_an_enciphered_package_with_its_password(tmp_path, files):
    out, password = tmp_path / "setup.exe", tmp_path / "pw.txt"
    password.write_text("Secret\n")
    assert satchel("pack", "-q", "-o", out, *BASE, "--password-file", password,
                   files).returncode == 0
    without = json.loads(satchel("inspect", "--json", out).stdout)["uninstall"]
    assert without == {"problem": "the segments are enciphered: give --password-file to read "
                                  "the list"}
    with_password = json.loads(satchel("inspect", "--json", "--password-file", password,
                                       out).stdout)["uninstall"]
    assert (with_password["id"], with_password["files"]) == ("Demo1.2", 2)
