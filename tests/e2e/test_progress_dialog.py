"""The progress window and the overwrite question of real install runs under Wine: captions and
status lines, Cancel while the data are copied and while files are expanded, the five answers
to the question, and a German language file in place of the built-in texts.

Packages without a target folder have no pages, so the run starts at once; those with one show
the wizard's destination page first, whose Finish starts the run (and in the wizard the run's
own code is not the exit code). Cabinets come from gcab. A cabinet that holds two files of one
name (in different folders, which the stub drops) makes the stub ask about the second, which
holds the progress window up for as long as a test needs it."""
import subprocess

import pytest

import harness
import pkgformat as pf

TITLE = "Progress Check"
COPY_LINE = "Copying the package's data to a temporary folder..."
CANCEL_QUESTION = harness.CANCEL_QUESTION
FINISHED = harness.FINISHED
EXAMPLE_LANGUAGE_FILE = harness.REPO / "examples" / "language-de.ini"


def cabinet(folder, files):
    """An MSZIP cabinet from gcab of FILES, (name, bytes or size) pairs in the order given; a
    size makes a file of that many zero bytes without writing them."""
    source = folder / "cabinet-files"
    for name, content in files:
        path = source / name
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "wb") as out:
            if isinstance(content, int):
                out.truncate(content)
            else:
                out.write(content)
    target = folder / "files.cab"
    subprocess.run(["gcab", "-cz", str(target), *[name for name, _ in files]], cwd=source,
                   check=True, capture_output=True)
    return target.read_bytes()


def package(folder, records, segments):
    path = folder / "setup.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), records, segments))
    return path


def language_file(text):
    """A language file that keeps the boxes' captions, so that scripts can wait for them."""
    return ("[Captions]\r\n1=Setup\r\n4=Setup\r\n" + text).encode("cp1252")


def control(window, control_id):
    return next(c for c in window["children"] if c["id"] == control_id)["text"]


def run(path, script, shots=None, timeout=60):
    """Runs PATH without /S, walking its wizard first if it has one; Result.after_wizard holds
    the windows of the script."""
    result = harness.run_package(path, "", script, timeout=timeout, shots_dir=shots)
    result.assert_script_ok()
    return result


# ---- captions and the status line -----------------------------------------------------------

# (caption pattern, file pattern, progress caption, status line while the second a.txt is asked
# about). A language file's pattern must take exactly one text; anything else falls back to the
# built-in "Installing %s" and "Extracting %s". Each case with a language file has one pattern
# that is used, so that it shows the file was read.
CAPTION_CASES = {
    "built-in": (None, None, f"Installing {TITLE}", "Extracting a.txt"),
    "language file": ("Setting up %s", "Unpacking %s", f"Setting up {TITLE}", "Unpacking a.txt"),
    "percent signs": ("100%% %s", "%s (%%)", f"100% {TITLE}", "a.txt (%)"),
    "two texts": ("%s and %s", "Unpacking %s", f"Installing {TITLE}", "Unpacking a.txt"),
    "a number": ("%d %s", "Unpacking %s", f"Installing {TITLE}", "Unpacking a.txt"),
    "a count": ("Setting up %s", "%s %n", f"Setting up {TITLE}", "Extracting a.txt"),
    "no text": ("Installing", "Unpacking %s", f"Installing {TITLE}", "Unpacking a.txt"),
    "a lone percent sign": ("Setting up %s", "%s 100%", f"Setting up {TITLE}",
                            "Extracting a.txt"),
}


@pytest.mark.parametrize("case", sorted(CAPTION_CASES))
def test_caption_and_status_line(tmp_path, display, case):
    caption_pattern, file_pattern, caption, status = CAPTION_CASES[case]
    records = [("Title", TITLE)]
    if caption_pattern is not None:
        records.append(("LanguageFile", language_file(
            f"[ProgressCaption]\r\n0={caption_pattern}\r\n[FileProgress]\r\n0={file_pattern}\r\n"
            "[Messages]\r\n33=Done.\r\n")))
    # sub\dir\a.txt lands as a.txt; the status line shows its name without the folders.
    files = [("b.txt", b"b"), ("sub/dir/a.txt", b"first"), ("a.txt", b"second")]
    path = package(tmp_path, records, [cabinet(tmp_path, files)])
    result = run(path, [f"expect {caption}", f"wait {status}", "expect Replace File", "press No",
                        "expect Setup", "press OK"])
    progress = result.windows[1]
    assert progress["caption"] == caption
    assert control(progress, 1029) == status
    assert result.exit_code == 0


# ---- Cancel -------------------------------------------------------------------------------------

@pytest.mark.parametrize("texts", [None, pytest.param(
    "[ProgressCaption]\r\n0=Installing %s\r\n[Messages]\r\n311=Copy stopped.\r\n"
    f"32={CANCEL_QUESTION}\r\n", id="language file")])
def test_cancel_while_copying_stops_as_cancelled_and_untitled_window(tmp_path, display, shots,
                                                                    texts):
    # 256 MiB of segment take the copy seconds under Wine; the file is sparse, so only the
    # stub's copy of it is written. Without a title the window has no caption, even when a
    # language file offers a caption pattern. The person's own Cancel ends as cancelled (311),
    # and no message follows it: not code 2's about the free space of TEMP, not even 311's.
    size = 256 << 20
    records = [("LanguageFile", language_file(texts))] if texts else []
    image = harness.STUB.read_bytes()
    block = pf.block(records, [size])
    path = tmp_path / "setup.exe"
    with open(path, "wb") as out:
        out.write(image[:pf.pe_image_end(image)] + len(block).to_bytes(4, "little")
                  + pf.scramble(block))
        out.truncate(out.tell() + size)
    result = run(path, ["expect", f"wait {COPY_LINE}", "shot copying", "press Cancel",
                        "expect Setup", "press Yes"], shots)
    progress, question = result.windows[1], result.windows[2]
    assert progress["caption"] == ""
    assert harness.box_text(question) == CANCEL_QUESTION
    assert len(result.windows) == 3, "no box after the confirmed Cancel"
    assert result.exit_code == 311


