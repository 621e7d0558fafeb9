"""Real files nobody tuned for, through every reader, each output compared with its input.

A cabinet holds no checksum of what it expands to: a wrong LZX or MSZIP stream expands
"successfully" in every reader, and all readers give the same wrong bytes. So each file that the
stub installs, and that cabextract and 7-Zip read from the package's cabinets, is compared by
SHA-256 with the file that went in, never with another reader's output.

The inputs are slices of files that every machine set up by scripts/setup has: Wine's Windows
DLLs (wine32), Debian's documentation and Python's standard library: the first files by sorted
path until they reach 10 MB, with the files on which the LZX compressor once wrote
wrong bytes added wherever they stand in the order. One package per set and codec."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

import harness
from digests import differing, file_digests
from test_cabinet_interop import EXTRACT, pack, segments, utc_env, write_cabs

SLICE_BYTES = 10_000_000
# name: (folder, folders left out, endings left out, files taken whatever their place)
SETS = {
    "wine-dlls": ("/usr/lib/i386-linux-gnu/wine/i386-windows", (), (),
                  ("light.msstyles", "msvcp70.dll", "shell32.dll")),
    # The .gz files are compressed already: their bytes are noise to a compressor.
    "debian-doc": ("/usr/share/doc", (), (".gz",),
                   ("nodejs/api/all.html", "nodejs/api/esm.md", "nodejs/api/module.html")),
    # __pycache__ holds what each machine compiled for itself, not files of the package.
    "python-stdlib": ("/usr/lib/python3.11", ("__pycache__",), (), ()),
}
CODECS = ("lzx:21", "mszip")


def regular_files(root, skip_folders, skip_endings):
    """The relative paths of the plain files below ROOT (no links), sorted."""
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders if d not in skip_folders]
        for name in names:
            path = Path(folder, name)
            if not name.endswith(skip_endings) and path.is_file() and not path.is_symlink():
                found.append(path.relative_to(root).as_posix())
    return sorted(found)


def chosen_slice(name):
    """The set's root and the relative paths of its slice, in sorted order."""
    root, skip_folders, skip_endings, always = SETS[name]
    if not Path(root).is_dir():
        pytest.fail(f"{root} is missing: scripts/setup installs it")
    files = regular_files(root, skip_folders, skip_endings)
    total, chosen = 0, []
    for path in files:
        if total >= SLICE_BYTES:
            break
        total += Path(root, path).stat().st_size
        chosen.append(path)
    chosen += [path for path in always if path in files and path not in chosen]
    return Path(root), sorted(chosen)


@pytest.fixture(scope="module", params=list(SETS))
def real_set(request, tmp_path_factory):
    """(name, source folder, {path: SHA-256}): the slice copied into a folder of its own, so
    that a package holds exactly it."""
    root, chosen = chosen_slice(request.param)
    source = tmp_path_factory.mktemp(request.param) / "src"
    for path in chosen:
        (source / path).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(root / path, source / path)
    expected = file_digests(source)
    assert sorted(expected) == chosen
    return request.param, source, expected


@pytest.mark.parametrize("codec", CODECS)
def test_every_file_comes_back_as_it_went_in(tmp_path, install, real_set, codec):
    name, source, expected = real_set
    target = tmp_path / "target"
    package = pack(tmp_path / "setup.exe", "--compression", codec, "--keep-folders",
                   "--target-folder", harness.winpath(target), source)
    cabs = write_cabs(segments(package)[0], tmp_path / "cabs")

    run = install.run(package, target, timeout=600)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    wrong = {"satchel-stub.exe": differing(expected, file_digests(target))}
    shutil.rmtree(target)
    for tool in ("cabextract", "7z"):
        out = tmp_path / tool
        out.mkdir()
        for cab in cabs:
            result = subprocess.run(EXTRACT[tool](cab, out), capture_output=True, env=utc_env(),
                                    timeout=600)
            assert result.returncode == 0, (tool, result.stdout, result.stderr)
        wrong[tool] = differing(expected, file_digests(out))
        shutil.rmtree(out)
    assert not any(wrong.values()), f"{name} packed with {codec}, files that differ: {wrong}"
