"""The stub's windows at 144 DPI (150 %) against the same windows at 96: one package run in each
Wine prefix at once (harness.py), the windows shot in both. At 144 DPI every window is half as
large again, with the same texts, and its controls in the same places at that scale, all inside
the client area, so that no text or button is cut off. The shots are in build/shots/ for review."""
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

import harness
import pkgformat as pf

TITLE = "Scaling Check"
COPY_LINE = "Copying the package's data to a temporary folder..."
SCREENS = {96: (1024, 768), 144: (1536, 1152)}  # the Wine desktops scripts/setup gives them
# How much larger each side of a window is at 144 DPI. A dialog grows with its font's average
# character (10 pixels wide where it was 7, so by 1.43 across), a message box with its text and
# icon, their captions and frames less.
GROWTH = (1.3, 1.6)
# A dialog's controls keep their places at its own scale, give or take dialog units' rounding.
LAYOUT_SLACK = 3


def copying_package(folder):
    """A package with no title whose one segment is 256 MiB (sparse): seconds of copying under
    Wine, in which the progress dialog shows the copy line and Cancel asks a question."""
    return pf.write_sparse_package(folder / "copying.exe", harness.STUB.read_bytes(), [],
                                   256 << 20)


def overwrite_package(folder):
    """A titled package whose first file already exists in its target folder: the overwrite
    prompt comes before anything is written, so two runs can share the folder."""
    source, target = folder / "files", folder / "target"
    source.mkdir()
    target.mkdir()
    for name in ("a.txt", "b.txt"):
        (source / name).write_bytes(b"new")
    (target / "a.txt").write_bytes(b"old")
    path = folder / "overwrite.exe"
    subprocess.run([str(harness.SATCHEL), "pack", "-o", str(path), "--title", TITLE,
                    "--target-folder", harness.winpath(target), str(source / "a.txt"),
                    str(source / "b.txt")], check=True, capture_output=True)
    return path


# package maker, script, the exit code after it, and the shots: {name: (index in Result.windows,
# whether the window is a dialog laid out in dialog units)}.
CASES = {
    "progress dialog and message boxes": (
        copying_package,
        ["expect", f"wait {COPY_LINE}", "shot progress", "press Cancel", "expect Setup",
         "shot question", "press Yes"],
        311, {"progress": (1, True), "question": (2, False)}),
    "overwrite prompt": (
        overwrite_package,
        ["expect Replace File", "shot prompt", "press Cancel"],
        311, {"prompt": (0, True)}),
}


def texts(window):
    return window["caption"], [(c["id"], c["class"], c["text"], c["visible"])
                               for c in window["children"]]


def growth(small, large):
    """How many times wider and higher rectangle LARGE is than SMALL."""
    (w1, h1), (w2, h2) = harness.size(small), harness.size(large)
    return w2 / w1, h2 / h1


def layout(window):
    """{id: rectangle relative to the client area's top left corner} of the visible controls."""
    left, top = window["client"][:2]
    return {c["id"]: [c["rect"][0] - left, c["rect"][1] - top, c["rect"][2] - left,
                      c["rect"][3] - top] for c in window["children"] if c["visible"]}


def misplaced(small, large):
    """The controls of dialog LARGE that are not where those of SMALL are at LARGE's scale."""
    across, down = growth(small["client"], large["client"])
    before, after = layout(small), layout(large)
    assert before.keys() == after.keys()
    return {i: (before[i], after[i]) for i in before if any(
        abs(b - a * scale) > LAYOUT_SLACK
        for a, b, scale in zip(before[i], after[i], (across, down, across, down)))}


@pytest.mark.parametrize("case", sorted(CASES))
def test_windows_at_144_dpi_are_the_96_dpi_ones_half_as_large_again(tmp_path, display, shots,
                                                                     case):
    make, script, code, shot_windows = CASES[case]
    path = make(tmp_path)
    # A package with pages is walked through its wizard first; the windows of the case follow.
    script, pages = harness.walk_wizard(path, "", script)
    shot_windows = {name: (index + pages, dialog) for name, (index, dialog) in
                    shot_windows.items()}
    with ThreadPoolExecutor(len(harness.DPIS)) as pool:
        runs = {dpi: pool.submit(harness.run_exe, path, "", dpi=dpi, timeout=60, shots_dir=shots,
                                 script=[f"{line}-{dpi}dpi" if line.startswith("shot ") else line
                                         for line in script])
                for dpi in harness.DPIS}
        results = {dpi: run.result() for dpi, run in runs.items()}
    for result in results.values():
        result.assert_script_ok()
        assert result.exit_code == code
    for name, (index, dialog) in shot_windows.items():
        small, large = (results[dpi].windows[index] for dpi in harness.DPIS)
        assert texts(large) == texts(small), name
        for dpi, window in ((96, small), (144, large)):
            assert harness.png_size(shots / f"{name}-{dpi}dpi.png") == harness.size(
                window["rect"]), f"{name} at {dpi} DPI: the shot is not the whole window"
            assert not harness.outside_client(window), f"{name} at {dpi} DPI: controls cut off"
            width, height = SCREENS[dpi]
            left, top, right, bottom = window["rect"]
            assert 0 <= left < right <= width and 0 <= top < bottom <= height, (name, dpi)
        for rect in ("rect", "client"):
            across, down = growth(small[rect], large[rect])
            # A message box is as wide as its text's lines, which the system breaks anew for
            # the larger screen: only a dialog grows across by its font alone.
            assert GROWTH[0] <= down <= GROWTH[1] and GROWTH[0] <= across and (
                across <= GROWTH[1] or not dialog), (name, rect, small[rect], large[rect])
        if dialog:
            assert misplaced(small, large) == {}, name
