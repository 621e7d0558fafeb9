"""What follows the install run: the exit code and message of a failed copy in both modes, no
follow-up program after a cancelled or failed expansion, and the completion message only when
files were written and the run is not silent."""
import cabinets as cab
import harness
from test_extraction_errors import spanning_set

TITLE = "Outcome Test"  # the progress dialog's caption; the stub's boxes say "Setup"


def follow_up(marker):
    """RunCommand and RunArguments of a follow-up program that leaves MARKER behind if it runs."""
    return [("RunCommand", r"C:\windows\system32\cmd.exe"),
            ("RunArguments", f"/c echo ran> {harness.winpath(marker)}")]


def test_copy_that_comes_out_short_gives_2_silently(install):
    package, _ = install.package([cab.cabinet([cab.File("a.bin", cab.noise(1, 9000))])],
                                 [("Title", TITLE)], target=False)
    package.write_bytes(package.read_bytes()[:-100])
    run = install.run(package)
    assert run.result.exit_code == 2, run.result.stdout
    assert run.result.windows == [] and run.result.unexpected == []
    assert run.working_folders() == []


def test_copy_that_comes_out_short_gives_2_and_says_so(install, display):
    package, _ = install.package([cab.cabinet([cab.File("a.bin", cab.noise(1, 9000))])],
                                 [("Title", TITLE)], target=False)
    package.write_bytes(package.read_bytes()[:-100])
    run = install.run(package, args="", script=[f"allow {TITLE}", "expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert run.result.exit_code == 2
    assert "could not copy" in harness.box_text(run.result.windows[0])
    assert run.working_folders() == []


def test_failed_expansion_starts_no_follow_up(install, tmp_path):
    marker = tmp_path / "follow-up-ran.txt"
    # The second part of a set alone: its first file continues from a part the package lacks.
    run = install([spanning_set(cab.NONE)[1]], [("Title", TITLE)] + follow_up(marker))
    assert run.result.exit_code == 307, run.result.stdout
    assert not marker.exists()


def test_cancel_at_the_overwrite_prompt_starts_no_follow_up(install, tmp_path, display):
    # Without TargetFolder the files go into the fresh working folder, where the second file of
    # the same name is the only one that meets an existing file and so brings up the prompt.
    marker = tmp_path / "follow-up-ran.txt"
    files = [cab.File("one\\same.txt", b"1"), cab.File("two\\same.txt", b"2"),
             cab.File("later.txt", b"3")]
    run = install([cab.cabinet(files)], [("Title", TITLE)] + follow_up(marker), target=False,
                  args="", script=[f"allow {TITLE}", "expect Replace File", "press Cancel"])
    run.result.assert_script_ok()
    assert run.result.exit_code == 311, "the reader was aborted"
    assert len(run.result.windows) == 1, "no box after the person's own Cancel"
    assert not marker.exists()


def test_completion_message_after_files_were_written(install, display):
    run = install([cab.cabinet([cab.File("a.txt", b"a")])], [("Title", TITLE)], target=False,
                  args="", script=[f"allow {TITLE}", "expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert run.result.exit_code == 0
    assert harness.box_text(run.result.windows[0]) == harness.FINISHED


def test_no_completion_message_when_silent_or_nothing_was_written(install, display):
    silent = install([cab.cabinet([cab.File("a.txt", b"a")])], [("Title", TITLE)], target=False)
    # A name that leaves nothing usable is skipped: the run succeeds without writing a file.
    nothing = install([cab.cabinet([cab.File("..", b"a")])], [("Title", TITLE)], target=False,
                      args="", script=[f"allow {TITLE}"])
    for run in (silent, nothing):
        assert run.result.exit_code == 0, run.result.stdout
        run.result.assert_no_unexpected()
        assert run.result.windows == []
