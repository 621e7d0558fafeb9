"""Packages made by `satchel pack` on the real stub, run under Wine as a person would run them."""
import subprocess

import pytest

import harness


def pack(tmp_path, *options):
    out = tmp_path / "setup.exe"
    subprocess.run([str(harness.SATCHEL), "pack", "-o", str(out), "--stub", str(harness.STUB),
                    *options], check=True, capture_output=True)
    return out


def test_start_question_carries_the_title(tmp_path, shots):
    # Yes leads to the wizard's destination page; Cancel there ends the run with nothing made.
    package = pack(tmp_path, "--title", "Packed Demo", "--start-question", "Install Packed Demo?",
                   "--target-folder", "%6%\\Packed", "--version-number", "12")
    result = harness.run_exe(package, "", script=["expect Packed Demo", "shot question",
                                                  "press Yes",
                                                  "expect Destination Folder",
                                                  "press Cancel"], shots_dir=shots)
    result.assert_script_ok()
    assert result.exit_code == 0
    assert harness.box_text(result.windows[0]) == "Install Packed Demo?"
    assert (shots / "question.png").stat().st_size > 0


def test_silent_run_of_a_packed_package_shows_nothing(tmp_path):
    package = pack(tmp_path, "--title", "Quiet", "--start-question", "Asked?")
    result = harness.run_exe(package, "/S")
    assert (result.exit_code, result.windows) == (0, [])
    result.assert_no_unexpected()


@pytest.mark.parametrize("args", ["", "/S"])
@pytest.mark.parametrize("side_file, data, extra, code, text", [
    ("--extension-library", b"no DLL", [], 1, "could not load the package's extension library"),
    # SZDD with a method that does not exist: the welcome text does not expand.
    ("--welcome-text", b"SZDD\x88\xf0\x27\x33X\0\4\0\0\0text", [], -1, None),
    # Hooks after a library that did not load report the library.
    ("--extension-library", b"no DLL", ["--extension-hooks", "start"], 1,
     "could not load the package's extension library"),
])
def test_side_file_records_that_cannot_be_used_stop_the_run(tmp_path, args, side_file, data,
                                                             extra, code, text):
    side = tmp_path / "side.bin"
    side.write_bytes(data)
    package = pack(tmp_path, side_file, str(side), *extra)
    script = ["expect Setup", "press OK"] if text else []
    result = harness.run_exe(package, args, script=script)
    assert result.exit_code == code
    if text:
        assert result.windows[0]["caption"] == "Setup"
        assert text in harness.box_text(result.windows[0])
    else:
        assert result.windows == []
    result.assert_no_unexpected()
