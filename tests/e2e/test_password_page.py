"""The password page through the real stub under Wine: the button that leaves it (Next, or Finish
when it is the last page) is enabled exactly while the typed text has the package's digest,
case counting; an empty password where the digest is that of the empty text; and two passwords
that share a digest, of which only the package's own deciphers the files.

The digest keeps 25 of the CRC-32's bits, so a search over a few hundred thousand candidates
finds two texts with one digest."""
import functools
import itertools

import pytest

import cabinets as cab
import harness
import pkgformat as pf

TITLE = "Password Test"
PASSWORD = "Open Sesame"
BACK, NEXT, FINISH = harness.BACK_BUTTON, harness.NEXT_BUTTON, harness.FINISH_BUTTON
FIELD = harness.PASSWORD_FIELD
FINISHED = harness.FINISHED
DAMAGED = "A part of this package is missing or damaged. Get a new copy of the package."
CMD = r"C:\windows\system32\cmd.exe"
CONTENT = b"the protected file"


@functools.cache
def twins():
    """Two different passwords with one digest: the first repeat among "twin0", "twin1", ..."""
    seen = {}
    for number in itertools.count():
        text = f"twin{number}"
        digest = pf.password_digest(text.encode())
        if digest in seen:
            return seen[digest], text
        seen[digest] = text


def package(install, password, letters, copied=None, digest_of=None):
    """A package of one file enciphered with PASSWORD; its pages by letter: W welcome, D
    destination (a fresh folder), R a follow-up that copies the expanded file to COPIED (so that
    it can be read without a destination). DIGEST_OF: the text whose digest is stored (the
    password's unless told)."""
    records = [("Title", TITLE)]
    if "W" in letters:
        records.append(("WelcomeText", "Welcome to the password test."))
    digest = pf.password_digest((password if digest_of is None else digest_of).encode())
    records.append(("PasswordDigest", digest))
    if "R" in letters:
        records += [("RunCommand", CMD),
                    ("RunArguments", f"/c copy a.txt {harness.winpath(copied)}")]
    segment = pf.encipher_segment(cab.cabinet([cab.File("a.txt", CONTENT)]), password.encode())
    path, target = install.package([segment], records, target="D" in letters)
    if target:
        target.mkdir()  # no question about making it
    return path, target


# The page's place: the records, its forward button, the state step that marks the arrival's
# buttons as settled, and the sheet's buttons then, with the right text and with a wrong one.
# "(Back)": shown and disabled; a button not named is hidden.
PLACES = {
    # The check timer disables Next.
    "before the destination page": ("D", NEXT, f"{NEXT} disabled", "(Back) (Next) &Next >",
                                    "(Back) Next &Next >", "(Back) (Next) &Next >"),
    # Setting the Finish text hides Back, and without a welcome page nothing shows it again.
    "the only page": ("", FINISH, f"{FINISH} disabled", "(Finish) &Install", "Finish &Install",
                      "(Finish) &Install"),
    # A text without the digest posts the disabled Finish alone, which disables Back too: so
    # does the field's check when it takes the focus on arrival.
    "last, after the welcome page": ("WR", FINISH, f"{BACK} disabled",
                                     "(Back) (Finish) &Install", "Back Finish &Install",
                                     "(Back) (Finish) &Install"),
}
# Texts typed one after the other, each flipping the forward button: the right one, one more
# character, the right one, another case, the right one.
TYPED = [PASSWORD, PASSWORD + "!", PASSWORD, PASSWORD.lower(), PASSWORD]


@pytest.mark.parametrize("place", sorted(PLACES))
def test_forward_button_follows_the_typed_text(install, display, place):
    letters, forward, settled, arrival, right, wrong = PLACES[place]
    copied = install.tmp_path / "copied.txt"
    path, target = package(install, PASSWORD, letters, copied)
    # (script line, the buttons expected in the report it makes, if it is checked)
    steps = []
    if "W" in letters:
        steps += [(f"expect {TITLE} - Welcome", None), (f"press {NEXT}", None),
                  (f"wait {TITLE} - Password", None)]
    else:
        steps.append((f"expect {TITLE} - Password", None))
    steps.append((f"state {settled}", arrival))
    for text in TYPED:
        matches = text == PASSWORD
        steps += [(f"type {FIELD} {text}", None),
                  (f"state {forward} {'enabled' if matches else 'disabled'}",
                   right if matches else wrong)]
    if "W" in letters:
        # Back to the welcome page and here again with the right text still in the field: the
        # field takes the focus on arrival, which re-checks it.
        steps += [(f"press {BACK}", None), (f"wait {TITLE} - Welcome", None),
                  (f"press {NEXT}", None), (f"wait {TITLE} - Password", None),
                  (f"state {forward} enabled", right)]
    steps.append((f"press {forward}", None))
    if "D" in letters:
        steps += [(f"wait {TITLE} - Destination Folder", None), (f"press {FINISH}", None)]
    if "R" not in letters:
        steps += [("expect Setup", None), ("press OK", None)]
    script = [line for line, _ in steps]
    expected = [e for line, e in steps if line.split(" ", 1)[0] in ("expect", "wait", "state")]
    run = install.run(path, args="", script=script, wizard=False)

    run.result.assert_script_ok()
    windows = run.result.windows
    seen = [harness.wizard_buttons(w) if e else None for w, e in zip(windows, expected)]
    assert seen == expected and len(windows) == len(expected)
    if "R" in letters:
        assert copied.read_bytes() == CONTENT
    else:
        assert harness.box_text(windows[-1]) == FINISHED
    if target:
        assert cab.tree(target) == {"a.txt": CONTENT}
    assert run.result.exit_code == 0


def test_empty_password_where_the_digest_is_that_of_the_empty_text(install, display):
    # The empty key leaves the segment as it is.
    path, target = package(install, "", "D")
    run = install.run(path, args="", wizard=False, script=[
        f"expect {TITLE} - Password", f"type {FIELD} x", f"state {NEXT} disabled",
        f"type {FIELD}", f"state {NEXT} enabled", f"press {NEXT}",
        f"wait {TITLE} - Destination Folder", f"press {FINISH}", "expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert harness.box_text(run.result.windows[-1]) == FINISHED
    assert cab.tree(target) == {"a.txt": CONTENT}
    assert run.result.exit_code == 0


# The twin's key turns the segment into no cabinet: the run fails as with a damaged package, and
# the wizard's run reports that code rather than success.
@pytest.mark.parametrize("typed, message, files, code", [
    (0, FINISHED, {"a.txt": CONTENT}, 0), (1, DAMAGED, {}, 10)],
    ids=["the package's own", "its twin"])
def test_passwords_of_one_digest_pass_the_page_and_only_the_own_deciphers(
        install, display, typed, message, files, code):
    own, twin = twins()
    assert own != twin and pf.password_digest(own.encode()) == pf.password_digest(twin.encode())
    path, target = package(install, own, "D")
    run = install.run(path, args="", wizard=False, script=[
        f"expect {TITLE} - Password", f"type {FIELD} {(own, twin)[typed]}",
        f"state {NEXT} enabled", f"press {NEXT}", f"wait {TITLE} - Destination Folder",
        f"press {FINISH}", "expect Setup", "press OK"])
    run.result.assert_script_ok()
    outcome = (harness.box_text(run.result.windows[-1]), cab.tree(target), run.result.exit_code)
    assert outcome == (message, files, code)
