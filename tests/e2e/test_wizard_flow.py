"""The wizard's page flow through the real stub under Wine: which records make which pages, in
which order, the Back, Next and Finish buttons of each page (shown, enabled, labelled), Back
walking the pages in reverse, and the install run started from the last page's Finish with the
sheet as the progress window's owner. Then a silent run, which shows no page at all, and Cancel,
which installs nothing.

Every package has a Title, so each page's arrival is the sheet title "<Title> - <page caption>",
which the stub posts after the page's button states. The cabinet holds two files of one name
(the second replaces the first, as the folders are dropped), so the overwrite question holds the
progress window up long enough to be seen."""
import pytest

import cabinets as cab
import harness

TITLE = "Flow Test"
PASSWORD = "Open Sesame"
BACK, NEXT, FINISH = harness.BACK_BUTTON, harness.NEXT_BUTTON, harness.FINISH_BUTTON
CANCEL = 2
FINISHED = harness.FINISHED
INFO_LEAVE = "&Read on >"  # text 323 from the language file: Wine's own Next label is "&Next >"
LANGUAGE_FILE = ("[Strings]\r\n323=" + INFO_LEAVE + "\r\n[FinishButton]\r\n1=&Finish\r\n"
                 "2=&Install\r\n[Captions]\r\n1=Setup\r\n4=Setup\r\n[Messages]\r\n33="
                 + FINISHED + "\r\n").encode("cp1252")
CMD = r"C:\windows\system32\cmd.exe"


def cabinet():
    return cab.cabinet([cab.File("one\\same.txt", b"first"), cab.File("same.txt", b"second")])


def records(letters, target, copied):
    """Records by letter: W WelcomeText, S a summary detail, N OptionFlags 2 (no welcome page),
    I InfoText, D TargetFolder, R a follow-up that copies the expanded file to
    COPIED, L the language file; the Title always."""
    made = {
        "W": [("WelcomeText", "Welcome to the flow test.")],
        "S": [("SummaryDetail1", "A summary detail")],
        "N": [("OptionFlags", 2)],
        "P": [],  # the digest comes with the enciphered segments (install.package)
        "I": [("InfoText", "Read this first.")],
        "D": [("TargetFolder", harness.winpath(target))],
        "R": [("RunCommand", CMD), ("RunArguments", f"/c copy same.txt {harness.winpath(copied)}")],
        "L": [("LanguageFile", LANGUAGE_FILE)],
    }
    return [("Title", TITLE)] + [r for letter in letters for r in made[letter]]


def parse_pages(pages):
    """[(caption, buttons on arrival, buttons once the password is typed or None)] of the
    table's "Caption: buttons" or "Caption: arrival / typed" entries."""
    parsed = []
    for entry in pages:
        caption, _, states = entry.partition(": ")
        arrival, _, typed = states.partition(" / ")
        parsed.append((caption, arrival, typed or None))
    return parsed


class Walk:
    """A script and, for each window report it makes, the buttons expected there (None: the
    report is not about the sheet)."""

    def __init__(self):
        self.script, self.expected = [], []

    def report(self, line, expected=None):
        self.script.append(line)
        self.expected.append(expected)

    def press(self, control_id):
        self.script.append(f"press {control_id}")

    def arrive(self, page, first=False, typing=True):
        """Arrival at PAGE; on the password page the check timer's verdict on the field, then
        (TYPING) the password typed and Next enabled by it."""
        caption, arrival, typed = page
        self.report(f"{'expect' if first else 'wait'} {TITLE} - {caption}",
                    None if typed else arrival)
        if typed and typing:
            self.report(f"state {NEXT} disabled", arrival)
            self.script.append(f"type {harness.PASSWORD_FIELD} {PASSWORD}")
            self.report(f"state {NEXT} enabled", typed)
        elif typed:
            # Again on the page with the password still in the field: the timer keeps Next on.
            self.report(f"state {NEXT} enabled", typed)

    def check(self, windows):
        """The buttons of every report about the sheet, against the expected ones."""
        seen = [harness.wizard_buttons(w) if e else None for w, e in zip(windows, self.expected)]
        assert seen == self.expected and len(windows) == len(self.expected)


