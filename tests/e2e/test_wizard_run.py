"""The wizard's sheet as the real stub shows it under Wine, and the install run that its last page
starts: one branding label and one tooltip however many pages are walked, the sheet centred on
the screen, a click on the label that changes nothing; the overwrite question and the progress
window's confirmed Cancel inside the wizard, with the sheet disabled while the run works.

The launcher sees only visible top-level windows, and a tooltip is hidden until the mouse rests
on its tool: its `endsession` step, which reports every top-level window of the program, hidden
ones included, is how the tests count tooltips and see the disabled sheet behind the run's
windows (the stub only listens for the end of the session while a follow-up program runs)."""
import json

import pytest

import cabinets as cab
import harness
import pkgformat as pf

TITLE = "Run Check"
SHEET = f"{TITLE} - Destination Folder"
LABEL = 1023
SEPARATOR = 12326  # the line above the buttons in the sheets of Wine's comctl32
SCREEN = (1024, 768)  # the Xvfb screen of the tests; it has no taskbar, so it is the work area
PROGRESS = f"Installing {TITLE}"  # the progress window's caption
COPY_LINE = "Copying the package's data to a temporary folder..."
CANCEL_QUESTION = harness.CANCEL_QUESTION
FINISHED = harness.FINISHED


def ended(result):
    """The windows an `endsession` step reported, hidden ones included."""
    return [json.loads(line.partition(": ")[2]) for line in result.stdout.splitlines()
            if line.startswith("ended: ")]


def labels(window):
    return [c for c in window["children"] if c["id"] == LABEL]


def looks(window):
    """What a person sees of a window: its caption, place and controls."""
    return window["caption"], window["rect"], window["enabled"], [
        (c["id"], c["text"], c["enabled"], c["visible"], c["rect"]) for c in window["children"]]


# ---- the decorations ---------------------------------------------------------------------------

FOUR_PAGES = [("SummaryDetail1", "1.0"), ("PasswordDigest", pf.password_digest(b"pass")),
              ("InfoText", "Read this."), ("TargetFolder", r"C:\not\made")]
FORWARD = [(f"{TITLE} - Welcome", []), (f"{TITLE} - Password",
                                        [f"type {harness.PASSWORD_FIELD} pass",
                                         f"state {harness.NEXT_BUTTON} enabled"]),
           (f"{TITLE} - Information", []), (SHEET, [])]
# The label's own text and web address, from the language file.
BRANDING = ("LanguageFile", b"[Strings]\r\n327=Example Tools Ltd\r\n19=https://example.invalid/\r\n")
DECORATION_CASES = {
    # Forward through the four pages and back to the first; the label links to an address.
    "four pages": (FOUR_PAGES + [BRANDING], FORWARD, 1),
    # The destination page alone installs the decorations as the first page does. Without an
    # address the label is only a label: no tooltip.
    "one page": ([("TargetFolder", r"C:\not\made")], [(SHEET, [])], 0),
}


