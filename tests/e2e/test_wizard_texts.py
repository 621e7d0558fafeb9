"""The texts of the welcome and information pages as the real stub shows them under Wine: a text
that starts with the rich-text signature formatted, any other as it is; the welcome summary
filled from the package's title, its labels, details and version; and a Shift-JIS detail whose
second byte is a backslash shown whole. The rich edit controls' text is their plain text, with
"\\r\\n" between paragraphs."""
import pytest

import harness
import pkgformat as pf

TITLE = "Text Check"
WELCOME, INFO = 1021, 1002  # the rich edit controls of the two pages
RICH = r"{\rtf1\ansi{\b Bold} and {\i italic} text.\par Second line}"
RICH_SHOWN = "Bold and italic text.\r\nSecond line"
DETAILS = [(f"SummaryDetail{n}", f"detail {n}") for n in range(1, 7)]
JAPANESE = {"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}


def make_package(tmp_path, records):
    path = tmp_path / "setup.exe"
    path.write_bytes(pf.package(harness.STUB.read_bytes(), [("Title", TITLE), *records]))
    return path


def view_text(window, control):
    return next(c["text"] for c in window["children"] if c["id"] == control and c["visible"])


def pages(package, captions, **kw):
    """The reports of the pages with CAPTIONS, walked with Next from the first; the last one is
    cancelled."""
    script = [f"expect {TITLE}"]
    for number, caption in enumerate(captions):
        script += ([f"press {harness.NEXT_BUTTON}"] if number else []) + [
            f"wait {TITLE} - {caption}"]
    result = harness.run_exe(package, "", script=script + ["press Cancel"], timeout=40, **kw)
    result.assert_script_ok()
    assert result.exit_code == 0
    return result.windows[1:]


# (WelcomeText, InfoText, what the welcome page shows, what the information page shows). The
# first package has summary fields too: with a WelcomeText they are not shown.
TEXT_CASES = {
    "rich welcome text, plain information": (RICH, " " + RICH, RICH_SHOWN, " " + RICH),
    "plain welcome text, rich information": (" " + RICH, RICH, " " + RICH, RICH_SHOWN),
    # The signature is compared byte for byte: in capitals it is no signature.
    "the signature in capitals": (RICH.replace("rtf1", "RTF1"), RICH,
                                  RICH.replace("rtf1", "RTF1"), RICH_SHOWN),
}


@pytest.mark.parametrize("case", sorted(TEXT_CASES))
def test_rich_text_is_shown_formatted_and_plain_text_as_it_is(tmp_path, display, case):
    welcome_text, info_text, welcome_shown, info_shown = TEXT_CASES[case]
    package = make_package(tmp_path, [("WelcomeText", welcome_text), ("InfoText", info_text),
                                      *DETAILS, ("VersionNumber", 45)])
    welcome, info = pages(package, ["Welcome", "Information"])
    assert view_text(welcome, WELCOME) == welcome_shown
    assert view_text(info, INFO) == info_shown


def summary(title, labels, details, note):
    """The plain text of the summary filled with these values: a label only with its detail, a
    detail only when there is one, and the closing note after an empty line."""
    labelled = [f"{label}: {detail}" for label, detail in zip(labels, details) if detail]
    lines = [title, "", *labelled, *[d for d in details[2:] if d], "", note]
    return "\r\n".join(lines)


BUILT_IN_LABELS = ("Version", "Size")
LABELS_FILE = "[SummaryLabel1]\r\n101=Fassung\r\n[SummaryLabel2]\r\n102=Gr\xf6\xdfe\r\n"
ONLY_PAGE = "Click Install to begin."  # the welcome page alone: its button starts the installation

# (the records beside the title, the labels shown, the details shown, the closing note). The
# version number is never shown: detail 1 is the version as the author writes it.
SUMMARY_CASES = {
    "built-in labels": (
        DETAILS + [("VersionNumber", 123)], BUILT_IN_LABELS, [d for _, d in DETAILS], ONLY_PAGE),
    # A detail shows as typed: its backslashes and braces are no markup.
    "backslashes and braces in details": (
        [("SummaryDetail1", r"one\tab two"), ("SummaryDetail2", "v2 } beta"),
         ("SummaryDetail4", r"C:\Tools\new"), ("VersionNumber", 7)], BUILT_IN_LABELS,
        [r"one\tab two", "v2 } beta", "", r"C:\Tools\new", "", ""], ONLY_PAGE),
    "labels from the language file": (
        DETAILS + [("VersionNumber", 200), ("SummaryChoice", 1),
                   ("LanguageFile", LABELS_FILE.encode("cp1252"))],
        ("Fassung", "Gr\xf6\xdfe"), [d for _, d in DETAILS], ""),
    # The labels and the note are looked up in fallback mode: a language file without them keeps
    # the built-in ones, where one without a message text would show it empty. Without detail 1
    # and 2 neither label shows.
    "a language file without the labels": (
        [("SummaryDetail3", "only three"), ("LanguageFile", b"[Captions]\r\n4=Setup\r\n")],
        BUILT_IN_LABELS, ["", "", "only three", "", "", ""], ONLY_PAGE),
    "the closing note from the language file": (
        [("SummaryDetail2", "2 MB"), ("LanguageFile", b"[Strings]\r\n325=Los geht's.\r\n")],
        BUILT_IN_LABELS, ["", "2 MB", "", "", "", ""], "Los geht's."),
}


@pytest.mark.parametrize("case", sorted(SUMMARY_CASES))
def test_summary_is_filled_from_the_settings(tmp_path, display, case):
    records, labels, details, note = SUMMARY_CASES[case]
    welcome, = pages(make_package(tmp_path, records), ["Welcome"])
    assert view_text(welcome, WELCOME).rstrip("\r\n") == summary(
        TITLE, labels, details, note).rstrip("\r\n")


def test_shift_jis_detail_with_a_backslash_trail_byte_is_shown_whole(tmp_path, display):
    # 表 is 0x95 0x5C in code page 932: unescaped, rich text would read the 0x5C as the start of
    # markup and lose the character.
    detail = "表示テスト"
    package = make_package(tmp_path, [("SummaryDetail1", detail.encode("cp932")),
                                      ("SummaryDetail2", "表".encode("cp932"))])
    welcome, = pages(package, ["Welcome"], env=JAPANESE, codepage="cp932")
    assert view_text(welcome, WELCOME).rstrip("\r\n") == summary(
        TITLE, BUILT_IN_LABELS, [detail, "表", "", "", "", ""], ONLY_PAGE)