# Records, then each page in order: "caption: buttons", and for the password page the buttons
# on arrival (after the check timer) and once the right password is typed. "(Back)": shown and
# disabled, as on a wizard's first page; a button not named is hidden.
FLOWS = {
    "destination only": ("D", ["Destination Folder: Finish &Install"]),
    "welcome alone": ("W", ["Welcome: Finish &Install"]),
    "summary alone, with a follow-up": ("SR", ["Welcome: Finish &Install"]),
    "welcome turned off by OptionFlags": ("WND", ["Destination Folder: Finish &Install"]),
    "title alone": ("", []),
    "welcome turned off, no other page": ("WN", []),
    # As the last page the information page starts the installation, like every last page.
    "information alone": ("I", ["Information: Finish &Install"]),
    "welcome and destination": ("WD", ["Welcome: (Back) Next &Next >",
                                       "Destination Folder: Back Finish &Install"]),
    "password and information": ("PI", ["Password: (Back) (Next) &Next > / (Back) Next &Next >",
                                        "Information: Back Finish &Install"]),
    "information and destination": ("ILD", [f"Information: (Back) Next {INFO_LEAVE}",
                                            "Destination Folder: Back Finish &Finish"]),
    "all four, with a follow-up": ("WPIDR", [
        "Welcome: (Back) Next &Next >", "Password: Back (Next) &Next > / Back Next &Next >",
        "Information: Back Next &Next >", "Destination Folder: Back Finish &Install"]),
}


@pytest.mark.parametrize("case", sorted(FLOWS))
def test_page_flow(install, display, case):
    letters, table = FLOWS[case]
    pages = parse_pages(table)
    target, copied = install.tmp_path / "target", install.tmp_path / "copied.txt"
    target.mkdir()
    password = PASSWORD.encode() if "P" in letters else None
    package, _ = install.package([cabinet()], records(letters, target, copied), target=False,
                                 password=password)
    walk = Walk()
    for number, page in enumerate(pages):
        walk.arrive(page, first=number == 0)
        if number < len(pages) - 1:
            walk.press(NEXT)
    # Back to the first page, each page on the way in reverse order, then forward again.
    for page in reversed(pages[:-1]):
        walk.press(BACK)
        walk.arrive(page, typing=False)
    for page in pages[1:]:
        walk.press(NEXT)
        walk.arrive(page, typing=False)
    if pages:
        walk.press(FINISH)
    progress = len(walk.expected)
    walk.report(f"expect Installing {TITLE}")
    walk.report("expect Replace File")
    walk.press("Yes")
    if "R" not in letters:
        walk.report("expect Setup")
        walk.press("OK")
    run = install.run(package, args="", script=walk.script, wizard=False)

    run.result.assert_script_ok()
    windows = run.result.windows
    walk.check(windows)
    # The run starts from the last page: the sheet, still up, owns the progress window.
    owner = f"{TITLE} - {pages[-1][0]}" if pages else ""
    assert (windows[progress]["caption"], windows[progress]["owner"]) == (
        f"Installing {TITLE}", owner)
    if "R" in letters:
        assert copied.read_bytes() == b"second", "the follow-up ran after the files were in place"
    else:
        assert harness.box_text(windows[-1]) == FINISHED
    if "D" in letters:
        assert cab.tree(target) == {"same.txt": b"second"}
    assert run.result.exit_code == 0


@pytest.mark.parametrize("letters, code", [("WSID", 0), ("WPIDR", 35)])
def test_silent_run_shows_no_page(install, display, letters, code):
    # Silent mode has no wizard; without one nothing fills in the password, so a package that has
    # one ends with code 35 before a segment is touched.
    target, copied = install.tmp_path / "target", install.tmp_path / "copied.txt"
    password = PASSWORD.encode() if "P" in letters else None
    package, _ = install.package([cabinet()], records(letters, target, copied), target=False,
                                 password=password)
    run = install.run(package, args="/S", wizard=False)
    assert run.result.exit_code == code, run.result.stdout
    assert run.result.windows == [] and run.result.unexpected == []
    assert cab.tree(target) == ({"same.txt": b"second"} if code == 0 else {})
    assert not copied.exists()


@pytest.mark.parametrize("at", [0, 3], ids=["first page", "last page"])
def test_cancel_installs_nothing_and_ends_with_0(install, display, at):
    target, copied = install.tmp_path / "target", install.tmp_path / "copied.txt"
    package, _ = install.package([cabinet()], records("WPIDR", target, copied), target=False,
                                 password=PASSWORD.encode())
    pages = parse_pages(FLOWS["all four, with a follow-up"][1])
    walk = Walk()
    for number, page in enumerate(pages[:at + 1]):
        walk.arrive(page, first=number == 0)
        if number < at:
            walk.press(NEXT)
    walk.press(CANCEL)
    run = install.run(package, args="", script=walk.script, wizard=False)
    run.result.assert_script_ok()
    run.result.assert_no_unexpected()
    walk.check(run.result.windows)
    assert run.result.exit_code == 0
    assert not target.exists() and not copied.exists()
    assert run.working_folders() == []
