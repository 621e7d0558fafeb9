"""A package's own icon, version details and execution level, set by `satchel pack` in the real
stub's resource section, read back by tools no one here wrote: Debian's pefile and icoutils'
wrestool and icotool (the icons are drawn by ImageMagick and packed by icotool too). The packages
run under Wine and verify after signing."""
import json
import re
import shutil
import subprocess

import pytest

import cabinets as cab
import harness
from test_signed_package import certificate, sign, verifies  # noqa: F401 (a fixture)

pefile = pytest.importorskip("pefile", reason="python3-pefile is installed by scripts/setup")

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LEVELS = {"as-invoker": "asInvoker", "highest-available": "highestAvailable",
          "require-administrator": "requireAdministrator"}


@pytest.fixture(scope="module")
def icon(tmp_path_factory):
    """A .ico of four images made by icotool from ImageMagick's PNGs: 16, 32 and 48 as bitmaps,
    256 as PNG. Returns (path, [(width, height), ...])."""
    for tool in ("convert", "icotool", "wrestool"):
        if not shutil.which(tool):
            pytest.fail(f"{tool} is installed by scripts/setup (imagemagick, icoutils)")
    folder = tmp_path_factory.mktemp("icon")
    pngs = []
    for side, colour in ((16, "red"), (32, "blue"), (48, "orange"), (256, "green")):
        png = folder / f"{side}.png"
        subprocess.run(["convert", "-size", f"{side}x{side}", f"gradient:{colour}-white",
                        "-alpha", "set", f"PNG32:{png}"], check=True)
        pngs.append(png)
    path = folder / "app.ico"
    subprocess.run(["icotool", "-c", "-o", str(path), *map(str, pngs[:3]), f"--raw={pngs[3]}"],
                   check=True)
    return path, [(16, 16), (32, 32), (48, 48), (256, 256)]


def satchel(*args):
    return subprocess.run([str(harness.SATCHEL), *(a if isinstance(a, bytes) else str(a)
                                                   for a in args)], capture_output=True)


def pack(tmp_path, *options, name="setup.exe"):
    out = tmp_path / name
    result = satchel("pack", "-q", "-o", out, "--stub", harness.STUB, *options)
    assert result.returncode == 0, result.stderr.decode()
    return out


def resources(path):
    """{(type, id): bytes} of a PE file, read by pefile."""
    pe = pefile.PE(str(path))
    out = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                key = (kind.id if kind.id is not None else str(kind.name),
                       name.id if name.id is not None else str(name.name))
                out[key] = pe.get_data(entry.OffsetToData, entry.Size)
    return pe, out


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                assert table.LangID == b"040904B0"
                strings.update({k.decode(): v.decode("utf-8") for k, v in table.entries.items()})
    return strings


