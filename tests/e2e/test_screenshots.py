"""What a person running a package sees, shot window by window: the wizard's pages (welcome with
the summary and with a rich text, password, information, destination), the progress window, the
overwrite question and every message box of the wizard and its install run, with the built-in
English texts and with examples/language-de.ini, each at 96 and at 144 DPI. The shots are in
build/shots/ (scripts/screenshots copies a set of them to docs/screenshots/).

What a shot could show wrong is checked in the launcher's report of the same moment: each window
holds the texts the language file gives (language-en.ini holds the built-in ones), every control
lies inside its window's client area and shows its text whole in its own font, no two controls
lie on each other, no letter is the mnemonic of two controls of one window, and at 144 DPI each
window shows the very texts of 96 DPI."""
import itertools
import shutil
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

import pytest

import cabinets
import harness
import pkgformat as pf

TITLE = "Satchel Shots"
PASSWORD = "Open Sesame"
EXAMPLES = harness.REPO / "examples"
BACK, NEXT, FINISH = 12323, harness.NEXT_BUTTON, harness.FINISH_BUTTON
IDYES, IDNO, IDOK = 6, 7, 1
# Controls that lie on each other on purpose: the sheet's etched line and the label on it, and in
# a message box without an icon Wine's empty icon control under the text.
SEPARATOR, LABEL = 12326, 1023
BOX_ICON, BOX_TEXT = 1088, 0xFFFF
ICONLESS_BOXES = {"box-29", "box-312", "box-32", "box-33"}
MISSING_DRIVE = "B:"  # no drive of the Wine prefixes

# The package's own texts in each language; the stub's come from the language file.
CONTENT = {
    "en": {"details": ["2.4.1", "1.2 MB", "Satchel Example Tools",
                       "Tools that show what a Satchel package does.", "For Windows 95 and later.",
                       "Published by the Satchel project."],
           "info": "Read this before you install.\r\n\r\nThe tools need no further setup: "
                   "start them from the folder you choose on the next page.",
           "welcome": r"{\rtf1\ansi{\fonttbl{\f0\fswiss MS Shell Dlg;}}\f0\fs18"
                      r"{\b\fs24 Welcome to the Satchel tools}\par\par "
                      r"This package installs {\i three} small tools.\par}"},
    "de": {"details": ["2.4.1", "1,2 MB", "Satchel-Beispielwerkzeuge",
                       "Werkzeuge, die zeigen, was ein Satchel-Paket tut.",
                       "Für Windows 95 und neuer.", "Herausgegeben vom Satchel-Projekt."],
           "info": "Bitte vor der Installation lesen.\r\n\r\nDie Werkzeuge brauchen keine weitere "
                   "Einrichtung: Starten Sie sie aus dem Ordner, den Sie auf der nächsten Seite "
                   "wählen.",
           "welcome": r"{\rtf1\ansi{\fonttbl{\f0\fswiss MS Shell Dlg;}}\f0\fs18"
                      r"{\b\fs24 Willkommen bei den Satchel-Werkzeugen}\par\par "
                      r"Dieses Paket installiert {\i drei} kleine Werkzeuge.\par}"},
}
# The welcome texts as the rich edit control holds them, markup gone.
WELCOME_SHOWN = {"en": ["Welcome to the Satchel tools", "This package installs three small tools."],
                 "de": ["Willkommen bei den Satchel-Werkzeugen",
                        "Dieses Paket installiert drei kleine Werkzeuge."]}


# Where the pages run installs, in the drive C: of each DPI's prefix, as a real package would: the
# path is shown on the destination page and in the overwrite question.
TARGETS = {"en": r"Program Files\Satchel Example Tools",
           "de": r"Programme\Satchel-Beispielwerkzeuge"}


@dataclass
class Place:
    """Where one run keeps its files: FOLDER its own, TARGET its target folder (TARGET_NAME is
    that folder's Windows name)."""
    folder: Path
    target: Path
    target_name: str


def place(tmp_path, lang, dpi):
    folder = tmp_path / f"{dpi}dpi"
    folder.mkdir()
    drive = Path(harness.wine_prefix(dpi), "drive_c")
    return Place(folder, drive.joinpath(*TARGETS[lang].split("\\")), "C:\\" + TARGETS[lang])


def language(lang):
    """{(section, key): text} the stub shows, lower-case names: language-en.ini holds the
    built-in texts, which a run without a language file shows."""
    return harness._language_texts((EXAMPLES / f"language-{lang}.ini").read_bytes())


def records(lang, *more):
    found = [("Title", TITLE), *more]
    if lang != "en":
        found.append(("LanguageFile", (EXAMPLES / f"language-{lang}.ini").read_bytes()))
    return [(name, value.encode("cp1252") if isinstance(value, str) else value)
            for name, value in found]