@pytest.mark.parametrize("case", sorted(DECORATION_CASES))
def test_one_label_and_one_tooltip_on_a_sheet_centred_on_the_screen(tmp_path, display, case):
    records, forward, tips = DECORATION_CASES[case]
    package = tmp_path / "setup.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(), [("Title", TITLE), *records]))
    script = [f"expect {TITLE}"]
    for number, (caption, steps) in enumerate(forward):
        forward_step = [f"press {harness.NEXT_BUTTON}"] if number else []
        script += forward_step + [f"wait {caption}"] + steps
    for caption, _ in reversed(forward[:-1]):
        script += [f"press {harness.BACK_BUTTON}", f"wait {caption}"]
    # Whatever the shell makes of the address (or of none), the sheet stays as it was and no box
    # comes (one would be unexpected).
    first = forward[0][0]
    script += [f"press {LABEL}", f"wait {first}", "endsession", "press Cancel"]
    result = harness.run_exe(package, "", script=script, timeout=40)
    result.assert_script_ok()
    assert result.exit_code == 0
    sheets = result.windows[1:]
    assert {sheet["caption"] for sheet in sheets} == {caption for caption, _ in forward}
    for sheet in sheets:
        label, = labels(sheet)
        assert label["class"] == "Button" and label["visible"], sheet["caption"]
    # At the sheet's left edge, its middle on the top of the line above the buttons.
    line, = [c for c in sheets[0]["children"] if c["id"] == SEPARATOR]
    label_left, label_top, _, label_bottom = labels(sheets[0])[0]["rect"]
    assert label_left == sheets[0]["client"][0] + 5
    assert label_top == line["rect"][1] - (label_bottom - label_top) // 2
    # Centred: the middle of the screen, each half rounded down.
    left, top, right, bottom = sheets[0]["rect"]
    width, height = right - left, bottom - top
    assert (left, top) == (SCREEN[0] // 2 - width // 2, SCREEN[1] // 2 - height // 2)
    assert all(sheet["rect"] == sheets[0]["rect"] for sheet in sheets)
    before_click, after_click = sheets[-2:]
    assert before_click["caption"] == first
    assert looks(after_click) == looks(before_click)
    tooltips = [w for w in ended(result) if w["class"].lower() == "tooltips_class32"]
    assert len(tooltips) == tips
    assert all(tip["owner"] == first for tip in tooltips)


# ---- the install run inside the wizard ---------------------------------------------------------

def make_package(tmp_path, segment, padding=0):
    """A titled package into tmp_path/target (which exists) with one SEGMENT; PADDING bytes of
    zeros after the cabinet (a sparse file) make the segment copy take seconds under Wine, and
    the cabinet reader does not look past the cabinet's end."""
    target = tmp_path / "target"
    target.mkdir()
    image = harness.STUB.read_bytes()
    block = pf.block([("Title", TITLE), ("TargetFolder", harness.winpath(target))],
                     [len(segment) + padding])
    path = tmp_path / "setup.exe"
    with open(path, "wb") as out:
        out.write(image[:pf.pe_image_end(image)] + len(block).to_bytes(4, "little")
                  + pf.scramble(block) + segment)
        out.truncate(out.tell() + padding)
    return path, target


def run_windows(result):
    """The sheet and the progress window as the `endsession` step found them while the run
    worked."""
    windows = {w["caption"]: w for w in ended(result)}
    return windows[SHEET], windows[PROGRESS]


# Answer to the question about the existing a.txt, its content afterwards, the exit code, and the
# message at the end: none after the person's own Cancel.
OVERWRITE_CASES = {
    "Yes": (b"new", 0, FINISHED),
    "No": (b"old", 0, FINISHED),
    "Cancel": (b"old", 311, None),
}


@pytest.mark.parametrize("answer", sorted(OVERWRITE_CASES))
def test_overwrite_question_inside_the_wizard(tmp_path, display, answer):
    content, code, message = OVERWRITE_CASES[answer]
    segment = cab.cabinet([cab.File("a.txt", b"new"), cab.File("b.txt", b"b")])
    package, target = make_package(tmp_path, segment)
    (target / "a.txt").write_bytes(b"old")
    result = harness.run_exe(package, "", timeout=60, script=[
        f"expect {TITLE}", f"wait {SHEET}", "press Install", f"allow {TITLE}",
        "expect Replace File", "endsession", f"press {answer}"]
        + (["expect Setup", "press OK"] if message else []))
    result.assert_script_ok()
    prompt, *last = result.windows[2:]
    assert prompt["owner"] == PROGRESS, "the question belongs to the progress window"
    sheet, progress = run_windows(result)
    assert not sheet["enabled"], "the sheet takes no input while its run works"
    assert progress["owner"] == SHEET
    assert [harness.box_text(w) for w in last] == ([message] if message else [])
    assert all(w["owner"] == "" for w in last), "the message comes once the sheet has closed"
    assert (target / "a.txt").read_bytes() == content
    assert (target / "b.txt").exists() == (answer != "Cancel")
    assert result.exit_code == code


# Answer to the cancel question, the exit code, the message at the end, the files afterwards.
CANCEL_CASES = {
    "Yes": (311, None, {}),
    "No": (0, FINISHED, {"a.txt": b"new"}),
}


@pytest.mark.parametrize("answer", sorted(CANCEL_CASES))
def test_confirmed_cancel_of_the_progress_window_inside_the_wizard(tmp_path, display, answer):
    code, message, files = CANCEL_CASES[answer]
    package, target = make_package(tmp_path, cab.cabinet([cab.File("a.txt", b"new")]),
                                   padding=256 << 20)
    result = harness.run_exe(package, "", timeout=60, script=[
        f"expect {TITLE}", f"wait {SHEET}", "press Install", f"expect {TITLE}",
        f"wait {COPY_LINE}", "endsession", "press Cancel", "expect Setup", f"press {answer}"]
        + (["expect Setup", "press OK"] if message else []))
    result.assert_script_ok()
    progress, question, *last = result.windows[2], *result.windows[4:]
    assert progress["owner"] == SHEET
    sheet, _ = run_windows(result)
    assert not sheet["enabled"], "the sheet takes no input while its run works"
    assert harness.box_text(question) == CANCEL_QUESTION
    assert question["owner"] == PROGRESS, "the question belongs to the progress window"
    assert [harness.box_text(w) for w in last] == ([message] if message else [])
    assert all(w["owner"] == "" for w in last), "the message comes once the sheet has closed"
    assert cab.tree(target) == files
    assert result.exit_code == code
