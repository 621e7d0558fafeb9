"""The licences as the people who get satchel see them: the Debian package's copyright file in
Debian's machine-readable format, the Windows zip's LICENSE and notices, and the licence lines of
`satchel --version`, all naming the MIT licence of the project and the LGPL 2.1 of the
libmspack that every package's stub carries."""
import re
import shutil
import subprocess

import pytest

import harness

REPO = harness.REPO
FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
LICENCE_LINES = [
    "satchel is under the MIT licence, Copyright (c) 2026 the Satchel developers.",
    "The stub, and so every package, contains libmspack (LGPL 2.1): see licences.md."]


def project_version():
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(satchel VERSION ([0-9.]+)", text).group(1)


def built(folder, pattern, how):
    found = sorted((REPO / "build" / folder).glob(pattern.format(project_version())))
    if not found:
        pytest.fail(f"no build/{folder}/{pattern.format(project_version())}: run {how}")
    return found[-1]


def paragraphs(text):
    """Debian control-file paragraphs as dicts: a field's continuation lines start with a space,
    a line of " ." is an empty line of the value."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")):
                assert name, f"a continuation line before any field: {line!r}"
                fields[name] += "\n" + ("" if line.strip() == "." else line.strip())
            else:
                name, _, value = line.partition(":")
                assert re.fullmatch(r"[A-Za-z][A-Za-z0-9-]*", name), f"not a field: {line!r}"
                assert name not in fields, f"{name} twice in a paragraph"
                fields[name] = value.strip()
        result.append(fields)
    return result


def test_debian_package_has_a_machine_readable_copyright_file_naming_both_licences(tmp_path):
    deb = built("deb", "satchel_{}_*.deb", "make deb")
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    copyright_file = root / "usr/share/doc/satchel/copyright"
    text = copyright_file.read_text()
    assert copyright_file.stat().st_mode & 0o777 == 0o644
    assert text.splitlines()[0] == FORMAT
    header, *rest = paragraphs(text)
    assert header["Upstream-Name"] == "satchel"
    files = [p for p in rest if "Files" in p]
    standalone = {p["License"] for p in rest if "Files" not in p}
    # Every licence a Files paragraph names has its text in a paragraph of its own, and every
    # such text is used.
    named = {p["License"].split("\n")[0] for p in files}
    assert named == {"Expat", "LGPL-2.1"} == {name.split("\n")[0] for name in standalone}
    for p in files:
        assert p["Copyright"] and p["License"], p
    by_files = {p["Files"]: p for p in files}
    assert by_files["*"]["License"] == "Expat"
    assert "2026 the Satchel developers" in by_files["*"]["Copyright"]
    mspack = by_files["third_party/libmspack/*"]
    assert mspack["License"] == "LGPL-2.1" and "Stuart Caie" in mspack["Copyright"]
    assert "Matthew Russotto" in by_files[
        "third_party/libmspack/mspack/qtm* third_party/libmspack/mspack/lzx*"]["Copyright"]
    # The files that change libmspack are under its licence, not the project's.
    changed = [p for p in files if "stub/libmspack/codecs.patch" in p["Files"].split()]
    assert [p["License"] for p in changed] == ["LGPL-2.1"]
    assert "/usr/share/common-licenses/LGPL-2.1" in text
    # A Files pattern of the source names something that is there.
    for pattern in (f for p in files for f in p["Files"].split()):
        assert list(REPO.glob(pattern)), pattern

    # The Debian package's documents say what an author gives with a package, beside it; the
    # project's LICENSE is not repeated (the copyright file holds its text).
    docs = root / "usr/share/doc/satchel"
    assert (docs / "licences.md").read_bytes() == (REPO / "docs/licences.md").read_bytes()
    assert (docs / "ci.md").read_bytes() == (REPO / "docs/ci.md").read_bytes()
    assert not (docs / "LICENSE").exists()
    mit = (REPO / "LICENSE").read_text()
    assert "Copyright (c) 2026 the Satchel developers" in mit and "MIT License" in mit
    expat = next(p["License"] for p in rest if p.get("License", "").startswith("Expat\n"))
    assert " ".join(expat.split()[1:]) in " ".join(mit.split())


def test_windows_zip_carries_the_licence_the_lgpl_and_the_notices_of_what_satchel_exe_links(
        tmp_path):
    archive = built("dist", "satchel-{}-win32.zip", "make windows-zip")
    shutil.unpack_archive(archive, tmp_path)
    top = tmp_path / f"satchel-{project_version()}-win32"
    assert (top / "LICENSE").read_bytes() == (REPO / "LICENSE").read_bytes()
    docs = top / "share" / "doc" / "satchel"
    assert (docs / "licences.md").read_bytes() == (REPO / "docs/licences.md").read_bytes()
    lgpl = (docs / "LGPL-2.1.txt").read_text()
    assert "GNU LESSER GENERAL PUBLIC LICENSE" in lgpl and "Version 2.1, February 1999" in lgpl
    notices = {p.name: p.read_text() for p in (docs / "third-party").iterdir()}
    assert sorted(notices) == ["libcli11-dev.copyright", "libfmt-dev.copyright",
                               "libtomlplusplus-dev.copyright", "libz-mingw-w64-dev.copyright"]
    assert all(text.startswith("Format: ") for text in notices.values())
    # Every path licences.md gives a Windows reader is in the zip.
    page = (REPO / "docs/licences.md").read_text()
    for path in re.findall(r"`(share\\[^`]+)`", page):
        assert (top / path.replace("\\", "/")).exists(), path


@pytest.mark.parametrize("build", ["linux", "windows"])
def test_version_ends_with_the_two_licence_lines(build):
    if build == "linux":
        command, env = [str(harness.SATCHEL)], None
    else:
        command, env = [str(harness.WINE_RUN), str(harness.BIN / "satchel.exe")], harness.wine_env()
    result = subprocess.run([*command, "--version"], capture_output=True, env=env, timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    lines = result.stdout.decode().splitlines()
    assert lines[0] == f"satchel {project_version()}" and lines[1].startswith("stub ")
    assert lines[2:] == LICENCE_LINES
    # And the page it names says the same, in the words a package author looks for.
    page = (REPO / "docs/licences.md").read_text()
    assert "MIT licence" in page and "LGPL 2.1" in page and "Stuart Caie" in page