class Prefix(str):
    """An expected control text of which only the start is known: a message box shows the
    system's own reason at its end, in the words of the Windows (here Wine) it runs on."""


# --- The runs: a package with every page, one whose copy is long enough to cancel, and one whose
# file does not fit its target folder -------------------------------------------------------------

def pages_package(where, lang):
    """Welcome (summary), password, information and destination pages; a cabinet of b.txt, a
    64 MiB file that holds the progress window up after b.txt, and a.txt, which the target folder
    holds already, so that the overwrite question comes."""
    folder, target = where.folder, where.target
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir(parents=True)
    (target / "a.txt").write_bytes(b"old")
    (folder / "file.txt").write_bytes(b"")  # no folder can be made below a file
    source = folder / "files"
    source.mkdir()
    (source / "b.txt").write_bytes(b"new")
    with open(source / "big.bin", "wb") as out:
        out.truncate(64 << 20)
    (source / "a.txt").write_bytes(b"new")
    cabinet = cabinets.gcab(folder / "files.cab", source, ["b.txt", "big.bin", "a.txt"], zip=True)
    details = CONTENT[lang]["details"]
    settings = records(lang, *[(f"SummaryDetail{n}", text) for n, text in enumerate(details, 1)],
                       ("VersionNumber", 24), ("InfoText", CONTENT[lang]["info"]),
                       ("PasswordDigest", pf.password_digest(PASSWORD.encode())),
                       ("TargetFolder", where.target_name))
    path = folder / "pages.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), settings,
                                [pf.encipher_segment(cabinet, PASSWORD.encode())]))
    return path


def pages_script(where, texts):
    t = lambda section, key: texts[(section, str(key))]  # noqa: E731
    sheet = f"{TITLE} - "
    folder_field = harness.winpath(where.folder / "file.txt" / "sub")
    return [
        f"expect {TITLE}", f"wait {sheet}{t('dialog1000', 0)}", "shot welcome-summary",
        f"press {NEXT}", f"wait {sheet}{t('dialog1003', 0)}", f"type 1028 {PASSWORD}",
        f"state {NEXT} enabled", "shot password",
        f"press {NEXT}", f"wait {sheet}{t('dialog1001', 0)}", "shot information",
        f"press {NEXT}", f"wait {sheet}{t('dialog1002', 0)}", "shot destination",
        # A folder below a file: it does not exist (29), and Yes cannot make it (312).
        f"type 1000 {folder_field}", f"press {FINISH}", "expect", "shot box-29",
        f"press {IDYES}", "expect", "shot box-312", f"press {IDOK}",
        f"back {sheet}", f"type 1000 {MISSING_DRIVE}", f"press {FINISH}", "expect",
        "shot box-52", f"press {IDOK}",
        f"back {sheet}", f"type 1000 {where.target_name}", f"press {FINISH}",
        f"expect {TITLE}", "wait big.bin", "shot progress",
        f"expect {t('dialog1004', 0)}", "shot overwrite", "press 100",
        "expect", "shot box-33", f"press {IDOK}",
    ]


def pages_windows(where, texts, lang):
    """{shot: (caption, {control id: text})} of the pages run; None skips the caption."""
    t = lambda section, key: texts[(section, str(key))]  # noqa: E731
    page = lambda dialog: f"{TITLE} - {t(f'dialog{dialog}', 0)}"  # noqa: E731
    # A box about a folder or a drive names it below its text, and the system's reason below that.
    box = lambda number, named="", reason=False: (t("captions", 4), {  # noqa: E731
        BOX_TEXT: (Prefix if reason else str)(
            t("messages", number) + (f"\n\n{named}" if named else "") + ("\n" if reason else ""))})
    folder_field = harness.winpath(where.folder / "file.txt" / "sub")
    label1, label2 = t("summarylabel1", 101), t("summarylabel2", 102)
    details = CONTENT[lang]["details"]
    return {
        "welcome-summary": (page(1000), {NEXT: "&Next >"}),
        "password": (page(1003), {1030: t("dialog1003", 1030), 1031: t("dialog1003", 1031)}),
        "information": (page(1001), {NEXT: t("strings", 323)}),
        "destination": (page(1002), {
            1030: t("dialog1002", 1030), 1031: t("dialog1002", 1031), 103: t("dialog1002", 103),
            FINISH: t("finishbutton", 1)}),
        "box-29": box(29, folder_field), "box-312": box(312, folder_field, reason=True),
        "box-52": box(52, MISSING_DRIVE), "box-33": box(33),
        "progress": (t("progresscaption", 0) % TITLE, {
            1029: t("fileprogress", 0) % "big.bin", 2: t("dialog1005", 2)}),
        "overwrite": (t("dialog1004", 0), {
            1016: where.target_name + "\\a.txt",
            **{i: t("dialog1004", i) for i in (1015, 1017, 100, 111, 110, 112, 2)}}),
    }, {"welcome-summary": [f"{label1}: {details[0]}", f"{label2}: {details[1]}", TITLE,
                            *details[2:], t("strings", 326)],
        "information": [CONTENT[lang]["info"].split("\r\n")[0]]}


