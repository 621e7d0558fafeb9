"""Names in the double-byte code pages, whose characters may end in the byte of a backslash
(0x5C) or a bar (0x7C): 表, ソ and ポ in 932, 乗 and 亅 in 936, 許, 功, 么 and 誡 in 950. Code page
949 has no such second byte, but its second bytes may be letters (갂 is 81 41, 갵 81 61), which a
fold by bytes would take for one name. Each set goes through satchel pack, satchel inspect and
satchel extract, then through the real stub and the real companion on a system of that code page
under Wine: installed, listed, given its shortcut and removed whole, every file compared with the
file that went in."""
import json
import subprocess
import time

import pytest

import harness
from test_uninstall import START_MENU, App

# code page: (locale, names of the top files, the folder, the file in it, the shortcut's name)
CODE_PAGES = {
    932: ("ja_JP", ["\u8868.txt", "\u30dd\u30bd.txt"], "\u8868", "\u30bd\u30d5\u30c8.txt",
          "\u30bd\u30d5\u30c8"),  # 表.txt ポソ.txt 表\ソフト.txt, ソフト
    936: ("zh_CN", ["\u4e57.txt", "\u4e85.txt"], "\u4e57", "\u4e85\u4e57.txt", "\u4e57"),
    949: ("ko_KR", ["\uac02.txt", "\uac35.txt"], "\uac02", "\uac35.txt", "\uac35"),
    950: ("zh_TW", ["\u8a31.txt", "\u529f\u8aa1.txt"], "\u4e48", "\u8a31\u529f.txt",
          "\u529f\u4e48"),
}


def second_bytes(text, codepage):
    """The second bytes of TEXT's double-byte characters in CODEPAGE."""
    return {c.encode(f"cp{codepage}")[1] for c in text if len(c.encode(f"cp{codepage}")) == 2}


def test_the_names_have_the_second_bytes_that_matter():
    for page, (_, top, folder, inner, shortcut) in CODE_PAGES.items():
        found = second_bytes("".join(top) + folder + inner + shortcut, page)
        wanted = {0x41, 0x61} if page == 949 else {0x5C, 0x7C}
        assert wanted <= found, page


def satchel(*args, cwd=None):
    return subprocess.run([str(harness.SATCHEL), *map(str, args)], capture_output=True,
                          cwd=cwd, timeout=120)


def lay_out(tmp_path, page, keep_folders):
    """The payload of PAGE's names: {relative path: bytes}, as it must come out."""
    _, top, folder, inner, _ = CODE_PAGES[page]
    files = {name: f"{page} {name}\r\n".encode() for name in top}
    if keep_folders:
        files[f"{folder}/{inner}"] = f"{page} in the folder\r\n".encode() * 100
    for name, data in files.items():
        path = tmp_path / "files" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return files


def tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in folder.rglob("*") if p.is_file()}


@pytest.fixture
def app(request):
    made = App("SatDbcs" + "".join(c for c in request.node.name if c.isalnum())[-16:],
               "win32", "machine", "quiet")
    made.forget()
    yield made
    made.forget()


@pytest.mark.parametrize("keep_folders", [True, False], ids=["folders", "flat"])
@pytest.mark.parametrize("page", sorted(CODE_PAGES))
def test_double_byte_names_pack_inspect_extract_install_and_remove(tmp_path, app, page,
                                                                   keep_folders):
    locale, top, folder, inner, shortcut = CODE_PAGES[page]
    files = lay_out(tmp_path, page, keep_folders)
    target = tmp_path / "app"
    link_name = f"{app.id} {shortcut}"
    link_target = f"{folder}/{inner}" if keep_folders else top[1]
    package = tmp_path / "setup.exe"
    packed = satchel("pack", "-o", package, "--code-page", page, "--title", app.name,
                     "--app-id", app.id, "--target-folder", harness.winpath(target),
                     "--uninstall", *(["--keep-folders"] if keep_folders else []),
                     "--shortcut", f"{link_name}={link_target}", tmp_path / "files")
    assert packed.returncode == 0, packed.stderr.decode()
    assert b"files in folders" not in packed.stderr, packed.stderr.decode()

    # inspect reads the list as the companion will: every file, the shortcut by its name.
    report = json.loads(satchel("inspect", "--json", package).stdout)["uninstall"]
    assert "problem" not in report, report
    assert report["files"] == len(files)
    [listed] = report["shortcuts"]
    assert harness.ansi(listed["name"], f"cp{page}") == link_name
    assert harness.ansi(listed["target"], f"cp{page}") == link_target.replace("/", "\\")

    extracted = satchel("extract", package, "-d", tmp_path / "out")
    assert extracted.returncode == 0, extracted.stderr.decode()
    out = tree(tmp_path / "out")
    assert out.pop("satchel-uninstall.lst") and out.pop("satchel-uninstall.exe")
    assert out == files

    env = {"LANG": f"{locale}.UTF-8", "LC_ALL": f"{locale}.UTF-8"}
    temp = {"TEMP": harness.winpath(tmp_path / "temp"), "TMP": harness.winpath(tmp_path / "temp")}
    (tmp_path / "temp").mkdir()
    installed = harness.run_exe(package, "/S", timeout=90, env=env, codepage=f"cp{page}",
                                program_env=temp)
    assert installed.exit_code == 0, installed.stdout
    on_disk = tree(target)
    assert on_disk.pop("satchel-uninstall.lst")
    assert on_disk.pop("satchel-uninstall.exe")
    assert on_disk == files
    [link] = app.shortcuts({"start": START_MENU["machine"]})
    assert link.endswith(f"/{link_name}.lnk")

    removed = harness.run_exe(target / "satchel-uninstall.exe", "/S", timeout=60, env=env,
                              codepage=f"cp{page}", program_env=temp)
    assert removed.exit_code == 0, removed.stdout
    for _ in range(200):  # the companion's copy in TEMP removes it and the emptied folder
        if not target.exists():
            break
        time.sleep(0.1)
    assert not target.exists(), sorted(tree(target))
    assert app.shortcuts({"start": START_MENU["machine"]}) == []
    assert app.listed() == []
