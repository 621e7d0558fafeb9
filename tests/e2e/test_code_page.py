"""The package's code page: texts, the target folder, the password and the files' names given in
UTF-8 (a terminal, a TOML manifest) or UTF-16 (satchel.exe) are stored in the ANSI code page of the
systems the package is for, so that the stub under Wine shows them as written, the typed password
opens the package, and the files land in the folder named. A character the code page lacks is
refused before anything is written, naming the option or the manifest's line."""
import json
import shutil
import subprocess

import pytest

import harness
from test_installed_tool import run_linux, run_windows

TITLE = "Caf\u00e9 \u00dcbersicht \u20ac"  # é Ü €
PASSWORD = "caf\u00e9"
FOLDER = "Ziel \u00dc\u20ac\u00e9"
JAPANESE = {"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}
JAPANESE_TITLE = "\u8868\u793a\u30c6\u30b9\u30c8"  # 表示テスト: 表 is 0x95 0x5C in code page 932
JAPANESE_QUESTION = "\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb\u3057\u307e\u3059\u304b\uff1f"
# A language without an ANSI code page of its own: Wine then gives the ANSI code page 65001, as
# Windows set to "Use Unicode UTF-8 for worldwide language support" does.
UTF8_SYSTEM = {"LANG": "hi_IN.UTF-8", "LC_ALL": "hi_IN.UTF-8"}
UTF8_TEMP = "\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u044b\u0435 \u8868 \u03b8"  # Временные 表 θ


def toml_string(text):
    return json.dumps(text, ensure_ascii=False)  # a TOML basic string, UTF-8


def western(tmp_path, how):
    """Pack options for a package with TITLE, a target folder FOLDER under tmp_path and
    PASSWORD, one file named with é: on the command line or in a manifest (UTF-8)."""
    files = tmp_path / "files"
    files.mkdir()
    (files / "r\u00e9sum\u00e9.txt").write_bytes(b"the protected file")
    target = tmp_path / FOLDER
    values = {"title": TITLE, "target_folder": harness.winpath(target), "password": PASSWORD,
              "payload": ["files"]}
    if how == "command line":
        return target, ["--title", TITLE, "--target-folder", values["target_folder"],
                        "--password", PASSWORD, str(files)]
    manifest = tmp_path / "setup.toml"
    manifest.write_text("".join(f"{key} = {json.dumps(value, ensure_ascii=False)}\n"
                                for key, value in values.items()), encoding="utf-8")
    return target, ["--manifest", str(manifest)]


@pytest.mark.parametrize("how", ["command line", "manifest"])
def test_texts_folder_and_password_show_as_written_and_the_typed_password_opens(
        tmp_path, display, shots, how):
    target, options = western(tmp_path, how)
    package = tmp_path / "setup.exe"
    run_linux("pack", "-q", "-o", package, *options)
    script = []
    for line in harness.wizard_script(harness.package_records(package), password=PASSWORD,
                                      new_folder=True):
        script.append(line)
        if line.endswith("Password"):
            script.append("shot password")
        if line.endswith("Destination Folder"):
            script.append("shot destination")
    result = harness.run_exe(package, "", script=script + ["expect Setup", "press OK"],
                             shots_dir=shots)
    result.assert_script_ok()
    password_page, destination_page = result.windows[0], result.windows[1]
    assert password_page["caption"] == f"{TITLE} - Password"
    assert destination_page["caption"] == f"{TITLE} - Destination Folder"
    assert any(c["text"] == harness.winpath(target) for c in destination_page["children"])
    # The segment deciphers only with the bytes the package was made with: café as typed.
    assert (target / "r\u00e9sum\u00e9.txt").read_bytes() == b"the protected file"
    assert result.exit_code == 0

    # satchel inspect reads it back in the package's code page, and extract names the file so.
    report = subprocess.run([str(harness.SATCHEL), "inspect", "--json", str(package)],
                            capture_output=True, check=True).stdout
    records = {r["name"]: r for r in json.loads(report)["records"] if "name" in r}
    assert records["Title"]["decoded"] == TITLE
    assert records["Title"]["text"] == "Caf\u00e9 \u00dcbersicht \u0080", "Windows-1252 bytes"
    assert records["TargetFolder"]["decoded"] == harness.winpath(target)


def test_japanese_package_shows_its_texts_on_a_japanese_system(tmp_path, display, shots):
    (tmp_path / "files").mkdir()
    (tmp_path / "files" / "\u8868.txt").write_bytes(b"x")  # a name with a trail byte 0x5C
    package = tmp_path / "setup.exe"
    run_linux("pack", "-q", "-o", package, "--code-page", "932", "--title", JAPANESE_TITLE,
              "--start-question", JAPANESE_QUESTION, tmp_path / "files")
    result = harness.run_exe(package, "", script=[f"expect {JAPANESE_TITLE}", "shot question",
                                                  "press 7"],
                             env=JAPANESE, codepage="cp932", shots_dir=shots)
    assert result.exit_code == 0
    window = result.windows[0]
    assert window["caption"] == JAPANESE_TITLE
    assert any(c["text"] == JAPANESE_QUESTION for c in window["children"])
    result.assert_no_unexpected()

    run_linux("extract", package, "-d", tmp_path / "out")
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["\u8868.txt"]


@pytest.mark.parametrize("how", ["silent", "wizard"])
def test_a_package_installs_where_the_ansi_code_page_is_utf8(tmp_path, display, how):
    # TEMP named in three scripts, and the package installing into %6%\App below it: on such a
    # system every one of them has an ANSI form, its own name in UTF-8, which the follow-up
    # program is started in.
    temp = tmp_path / UTF8_TEMP
    temp.mkdir()
    files = tmp_path / "files"
    (files / "docs").mkdir(parents=True)
    shutil.copy(harness.FIXTURES / "probe.exe", files / "app.exe")
    (files / "docs" / "guide.txt").write_bytes(b"a guide")
    package = tmp_path / "setup.exe"
    run_linux("pack", "-q", "-o", package, "--title", "Setup on UTF-8", "--target-folder",
              r"%6%\App", "--keep-folders", "--run-command", "app.exe", files)
    log = tmp_path / "probe.log"
    script = (harness.wizard_script(harness.package_records(package), new_folder=True)
              if how == "wizard" else None)
    result = harness.run_exe(package, "/S" if how == "silent" else "", script=script, timeout=60,
                             env=UTF8_SYSTEM, codepage="utf-8",
                             program_env={"TEMP": harness.winpath(temp),
                                          "TMP": harness.winpath(temp),
                                          "SATCHEL_PROBE_LOG": harness.winpath(log)})
    if script:
        result.assert_script_ok()
    assert result.exit_code == 0, result.stdout
    installed = temp / "App"
    assert (installed / "docs" / "guide.txt").read_bytes() == b"a guide"
    [start] = [json.loads(line) for line in log.read_text("latin-1").splitlines()
               if '"start"' in line]
    directory = start["directory"].encode("latin-1").decode("utf-8")
    assert directory == harness.winpath(installed), "the folder's own name, not a short form"
    assert sorted(p.name for p in temp.iterdir()) == ["App"], "the working folder removed"


@pytest.mark.parametrize("how", ["command line", "manifest", "japanese manifest"])
def test_satchel_exe_converts_to_the_bytes_of_the_linux_build(tmp_path, how):
    if how == "japanese manifest":
        manifest = tmp_path / "setup.toml"
        manifest.write_text(f"code_page = 932\ntitle = {toml_string(JAPANESE_TITLE)}\n"
                            f"start_question = {toml_string(JAPANESE_QUESTION)}\n"
                            f"password = {toml_string(JAPANESE_TITLE)}\n", encoding="utf-8")
        linux_options = windows_options = ["--manifest", "setup.toml"]
    else:
        target, linux_options = western(tmp_path, how)
        windows_options = [harness.winpath(o) if o.startswith("/") else o for o in linux_options]
    run_linux("pack", "-q", "-o", "linux.exe", *linux_options, cwd=tmp_path)
    run_windows("pack", "-q", "-o", "windows.exe", *windows_options, cwd=tmp_path)
    linux, windows = (tmp_path / "linux.exe").read_bytes(), (tmp_path / "windows.exe").read_bytes()
    assert len(linux) > len(harness.STUB.read_bytes())
    assert linux == windows


# (options, manifest text or None, what the refusal says)
REFUSALS = [
    (["--code-page", "932", "--title", "Preis \u20ac"], None,
     "--title: U+20AC has no code in code page 932"),
    (["--title", "\u0141\u00f3d\u017a"], None, "--title: U+0141 has no code in code page 1252"),
    (["--code-page", "1251", "--password", "caf\u00e9"], None,
     "--password: U+00E9 has no code in code page 1251"),
    # ã has no code of its own in 1258; iconv would compose it of a and a tone mark.
    (["--code-page", "1258", "--run-arguments", "/x \u00e3"], None,
     "--run-arguments: U+00E3 has no code in code page 1258"),
    # ¥ only fits into the backslash's code of 932, which Windows does not do without best fit.
    (["--code-page", "932", "--target-folder", "%6%\\\u00a5"], None,
     "--target-folder: U+00A5 has no code in code page 932"),
    ([], "title = 'ok'\ncode_page = 1250\nsummary_detail1 = \"\u0100\"\n",
     "summary_detail1 in 'setup.toml', line 3: U+0100 has no code in code page 1250"),
    ([], "code_page = 850\n", "code_page in 'setup.toml', line 1: '850' is no code page"),
    (["--code-page", "65001"], None, "--code-page: '65001' is no code page a package can be made "
                                     "for; give one of 874, 932, 936, 949, 950 and 1250 to 1258"),
    (["--code-page", "1253", "PAYLOAD"], None,
     "in 'r\u00e9sum\u00e9.txt', U+00E9 has no code in code page 1253"),
    (["--code-page", "1251", "--language-file", "LANGUAGE"], None,
     "line 2: U+00DF has no code in code page 1251"),
]


@pytest.mark.parametrize("options,manifest,message", REFUSALS,
                         ids=[r[2].split(":")[0] + " " + str(i) for i, r in enumerate(REFUSALS)])
def test_a_character_the_code_page_lacks_is_refused_before_anything_is_written(
        tmp_path, options, manifest, message):
    (tmp_path / "files").mkdir()
    (tmp_path / "files" / "r\u00e9sum\u00e9.txt").write_bytes(b"x")
    (tmp_path / "lang.ini").write_bytes("\ufeff[Strings]\r\n1=Schlie\u00dfen\r\n".encode())
    args = ["pack", "-o", "setup.exe"]
    args += [{"PAYLOAD": "files", "LANGUAGE": "lang.ini"}.get(o, o) for o in options]
    if manifest is not None:
        (tmp_path / "setup.toml").write_text(manifest, encoding="utf-8")
        args += ["--manifest", "setup.toml"]
    result = subprocess.run([str(harness.SATCHEL), *args], capture_output=True, cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr.decode()
    assert not (tmp_path / "setup.exe").exists()