def copy_package(where, lang):
    """The welcome page alone, with a rich text; one segment of 256 MiB (sparse), whose copy
    takes seconds under Wine, in which Cancel asks its question."""
    return pf.write_sparse_package(where.folder / "copy.exe", harness.STUB.read_bytes(),
                                   records(lang, ("WelcomeText", CONTENT[lang]["welcome"])),
                                   256 << 20)


def copy_script(where, texts):
    t = lambda section, key: texts[(section, str(key))]  # noqa: E731
    return [f"expect {TITLE}", f"wait {TITLE} - {t('dialog1000', 0)}", "shot welcome-text",
            f"press {FINISH}", f"expect {TITLE}", f"wait {t('copyprogress', 1029)}",
            "shot progress-copy", "press 2", "expect", "shot box-32", f"press {IDYES}"]


def copy_windows(where, texts, lang):
    t = lambda section, key: texts[(section, str(key))]  # noqa: E731
    return {
        "welcome-text": (f"{TITLE} - {t('dialog1000', 0)}", {FINISH: t("finishbutton", 1)}),
        "progress-copy": (t("progresscaption", 0) % TITLE, {
            1029: t("copyprogress", 1029), 2: t("dialog1005", 2)}),
        "box-32": (t("captions", 4), {BOX_TEXT: t("messages", 32)}),
    }, {"welcome-text": WELCOME_SHOWN[lang]}


# A file stored below another file of the package: its folder cannot be made, since a file has
# that name. The run writes the first file and ends with 308, naming the second and the reason.
FIRST, SECOND = "readme.txt", "readme.txt\\notes.txt"


def fail_package(where, lang):
    """The destination page alone, at an existing folder; the two files above, kept in folders."""
    target = where.folder / "tools"
    target.mkdir()
    segment = cabinets.cabinet([cabinets.File(FIRST, b"read me"), cabinets.File(SECOND, b"n")])
    path = where.folder / "fail.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), records(
        lang, ("TargetFolder", harness.winpath(target)), ("KeepFolders", ""), ("OptionFlags", 1)),
        [segment]))
    return path


def fail_script(where, texts):
    # The progress window may come and go before it is seen: it is allowed, not expected.
    return [f"expect {TITLE}", f"wait {TITLE} - {texts[('dialog1002', '0')]}",
            f"press {FINISH}", f"allow {TITLE}", f"expect {texts[('captions', '1')]}",
            "shot box-308", f"press {IDOK}"]


def fail_windows(where, texts, lang):
    t = lambda section, key: texts[(section, str(key))]  # noqa: E731
    written = harness.winpath(where.folder / "tools" / "readme.txt" / "notes.txt")
    return {"box-308": (t("captions", 1), {
        BOX_TEXT: Prefix(f"{t('messages', 308)}\n\n{written}\n")})}, {}


# run name: (package maker, script, expected windows, exit code)
RUNS = {
    "pages": (pages_package, pages_script, pages_windows, 0),
    "copy": (copy_package, copy_script, copy_windows, 311),
    "fail": (fail_package, fail_script, fail_windows, 308),
}


# --- What every shot must show -----------------------------------------------------------------

def shown(window):
    """The visible controls a person sees: a page's own dialog window is only their ground."""
    return [c for c in window["children"] if c["visible"] and c["class"] != "#32770"]


def overlapping(window, allowed):
    """Pairs of visible controls that lie on each other, but for the ALLOWED ones (sets)."""
    def meet(a, b):
        return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]

    return [(a["id"], b["id"]) for a, b in itertools.combinations(shown(window), 2)
            if meet(a["rect"], b["rect"]) and {a["id"], b["id"]} not in allowed]


def mnemonics_twice(window):
    """The letters that are the mnemonic ('&' before them) of more than one button or text."""
    letters = []
    for c in shown(window):
        if c["class"] in ("Button", "Static"):
            text = c["text"].replace("&&", "")
            letters += [text[at + 1].lower() for at in range(len(text) - 1) if text[at] == "&"]
    return sorted({letter for letter in letters if letters.count(letter) > 1})


def controls(window):
    return {c["id"]: c for c in window["children"] if c["visible"]}


def reports(script):
    """{shot name: index in Result.windows of the report it follows}."""
    found, index = {}, -1
    for line in script:
        word, _, rest = line.partition(" ")
        if word in ("expect", "wait", "state", "back"):
            index += 1
        elif word == "shot":
            found[rest] = index
    return found


