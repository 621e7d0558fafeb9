"""The real stub under Wine: exit codes of start-up and the run, and the boxes a person sees."""
import sys

import pytest

import harness
import pkgformat as pf

sys.path.insert(0, str(harness.REPO / "tests" / "fixtures"))
import damaged_packages  # noqa: E402

STUB = harness.STUB


def stub_bytes():
    return STUB.read_bytes()


def write_package(tmp_path, data, name="setup.exe"):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def shared_cases(outcome):
    """The shared damaged packages of OUTCOME, built on the real stub."""
    return {name: case.data for name, case in damaged_packages.cases(stub_bytes()).items()
            if case.outcome == outcome}


@pytest.mark.parametrize("name", sorted(shared_cases(damaged_packages.NO_DATA)))
@pytest.mark.parametrize("args", ["", "/S"])
def test_bare_stub_says_there_is_no_package(tmp_path, name, args):
    package = write_package(tmp_path, shared_cases(damaged_packages.NO_DATA)[name])
    result = harness.run_exe(package, args, script=["expect Setup", "press OK"])
    assert result.exit_code == 13
    assert "holds no setup package" in harness.box_text(result.windows[0])
    result.assert_no_unexpected()


@pytest.mark.parametrize("name", sorted(shared_cases(damaged_packages.DAMAGED)))
@pytest.mark.parametrize("args", ["", "/S"])
def test_damaged_block_gives_14_even_when_silent(tmp_path, name, args):
    package = write_package(tmp_path, shared_cases(damaged_packages.DAMAGED)[name])
    result = harness.run_exe(package, args, script=["expect Setup", "press OK"])
    assert result.exit_code == 14, name
    window = result.windows[0]
    assert window["caption"] == "Setup"
    assert "damaged" in harness.box_text(window)
    result.assert_no_unexpected()


@pytest.mark.parametrize("args", ["/S", "", "-s", "/q"])
def test_valid_block_without_segments_or_pages_succeeds_quietly(tmp_path, args):
    package = write_package(tmp_path, pf.package(stub_bytes(), [("Title", "Quiet"),
                                                                ("RunShowMode", 0)]))
    result = harness.run_exe(package, args)
    assert result.exit_code == 0
    assert result.windows == []
    result.assert_no_unexpected()


def test_tags_without_meaning_are_skipped(tmp_path):
    # Bit 7 alone decides a record's layout: the Title and question after these records must
    # still be read, or the question would not carry the title.
    records = [(0, "zero"), (18, "x" * 300), (100, ""), (127, "abc"), (147, 9), (153, 1), (200, 7),
               (255, 0), ("Title", "Skipper"), ("StartQuestion", "Go on?")]
    package = write_package(tmp_path, pf.package(stub_bytes(), records))
    result = harness.run_exe(package, "", script=["expect Skipper", "press No"])
    assert result.exit_code == 0
    assert result.windows[0]["caption"] == "Skipper"
    assert "Go on?" in harness.box_text(result.windows[0])
    result.assert_no_unexpected()


@pytest.mark.parametrize("answer", ["Yes", "No"])
def test_start_question_without_title_uses_setup_caption(tmp_path, answer):
    package = write_package(tmp_path, pf.package(stub_bytes(), [("StartQuestion", "Install?")]))
    result = harness.run_exe(package, "", script=["expect Setup", f"press {answer}"])
    assert result.exit_code == 0
    assert harness.box_text(result.windows[0]) == "Install?"
    result.assert_no_unexpected()


@pytest.mark.parametrize("args, asked", [
    ("/S", False),
    ("C:\\my-setup\\x", True),    # a hyphen and s inside a path is no switch
    ("C:\\my-setup\\x /s", False),
    ("/a   x /S", True),          # the S after A is the follow-up program's text
    ("/A", True),
])
def test_silent_switch_skips_the_start_question(tmp_path, args, asked):
    package = write_package(tmp_path, pf.package(stub_bytes(), [("StartQuestion", "Sure?")]))
    script = ["expect Setup", "press No"] if asked else []
    result = harness.run_exe(package, args, script=script)
    assert result.exit_code == 0
    assert len(result.windows) == (1 if asked else 0)
    result.assert_no_unexpected()


# A welcome text in SZDD form with a method the expansion does not know: it does not unpack.
BAD_SZDD = b"SZDD\x88\xf0\x27\x33X\0\5\0\0\0Hello"


@pytest.mark.parametrize("records, code, shown", [
    ([("WelcomeText", "Hello")], 0, None),            # plain data is used as stored
    ([("WelcomeText", BAD_SZDD)], -1, None),
    ([("ExtensionLibrary", "no DLL")], 1, "could not load the package's extension library"),
    ([("ExtensionHooks", 1)], 48, "lacks a function"),
    ([("WelcomeText", "Hello"), ("ExtensionHooks", 1)], 48, "lacks a function"),
    ([("ExtensionHooks", 1), ("WelcomeText", BAD_SZDD)], -1, None),
    ([("ExtensionHooks", 1), ("WelcomeText", "Hello")], 0, None),
])
@pytest.mark.parametrize("args", ["", "/S"])
def test_side_file_records_decide_the_start_up_code(tmp_path, records, code, shown, args):
    # A welcome text makes a page: after a start-up that succeeds, a run without /S shows the
    # wizard, whose Finish starts an install run that has nothing to write.
    package = write_package(tmp_path, pf.package(stub_bytes(), records))
    script = ["expect Setup", "press OK"] if shown else []
    result = harness.run_package(package, args, script, wizard=code == 0)
    assert result.exit_code == code
    if shown:
        assert shown in harness.box_text(result.windows[0])
    else:
        assert result.after_wizard == [], "negative codes and success show nothing"
    result.assert_no_unexpected()
    if code == 0 and not args:
        result.assert_script_ok()
        assert {w["caption"] for w in result.windows} == {"Welcome"}, "the welcome page alone"