def fixed_versions(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    return (split(fixed.FileVersionMS, fixed.FileVersionLS),
            split(fixed.ProductVersionMS, fixed.ProductVersionLS))


def wrestool(*args):
    return subprocess.run(["wrestool", *map(str, args)], capture_output=True, check=True).stdout


PAYLOAD = {"readme.txt": cab.text(1, 3000), "bin/tool.dll": cab.noise(2, 40000)}

EVERYTHING = ["--product-name", "Satchel Démo", "--product-version", "2.5.1-beta",
              "--file-version", "2.5.1.7", "--company", "Example Ltd",
              "--description", "Demo installer", "--copyright", "© 2026 Example Ltd",
              "--execution-level", "require-administrator"]


@pytest.fixture
def everything(tmp_path, icon):
    """A package with every resource option, files to install and a target folder."""
    payload = tmp_path / "payload"
    for name, data in PAYLOAD.items():
        (payload / name).parent.mkdir(parents=True, exist_ok=True)
        (payload / name).write_bytes(data)
    target = tmp_path / "target"
    package = pack(tmp_path, "--icon", icon[0], *EVERYTHING, "--title", "Démo",
                   "--target-folder", harness.winpath(target), "--keep-folders", payload)
    return package, target


def test_every_option_shows_to_pefile_and_wrestool(everything, icon):
    package, _ = everything
    pe, found = resources(package)
    assert pe.verify_checksum(), "the checksum covers the whole package"
    stub_pe, stub = resources(harness.STUB)
    assert stub_pe.verify_checksum()

    assert version_strings(pe) == {
        "ProductName": "Satchel Démo", "ProductVersion": "2.5.1-beta", "FileVersion": "2.5.1.7",
        "CompanyName": "Example Ltd", "FileDescription": "Demo installer",
        "LegalCopyright": "© 2026 Example Ltd"}
    assert fixed_versions(pe) == ((2, 5, 1, 7), (2, 5, 1, 0))
    assert pe.VS_FIXEDFILEINFO[0].Signature == 0xFEEF04BD
    translation = [var.entry for info in pe.FileInfo for entry in info
                   for var in getattr(entry, "Var", [])]
    assert translation == [{b"Translation": "0x0409 0x04b0"}]

    # Every resource of the stub is there as it was, the manifest with only its level changed.
    for key, data in stub.items():
        if key[0] == RT_MANIFEST:
            assert found[key] == data.replace(b'level="asInvoker"', b'level="requireAdministrator"')
            assert found[key] != data
        else:
            assert found[key] == data, key
    assert ("AVI", 102) in found and ("TPL", 106) in found

    # The image's headers agree with the rebuilt section.
    rsrc = pe.sections[-1]
    assert rsrc.Name.rstrip(b"\0") == b".rsrc"
    assert rsrc.SizeOfRawData % pe.OPTIONAL_HEADER.FileAlignment == 0
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    assert (directory.VirtualAddress, directory.Size) == (rsrc.VirtualAddress, rsrc.Misc_VirtualSize)
    alignment = pe.OPTIONAL_HEADER.SectionAlignment
    assert pe.OPTIONAL_HEADER.SizeOfImage == -(-(rsrc.VirtualAddress + rsrc.Misc_VirtualSize)
                                                // alignment) * alignment

    # wrestool lists the icons and the group; the group it extracts is the .ico's list of sizes,
    # and each icon's bytes are those of the .ico's image.
    listing = wrestool("-l", package).decode()
    assert len(re.findall(r"--type=3 ", listing)) == 4
    assert len(re.findall(r"--type=14 --name=1 ", listing)) == 1
    group = package.parent / "group.ico"
    group.write_bytes(wrestool("-x", "-t", "group_icon", package))
    sizes = subprocess.run(["icotool", "-l", str(group)], capture_output=True, text=True,
                           check=True).stdout
    assert [tuple(map(int, m)) for m in re.findall(r"--width=(\d+) --height=(\d+)", sizes)] == icon[1]
    # (wrestool writes some bytes more after the last image; the directory says where each lies.)
    assert ico_images(group.read_bytes()) == ico_images(icon[0].read_bytes())


def test_package_with_every_option_installs_and_verifies_after_signing(everything, certificate,
                                                                       install, tmp_path):
    package, target = everything
    run = install.run(package, target)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == PAYLOAD

    signed = sign(certificate, package, tmp_path / "signed.exe")
    assert verifies(certificate, signed)
    shutil.rmtree(target)
    run = install.run(signed, target)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == PAYLOAD


def test_inspect_shows_the_icon_the_version_and_the_level(everything):
    package, _ = everything
    report = json.loads(satchel("inspect", "--json", package).stdout)["resources"]
    assert [(i["width"], i["height"]) for i in report["icons"]] == [(16, 16), (32, 32), (48, 48),
                                                                    (256, 256)]
    assert report["version"]["file_version"] == "2.5.1.7"
    assert report["version"]["product_version"] == "2.5.1.0"
    assert report["version"]["strings"]["ProductName"] == "Satchel Démo"
    assert report["execution_level"] == "requireAdministrator"
    text = satchel("inspect", package).stdout.decode()
    assert "256x256" in text and "requireAdministrator" in text and "2.5.1-beta" in text


@pytest.mark.parametrize("options, strings, numbers", [
    # No version details at all: no version resource (the stub has none).
    ([], None, None),
    (["--title", "Demo", "--version-number", "12"],
     {"ProductName": "Demo", "FileDescription": "Demo", "ProductVersion": "1.2",
      "FileVersion": "1.2"}, ((1, 2, 0, 0), (1, 2, 0, 0))),
    # The file version serves as the product version, and the product name as the description.
    (["--title", "Ignored", "--product-name", "Tool", "--file-version", "3.1.4.1",
      "--version-number", "99"],
     {"ProductName": "Tool", "FileDescription": "Tool", "ProductVersion": "3.1.4.1",
      "FileVersion": "3.1.4.1"}, ((3, 1, 4, 1), (3, 1, 4, 1))),
    (["--company", "Example Ltd"], {"CompanyName": "Example Ltd"}, ((0, 0, 0, 0), (0, 0, 0, 0))),
    # A title in Windows-1252 bytes (as the stub shows it) is read as Windows-1252.
    (["--title", b"Caf\xe9"], {"ProductName": "Café", "FileDescription": "Café"},
     ((0, 0, 0, 0), (0, 0, 0, 0))),
])
def test_version_details_and_their_defaults(tmp_path, options, strings, numbers):
    package = pack(tmp_path, *options)
    pe, found = resources(package)
    assert pe.verify_checksum()
    if strings is None:
        assert not any(kind == RT_VERSION for kind, _ in found)
        return
    assert version_strings(pe) == strings
    assert fixed_versions(pe) == numbers


@pytest.mark.parametrize("level", LEVELS)
def test_execution_level_runs_under_wine(tmp_path, level):
    package = pack(tmp_path, "--execution-level", level, "--title", "Levels")
    manifest = wrestool("-x", "--raw", "-t", "24", package)
    assert re.findall(rb'level="(\w+)"', manifest) == [LEVELS[level].encode()]
    result = harness.run_exe(package, "/S")
    assert (result.exit_code, result.windows) == (0, [])
    result.assert_no_unexpected()


def test_same_inputs_give_the_same_bytes(tmp_path, icon):
    options = ["--icon", icon[0], *EVERYTHING]
    assert pack(tmp_path, *options, name="a.exe").read_bytes() == \
        pack(tmp_path, *options, name="b.exe").read_bytes()


def test_manifest_takes_the_same_keys(tmp_path, icon):
    manifest = tmp_path / "setup.toml"
    manifest.write_text(f'icon = "{icon[0]}"\nproduct_name = "From TOML"\n'
                        'file_version = "4.0"\nexecution_level = "highest-available"\n')
    package = pack(tmp_path, "--manifest", manifest)
    pe, found = resources(package)
    assert version_strings(pe)["ProductName"] == "From TOML"
    assert fixed_versions(pe)[0] == (4, 0, 0, 0)
    assert b'level="highestAvailable"' in found[(RT_MANIFEST, 1)]
    assert sum(kind == RT_ICON for kind, _ in found) == 4


def ico_images(data):
    """[(directory entry without its offset, image bytes)] of a .ico file."""
    count = int.from_bytes(data[4:6], "little")
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        size, offset = int.from_bytes(entry[8:12], "little"), int.from_bytes(entry[12:], "little")
        images.append((entry[:12], data[offset:offset + size]))
    return images


def ico(images, kind=1):
    """A .ico of (width byte, height byte, data) images."""
    head = bytearray(b"\0\0" + kind.to_bytes(2, "little") + len(images).to_bytes(2, "little"))
    offset, data = 6 + 16 * len(images), b""
    for width, height, image in images:
        head += bytes([width, height, 0, 0]) + (1).to_bytes(2, "little") + \
            (32).to_bytes(2, "little") + len(image).to_bytes(4, "little") + \
            (offset + len(data)).to_bytes(4, "little")
        data += image
    return bytes(head) + data


def bitmap(width, height):
    header = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + \
        (2 * height).to_bytes(4, "little") + b"\1\0\x20\0" + bytes(24)
    return header + bytes(width * height * 4 + (width + 31) // 32 * 4 * height)


def png(width, height):
    return b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR" + width.to_bytes(4, "big") + \
        height.to_bytes(4, "big") + b"\x08\x06\0\0\0" + bytes(4)


@pytest.mark.parametrize("icon_bytes, message", [
    (b"\0\0\1\0", b"too short for an icon file"),
    (png(32, 32), b"is no icon file"),
    (ico([(32, 32, bitmap(32, 32))], kind=2), b"a cursor file"),
    (ico([]), b"holds no images"),
    (ico([(32, 32, bitmap(32, 32))])[:-100], b"outside the image data"),
    (ico([(16, 16, bitmap(32, 32))]), b"does not match its directory entry"),
    (ico([(0, 0, png(1024, 1024))]), b"at most 256x256 is taken"),
    (ico([(32, 32, bitmap(32, 32))]) + bytes(5 << 20), b"at most 4194304 fit"),
], ids=["short", "png", "cursor", "empty", "cut", "mismatch", "too-large", "too-big-file"])
def test_damaged_or_oversized_icons_are_refused_without_output(tmp_path, icon_bytes, message):
    bad = tmp_path / "bad.ico"
    bad.write_bytes(icon_bytes)
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-o", out, "--stub", harness.STUB, "--icon", bad)
    assert result.returncode == 2
    assert message in result.stderr and b"bad.ico" in result.stderr, result.stderr
    assert list(tmp_path.iterdir()) == [bad], "no output, no temporary file"


@pytest.mark.parametrize("options, message", [
    (["--file-version", "beta"], b"--file-version: the version 'beta' does not start with a number"),
    (["--product-version", "1.2.3.4.5"], b"more than four numbers"),
    (["--product-version", "1.70000"], b"over 65535"),
    (["--execution-level", "admin"], b"'admin' is no execution level"),
    (["--company", b"\xff"], b"not valid UTF-8"),
])
def test_bad_version_details_and_levels_are_refused(tmp_path, options, message):
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-o", out, "--stub", harness.STUB, *options)
    assert result.returncode == 2 and message in result.stderr, result.stderr
    assert not out.exists()


def test_a_stub_with_a_damaged_resource_tree_is_refused(tmp_path):
    stub = bytearray(harness.STUB.read_bytes())
    pe = pefile.PE(data=bytes(stub))
    rsrc = pe.sections[-1]
    # The root directory's count of numbered entries, made far too large.
    stub[rsrc.PointerToRawData + 14:rsrc.PointerToRawData + 16] = b"\xff\x7f"
    damaged = tmp_path / "damaged.exe"
    damaged.write_bytes(bytes(stub))
    out = tmp_path / "setup.exe"
    result = satchel("pack", "-o", out, "--stub", damaged, "--title", "Demo")
    assert result.returncode == 2
    assert b"damaged.exe': the resource tree has the type directory" in result.stderr, result.stderr
    assert not out.exists()