def texts_of(window, folder):
    """The caption and control texts, the run's own folder named alike in every run."""
    place = harness.winpath(folder)
    return (window["caption"], [(c["id"], c["text"].replace(place, "<run>"))
                                for c in window["children"] if c["visible"]])


def run_both(packages, scripts, shots, lang):
    """{dpi: Result} of the runs at both DPIs at once; the shots named by language and DPI."""
    with ThreadPoolExecutor(len(harness.DPIS)) as pool:
        runs = {dpi: pool.submit(
            harness.run_exe, packages[dpi], "", dpi=dpi, timeout=120, shots_dir=shots,
            script=[f"shot {lang}-{line[5:]}-{dpi}dpi" if line.startswith("shot ") else line
                    for line in scripts[dpi]]) for dpi in harness.DPIS}
        return {dpi: future.result() for dpi, future in runs.items()}


@pytest.mark.parametrize("lang", sorted(CONTENT))
@pytest.mark.parametrize("run", sorted(RUNS))
def test_what_a_person_sees(tmp_path, display, shots, run, lang):
    make, script_of, windows_of, code = RUNS[run]
    texts = language(lang)
    places = {dpi: place(tmp_path, lang, dpi) for dpi in harness.DPIS}
    try:
        packages = {dpi: make(where, lang) for dpi, where in places.items()}
        scripts = {dpi: script_of(where, texts) for dpi, where in places.items()}
        results = run_both(packages, scripts, shots, lang)
    finally:
        if run == "pages":
            for where in places.values():
                shutil.rmtree(where.target, ignore_errors=True)
    problems = []
    seen = {}
    for dpi, result in results.items():
        result.assert_script_ok()
        assert result.exit_code == code, dpi
        expected, contents = windows_of(places[dpi], texts, lang)
        at = reports(scripts[dpi])
        assert sorted(at) == sorted(expected)
        for name, (caption, control_texts) in expected.items():
            window = result.windows[at[name]]
            seen.setdefault(name, {})[dpi] = texts_of(window, places[dpi].folder)
            where = f"{name} at {dpi} DPI"
            assert harness.png_size(shots / f"{lang}-{name}-{dpi}dpi.png") == harness.size(
                window["rect"]), f"{where}: the shot is not the whole window"
            by_id = controls(window)
            allowed = [{SEPARATOR, LABEL}] + [{BOX_ICON, BOX_TEXT}] * (name in ICONLESS_BOXES)
            if window["caption"] != caption:
                problems.append(f"{where}: caption {window['caption']!r}, not {caption!r}")
            for number, text in control_texts.items():
                got = by_id.get(number, {}).get("text")
                if got != text and not (isinstance(text, Prefix) and (got or "").startswith(text)):
                    problems.append(f"{where}: control {number} reads {got!r}, not {text!r}")
            view = next((c["text"] for c in window["children"] if "RichEdit" in c["class"]), "")
            problems += [f"{where}: {part!r} is not in the text shown"
                         for part in contents.get(name, []) if part not in view]
            problems += [f"{where}: control {c['id']} {c['text']!r} lies outside the client area"
                         for c in harness.outside_client(window)]
            problems += [f"{where}: control {c['id']} {c['text']!r} is cut"
                         for c in shown(window) if c["fits"] is False]
            problems += [f"{where}: controls {pair} lie on each other"
                         for pair in overlapping(window, allowed)]
            problems += [f"{where}: mnemonic {letter!r} twice"
                         for letter in mnemonics_twice(window)]
    for name, by_dpi in seen.items():
        if by_dpi[96] != by_dpi[144]:
            problems.append(f"{name}: other texts at 144 DPI: {by_dpi[96]} / {by_dpi[144]}")
    assert problems == [], "\n".join(problems)


def test_the_launcher_reports_a_cut_text(tmp_path, display):
    """The fit that every shot above relies on: a button text too long for its button and an
    intro of more lines than its static is high are reported cut, the label beside them not."""
    long_intro = " ".join(["This sentence makes the text at the top of the page too long."] * 6)
    cut = ("[Dialog1002]\r\n103=&Browse for another folder...\r\n"
           f"1030={long_intro}\r\n1031=Fo&lder:\r\n").encode("cp1252")
    path = tmp_path / "cut.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), [
        ("Title", TITLE), ("TargetFolder", harness.winpath(tmp_path)), ("LanguageFile", cut)]))
    result = harness.run_exe(path, "", timeout=60, script=[
        f"expect {TITLE}", f"wait {TITLE} - Destination Folder", "press 2"])
    result.assert_script_ok()
    fits = {c["id"]: c["fits"] for c in shown(result.windows[1])}
    assert (fits[103], fits[1030], fits[1031], fits[1000]) == (False, False, True, None)
