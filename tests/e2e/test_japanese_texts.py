"""Texts are ANSI bytes in the code page of the system the package runs on: on a Japanese system
(code page 932) a title and a question written in Shift-JIS reach the box unchanged, including a
character whose second byte is 0x5C, the backslash."""
import harness
import pkgformat as pf

JAPANESE = {"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}


def test_shift_jis_title_and_question(tmp_path, shots):
    title = "表示テスト"            # 表 is 0x95 0x5C in code page 932
    question = "インストールしますか？"
    package = tmp_path / "setup.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(), [
        ("Title", title.encode("cp932")), ("StartQuestion", question.encode("cp932"))]))
    result = harness.run_exe(package, "", script=[f"expect {title}", "shot question", "press 7"],
                             env=JAPANESE, codepage="cp932", shots_dir=shots)
    assert result.exit_code == 0
    window = result.windows[0]
    assert window["caption"] == title
    assert any(c["text"] == question for c in window["children"])
    result.assert_no_unexpected()
