"""Side files in real packages under Wine: the extension library, the language file and the
welcome text, stored plain or as SZDD (Microsoft's COMPRESS format), and what a language file
does to the texts of the boxes the launcher reports."""
import configparser
import re
import subprocess

import pytest

import cabinets as cab
import harness
import szdd
from test_extension_hooks import ALL, NOT_LOADED, calls, hooks, log_lines, steer

EXAMPLES = harness.REPO / "examples"
EXTENSION = harness.FIXTURES / "extension-full.dll"
TITLE = "Side Files"
FINISHED = harness.FINISHED
BAD_LANGUAGE_FILE = ("Setup", "Language file error")  # caption, text
ONE_FILE = [cab.File("a.txt", b"alpha")]
EMPTY_LIBRARY = ("ExtensionLibrary", b"")  # does not load: code 1, and its box

# How a side file is stored. Both SZDD forms are checked against Windows' own LZ routines below.
FORMS = {
    "plain": lambda data: data,
    "SZDD": szdd.compress,
    "SZDD of literals": lambda data: szdd.compress(data, matches=False),
}
UNEXPANDABLE = szdd.compress(b"[Captions]\r\n1=Never\r\n", method=b"B")  # an unknown method


def fnv(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def box(window):
    return window["caption"], harness.box_text(window)


def buttons(window):
    return [c["text"] for c in window["children"] if c["class"].lower() == "button"]


def test_szdd_fixtures_expand_through_the_windows_lz_routines(tmp_path):
    # Wine's expand.exe is LZCopy, the routine the stub uses: the fixtures are what COMPRESS
    # would have written, so a side-file failure below is the stub's.
    data = EXTENSION.read_bytes() + cab.text(3, 30000)
    for name, form in FORMS.items():
        if name == "plain":
            continue
        source, target = tmp_path / f"{name}.sz_", tmp_path / f"{name}.out"
        source.write_bytes(form(data))
        subprocess.run([str(harness.WINE_RUN), "expand", harness.winpath(source),
                        harness.winpath(target)], env=harness.wine_env(), capture_output=True,
                       timeout=120, check=True)
        assert target.read_bytes() == data, name
    assert len(szdd.compress(data)) < len(data) // 2, "the matches are used"


# ---- each side file, plain and SZDD -------------------------------------------------------------

@pytest.mark.parametrize("form", sorted(FORMS))
def test_extension_library_is_expanded_byte_for_byte(install, tmp_path, form):
    dll = EXTENSION.read_bytes()
    log = tmp_path / "hooks.log"
    run = install([cab.cabinet(ONE_FILE)], [("ExtensionLibrary", FORMS[form](dll)), hooks(ALL)],
                  env=steer(log))
    assert run.result.exit_code == 0, run.result.stdout
    lines = log_lines(log)
    assert lines[0] == f"load {len(dll)} {fnv(dll):x}"
    assert calls(lines) == ["load", "start", "file", "end", "unload"]
    assert run.working_folders() == []


LANGUAGE_TEXT = b"[Captions]\r\n4=Fertig\r\n[Messages]\r\n33=Alles entpackt.\r\n"
# Past the 65535 bytes a record holds once expanded: the keys at the end are read only when the
# whole file was.
LONG_COMMENT = b"".join(b"; line %05d of a long comment\r\n" % n for n in range(3000))
LANGUAGE_FILES = {form: store(LANGUAGE_TEXT) for form, store in FORMS.items()}
LANGUAGE_FILES["SZDD larger than a record"] = szdd.compress(LONG_COMMENT + LANGUAGE_TEXT)


@pytest.mark.parametrize("form", sorted(LANGUAGE_FILES))
def test_language_file_is_expanded_and_removed_at_clean_up(install, form, display):
    assert len(LANGUAGE_FILES[form]) <= 65535
    records = [("Title", TITLE), ("LanguageFile", LANGUAGE_FILES[form])]
    run = install([cab.cabinet(ONE_FILE)], records, args="",
                  script=[f"allow {TITLE}", "expect Fertig", "press OK"], watch=True)
    run.result.assert_script_ok()
    assert box(run.result.after_wizard[0]) == ("Fertig", "Alles entpackt.")
    assert any(re.fullmatch(r"ST~[0-9A-F]{1,4}~TMP/STL\d+\.TMP", p.upper()) for p in run.seen), \
        "the expanded file was in the working folder"
    assert run.working_folders() == []
    assert run.result.exit_code == 0


@pytest.mark.parametrize("form", sorted(FORMS))
def test_welcome_text_is_read_and_its_file_deleted(install, form):
    # The SZDD form expands to more than a record could hold.
    text = b"{\\rtf1 Welcome to the test.}" + b" padding" * (20000 if form == "SZDD" else 6000)
    stored = FORMS[form](text)
    assert len(stored) <= 65535
    run = install([cab.cabinet(ONE_FILE)], [("WelcomeText", stored)])
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == {"a.txt": b"alpha"}
    assert run.working_folders() == []


# ---- nothing at a name in TEMP ------------------------------------------------------------------

# What another program put at the name in TEMP that the extension library once had, SX.DLL, to
# have the library written into a file of the user's (a hard link, on Windows too) or written
# through and deleted (a link to a file, under Wine). Every side file goes into the run's own
# new working folder: the planted name is left as it is.
PLANTED = ["hard link", "file link"]


@pytest.mark.parametrize("kind", PLANTED)
def test_side_files_are_never_written_at_a_name_in_temp(install, tmp_path, kind):
    outside = tmp_path / "outside.txt"
    outside.write_bytes(b"the user's own")
    temp = tmp_path / "temp"
    temp.mkdir()
    planted = temp / "SX.DLL"
    if kind == "hard link":
        planted.hardlink_to(outside)
    else:
        planted.symlink_to(outside)
    dll = EXTENSION.read_bytes()
    log = tmp_path / "hooks.log"
    records = [("LanguageFile", szdd.compress(LANGUAGE_TEXT)),
               ("WelcomeText", szdd.compress(b"{\\rtf1 Welcome.}")),
               ("ExtensionLibrary", szdd.compress(dll)), hooks(ALL)]
    package, target = install.package([cab.cabinet(ONE_FILE)], records)
    run = install.run(package, target, temp=temp, env=steer(log))
    assert run.result.exit_code == 0, run.result.stdout
    lines = log_lines(log)
    assert lines[0] == f"load {len(dll)} {fnv(dll):x}", "the library the package holds"
    assert calls(lines) == ["load", "start", "file", "end", "unload"]
    assert outside.read_bytes() == b"the user's own"
    assert [p.name for p in temp.iterdir()] == ["SX.DLL"], "only what was planted is left"
    assert planted.is_symlink() if kind == "file link" else planted.samefile(outside)


# ---- side files that do not expand --------------------------------------------------------------

@pytest.mark.parametrize("args", ["", "/S"])
def test_welcome_text_that_does_not_expand_ends_the_run_silently(install, args):
    run = install([cab.cabinet(ONE_FILE)], [("WelcomeText", UNEXPANDABLE)], args=args,
                  wizard=False)
    assert run.result.exit_code == -1
    assert run.result.windows == []
    run.result.assert_no_unexpected()
    assert run.files() == {}
    assert run.working_folders() == []


def test_extension_library_that_does_not_expand_does_not_load(install):
    run = install([cab.cabinet(ONE_FILE)], [("ExtensionLibrary", UNEXPANDABLE)],
                  script=["expect Setup", "press OK"])
    assert run.result.exit_code == 1
    assert NOT_LOADED in harness.box_text(run.result.windows[0])
    assert run.working_folders() == [], "nothing is left in TEMP"


@pytest.mark.parametrize("args", ["", "/S"])
def test_language_file_that_does_not_expand_says_so_and_the_built_in_texts_serve(install, args,
                                                                                display):
    # The box comes while the settings are read, before the wizard.
    script = ["expect Setup", "press OK"]
    if not args:
        script = [f"allow {TITLE}"] + script + [harness.WIZARD, "expect Setup", "press OK"]
    run = install([cab.cabinet(ONE_FILE)], [("Title", TITLE), ("LanguageFile", UNEXPANDABLE)],
                  args=args, script=script)
    run.result.assert_script_ok()
    windows = run.result.windows
    assert box(windows[0]) == BAD_LANGUAGE_FILE, "shown even with /S"
    assert buttons(windows[0]) == ["OK"]
    if not args:
        assert windows[1]["caption"].endswith("Destination Folder"), "the built-in texts"
        assert box(windows[-1]) == ("Setup", FINISHED)
    assert len(windows) == (1 if args else 2 + run.result.wizard)
    assert run.files() == {"a.txt": b"alpha"}
    assert run.working_folders() == []
    assert run.result.exit_code == 0


# ---- what a language file replaces -----------------------------------------------------------

# A package whose library does not load ends with code 1 and its box, before any other window:
# caption [Captions] 1, text [Messages] 1. Both are replace lookups: with a language file, a
# missing key or an empty value gives an empty text. Values are cut to 49 and 511 characters.
REPLACE_CASES = {
    "both keys": ("[Captions]\r\n1=Fehler\r\n[Messages]\r\n1=Keine Bibliothek.\r\n",
                  ("Fehler", "Keine Bibliothek.")),
    "no text": ("[Captions]\r\n1=Fehler\r\n[Messages]\r\n48=Andere.\r\n", ("Fehler", "")),
    "no caption": ("[Captions]\r\n4=Andere\r\n[Messages]\r\n1=Keine Bibliothek.\r\n",
                   ("", "Keine Bibliothek.")),
    "empty values": ("[Captions]\r\n1=\r\n[Messages]\r\n1=   \r\n", ("", "")),
    "empty file": ("", ("", "")),
    "names in other case, blanks and quotes": (
        '[captions]\r\n1 =  Fehler  \r\n[MESSAGES]\r\n1="  Keine Bibliothek.  "\r\n',
        ("Fehler", "  Keine Bibliothek.  ")),
    "values cut to the capacity": (f"[Captions]\r\n1={'c' * 80}\r\n[Messages]\r\n1={'m' * 700}\r\n",
                                   ("c" * 49, "m" * 511)),
}


@pytest.mark.parametrize("case", sorted(REPLACE_CASES))
def test_language_file_replaces_message_and_caption(install, case):
    text, expected = REPLACE_CASES[case]
    script = ["expect " + expected[0], "press OK"] if expected[0] else ["expect", "press OK"]
    run = install([], [("LanguageFile", text.encode("cp1252")), EMPTY_LIBRARY], script=script)
    run.result.assert_script_ok()
    assert box(run.result.windows[0]) == expected
    assert run.result.exit_code == 1


def test_fallback_keys_keep_the_built_in_texts(install, tmp_path, display):
    # The progress window's caption pattern is missing and its file pattern empty: the built-in
    # patterns say what is done: "Installing <title>", "Extracting <file>". In the overwrite question the caption and one
    # button are replaced, an empty key keeps its template text, a missing one too.
    target = tmp_path / "target"
    target.mkdir()
    (target / "a.txt").write_bytes(b"old")
    text = ("[FileProgress]\r\n0=\r\n[Dialog1004]\r\n0=Ersetzen?\r\n1015=\r\n100=&Ja\r\n"
            "[Messages]\r\n33=Fertig.\r\n[Captions]\r\n4=Setup\r\n")
    run = install([cab.cabinet([cab.File("b.txt", b"new"), cab.File("a.txt", b"new")])],
                  [("Title", TITLE), ("LanguageFile", text.encode("cp1252"))], target=target,
                  args="", script=[f"expect {TITLE}", "wait Extracting b.txt", "expect Ersetzen?",
                                   "press Ja",
                                   "expect Setup", "press OK"])
    run.result.assert_script_ok()
    _, progress, prompt, message = run.result.after_wizard
    assert progress["caption"] == f"Installing {TITLE}"
    assert next(c["text"] for c in progress["children"] if c["id"] == 1029) == "Extracting b.txt"
    texts = {c["id"]: c["text"] for c in prompt["children"]}
    assert (texts[1015], texts[1017], texts[100], texts[111], texts[2]) == (
        "This file already exists:", "Do you want to replace it with the file from this package?",
        "&Ja", "Yes to &all", "Cancel")
    assert box(message) == ("Setup", "Fertig.")
    assert (target / "a.txt").read_bytes() == b"new"


def test_a_second_language_file_replaces_the_first(install):
    first = b"[Captions]\r\n1=Erste\r\n[Messages]\r\n1=Erste Datei.\r\n"
    second = b"[Captions]\r\n1=Zweite\r\n[Messages]\r\n1=Zweite Datei.\r\n"
    run = install([], [("LanguageFile", first), ("LanguageFile", second), EMPTY_LIBRARY],
                  script=["expect Zweite", "press OK"])
    run.result.assert_script_ok()
    assert box(run.result.windows[0]) == ("Zweite", "Zweite Datei.")
    assert run.working_folders() == [], "neither file is left behind"


# ---- the example language files ---------------------------------------------------------------

def keys(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read_string(path.read_bytes().decode("cp1252"))
    return {(section.lower(), key) for section in parser.sections() for key in parser[section]}


def test_german_example_has_every_key_of_the_english_one():
    # Most lookups replace the built-in text: a key a translation lacks shows an empty text.
    assert keys(EXAMPLES / "language-en.ini") - keys(EXAMPLES / "language-de.ini") == set()


def test_english_example_holds_the_built_in_texts(install, display):
    # The same boxes with and without examples/language-en.ini: an exit code's (1) and the
    # completion notice (33).
    boxes = []
    for records in ([], [("LanguageFile", (EXAMPLES / "language-en.ini").read_bytes())]):
        failed = install([], records + [EMPTY_LIBRARY], script=["expect Setup", "press OK"])
        done = install([cab.cabinet(ONE_FILE)], records + [("Title", TITLE)], args="",
                       script=[f"allow {TITLE}", "expect Setup", "press OK"])
        for run in (failed, done):
            run.result.assert_script_ok()
        boxes.append([box(failed.result.windows[0]), box(done.result.after_wizard[0])])
    assert boxes[0] == boxes[1]
    assert boxes[0][1] == ("Setup", FINISHED)


def test_german_example_translates_the_boxes(install):
    german = (EXAMPLES / "language-de.ini").read_bytes()
    run = install([], [("LanguageFile", german), EMPTY_LIBRARY], args="/S",
                  script=["expect Setup", "press OK"])
    run.result.assert_script_ok()
    assert box(run.result.windows[0]) == (
        "Setup", "Setup konnte die Erweiterungsbibliothek des Pakets nicht laden: Vielleicht "
        "l\u00e4uft gerade ein anderes Setup, oder eine Sicherheitssoftware hat sie blockiert. "
        "Versuchen Sie es sp\u00e4ter erneut.")
    assert run.result.exit_code == 1