@pytest.fixture(scope="module")
def large_cabinet(tmp_path_factory):
    """32 files of 8 MiB: seconds of expansion under Wine, time enough for the launcher to press
    Cancel before the last file even on a busy machine (16 took one second). The first is
    part00.dat, the others .bin: a status line that names a .bin file shows the first whole."""
    names = ["part00.dat"] + [f"part{n:02}.bin" for n in range(1, 32)]
    return cabinet(tmp_path_factory.mktemp("large"), [(name, 8 << 20) for name in names])


@pytest.mark.parametrize("answer", ["Yes", "No"])
def test_cancel_while_expanding_asks_first(tmp_path, display, shots, large_cabinet, answer):
    target = tmp_path / "target"
    path = package(tmp_path, [("Title", TITLE), ("TargetFolder", harness.winpath(target))],
                   [large_cabinet])
    # Started from the wizard as without one: a cancelled run ends with its code and no message,
    # one that goes on with the completion message.
    # Cancel once a .bin file is being written, so that the first file is whole whenever the
    # stub takes the press; the shot after it still shows the window expanding.
    script = [f"expect {TITLE}", "wait .bin", "press Cancel", "shot expanding", "expect Setup",
              f"press {answer}"]
    if answer == "No":
        script += ["expect Setup", "press OK"]
    result = run(path, script, shots)
    windows = result.after_wizard
    assert harness.box_text(windows[2]) == CANCEL_QUESTION
    written = sorted(target.iterdir())
    assert all(f.stat().st_size == 8 << 20 for f in written), "a file was left cut short"
    assert result.exit_code == (311 if answer == "Yes" else 0)
    if answer == "Yes":
        # The file being written is dropped, not left cut short; no later one is begun, and no
        # box follows the confirmed Cancel.
        assert len(windows) == 3
        assert 1 <= len(written) < 32
    else:
        assert harness.box_text(windows[3]) == FINISHED
        assert len(written) == 32


# ---- the overwrite question ---------------------------------------------------------------------

# Answers, in order of the questions; which files end up new; whether the run went on to the
# end. a, b and c exist already, d does not; the package brings all four.
OVERWRITE_CASES = {
    "yes and no one by one": (["Yes", "No", "Yes"], "acd", True),
    "yes to all": (["Yes to all"], "abcd", True),
    "no to all": (["No to all"], "d", True),
    "no, then yes to all": (["No", "Yes to all"], "bcd", True),
    "cancel": (["Cancel"], "", False),
}


@pytest.mark.parametrize("case", sorted(OVERWRITE_CASES))
def test_overwrite_question(tmp_path, display, case):
    answers, replaced, finished = OVERWRITE_CASES[case]
    target = tmp_path / "target"
    target.mkdir()
    for name in "abc":
        (target / f"{name}.txt").write_bytes(b"old")
    files = [(f"{name}.txt", b"new") for name in "abcd"]
    path = package(tmp_path, [("Title", TITLE), ("TargetFolder", harness.winpath(target))],
                   [cabinet(tmp_path, files)])
    script = [f"expect {TITLE}"]
    for answer in answers:
        script += ["expect Replace File", f"press {answer}"]
    # Started from the wizard as without one. Cancel is the person's own: no box follows it.
    result = run(path, script + (["expect Setup", "press OK"] if finished else []))
    windows = result.after_wizard
    asked = [control(w, 1016) for w in windows[1:1 + len(answers)]]
    assert asked == [harness.winpath(target / f"{name}.txt") for name in "abc"[:len(answers)]]
    assert len(windows) == 1 + len(answers) + finished
    contents = {f.stem: f.read_bytes() for f in target.iterdir()}
    expected = {name: b"new" if name in replaced else b"old" for name in "abc"}
    if finished:
        expected["d"] = b"new"
        assert harness.box_text(windows[-1]) == FINISHED
    assert contents == expected, "Cancel keeps the file asked about and writes nothing more"
    assert result.exit_code == (0 if finished else 311)


def test_german_language_file_replaces_the_dialog_texts(tmp_path, display, shots):
    target = tmp_path / "target"
    target.mkdir()
    (target / "a.txt").write_bytes(b"old")
    path = package(tmp_path, [("Title", "Beispiel"), ("TargetFolder", harness.winpath(target)),
                              ("LanguageFile", EXAMPLE_LANGUAGE_FILE.read_bytes())],
                   [cabinet(tmp_path, [("b.txt", b"new"), ("a.txt", b"new")])])
    result = run(path, ["expect Beispiel wird installiert", "wait b.txt wird entpackt",
                        "expect Datei ersetzen", "shot frage", "press Ja, alle",
                        "expect Setup", "press OK"], shots)
    progress, prompt, message = result.after_wizard[1:4]
    assert control(progress, 2) == "Abbrechen"
    assert [control(prompt, i) for i in (1015, 1017, 100, 111, 110, 112, 2)] == [
        "Diese Datei ist bereits vorhanden:",
        "Soll sie durch die Datei aus diesem Paket ersetzt werden?",
        "&Ja", "Ja, &alle", "&Nein", "Nein, &keine", "Abbrechen"]
    assert harness.box_text(message) == "Setup ist abgeschlossen. Alle Dateien wurden entpackt."
    assert (target / "a.txt").read_bytes() == b"new"
    assert result.exit_code == 0
