"""Keys on the wizard's pages through the real stub under Wine, pressed as a person presses them
(the launcher's `key` posts them to the control with the focus, so the sheet's own dialog manager
handles them): Enter on the password page does what its forward button does, and nothing while
that button is disabled. Without the stub's care the sheet makes Back, or Cancel, the default
button once Finish is disabled, and Enter in the field closed the wizard as if cancelled."""
import pytest

import cabinets as cab
import harness
from test_password_page import CONTENT, FIELD, FINISHED, PASSWORD, TITLE, package

NEXT, FINISH = harness.NEXT_BUTTON, harness.FINISH_BUTTON

# The page's place (pages by letter as test_password_page.package takes them) and its forward
# button.
PLACES = {
    "the only page": ("", FINISH),
    "last, after the welcome page": ("W", FINISH),
    "before the destination page": ("D", NEXT),
}


@pytest.mark.parametrize("place", sorted(PLACES))
def test_enter_never_leaves_the_page_while_its_forward_button_is_disabled(install, display,
                                                                          place):
    letters, forward = PLACES[place]
    path, target = package(install, PASSWORD, letters)
    script = []
    if "W" in letters:
        script += [f"expect {TITLE} - Welcome", f"press {NEXT}", f"wait {TITLE} - Password"]
    else:
        script.append(f"expect {TITLE} - Password")
    script += [
        f"type {FIELD} wrong", f"state {forward} disabled", "key Enter",
        # The button state that the right text brings is posted after the key: once the button
        # is enabled, the sheet has handled the Enter, and it must still show this page.
        f"type {FIELD} {PASSWORD}", f"state {forward} enabled",
        "key Enter"]
    if "D" in letters:
        script += [f"wait {TITLE} - Destination Folder", "key Enter"]
    script += ["expect Setup", "press OK"]
    run = install.run(path, args="", script=script, wizard=False)

    run.result.assert_script_ok()
    windows = run.result.windows
    password_page = windows[-3] if "D" in letters else windows[-2]
    assert password_page["caption"] == f"{TITLE} - Password", "Enter left the page"
    assert harness.box_text(windows[-1]) == FINISHED, "Enter with the right password installs"
    if target:
        assert cab.tree(target) == {"a.txt": CONTENT}
    assert run.result.exit_code == 0
