"""What the extension records leave the run with, and the thread the hooks are called on, through
the real stub under Wine with the test libraries of tests/tools/extension.

A library that failed to load stays the run's outcome: a later record that succeeds (a welcome
text, a second library) no longer turns the run into one that extracts without it. The hooks find
COM on the stub's thread already, in the single-threaded apartment that the shell's calls want."""
import pytest

import harness
from test_extension_hooks import (NOT_LOADED, START, calls, hooked, hooks,  # noqa: F401
                                  library)

WELCOME = ("WelcomeText", "Hello")
EMPTY_LIBRARY = ("ExtensionLibrary", b"")

# records, exit code: a positive code is shown even with /S, and nothing is extracted.
AFTER_A_FAILED_LIBRARY = {
    "a welcome text after a library that refuses to load": (
        [library("refuses-load"), WELCOME], 1),
    "a welcome text after an empty library": ([EMPTY_LIBRARY, WELCOME], 1),
    "a library that loads after one that did not": ([EMPTY_LIBRARY, library()], 1),
    "hooks and a welcome text after a library that did not load": (
        [EMPTY_LIBRARY, hooks(START), WELCOME], 1),
    "a welcome text after a library that loads": ([library(), WELCOME], 0),
    "a welcome text that follows a library and its hooks": ([library(), hooks(START), WELCOME],
                                                            0),
}


@pytest.mark.parametrize("case", sorted(AFTER_A_FAILED_LIBRARY))
def test_a_library_that_did_not_load_stays_the_outcome(hooked, case):
    records, code = AFTER_A_FAILED_LIBRARY[case]
    run, lines = hooked(records, script=["expect Setup", "press OK"] if code else None)
    run.result.assert_script_ok()
    assert run.result.exit_code == code, run.result.stdout
    if code:
        assert NOT_LOADED in harness.box_text(run.result.windows[0])
        assert run.files() == {}, "nothing is extracted without the library"
        assert "start" not in calls(lines)
    else:
        assert sorted(run.files()) == ["a.txt", "b.txt", "c.txt", "d.txt"]
    assert run.working_folders() == []


def test_hooks_find_the_thread_in_a_single_threaded_apartment(hooked):
    # StartHook runs before the start question and the wizard: COM is there from start-up on,
    # in silent runs too, where only ShellExecuteEx for the follow-up command needs it.
    run, lines = hooked([library(), hooks(START)], com="1")
    assert run.result.exit_code == 0, run.result.stdout
    assert "com 80010106" in lines, lines  # RPC_E_CHANGED_MODE
