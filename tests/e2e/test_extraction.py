"""Silent installs through the real stub: segments copied into a working folder, expanded into the
target folder with or without the cabinets' folders, stored times and attributes restored, and
the working folder gone afterwards."""
import calendar
import re
import threading

import pytest

import cabinets as cab
import harness
from cabinets import noise, text
from conftest import file_facts


def three_segments(tmp_path):
    """Segments made three ways: gcab -z, gcab without compression, and our writer with two
    folders (one MSZIP, one stored). Returns (segments, {stored name: bytes})."""
    source = tmp_path / "src"
    files = {
        "readme.txt": text(1, 5000),
        "bin/tool.dll": noise(2, 70000),  # more than two blocks, incompressible
        "bin/data/table.dat": text(3, 100000),
        "docs/manual.txt": text(4, 300),
        "empty.txt": b"",
    }
    for name, data in files.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(data)
    first = cab.gcab(tmp_path / "a.cab", source, ["readme.txt", "bin/tool.dll"], zip=True)
    second = cab.gcab(tmp_path / "b.cab", source, ["bin/data/table.dat", "empty.txt"])
    third_files = {"docs\\manual.txt": files["docs/manual.txt"], "lib\\deep\\x.bin": noise(5, 40000),
                   "top.txt": b"top\r\n"}
    third = cab.cabinet([cab.File(name, data, folder=i % 2)
                         for i, (name, data) in enumerate(third_files.items())],
                        [cab.MSZIP, cab.NONE])
    stored = dict(files)
    stored.update({name.replace("\\", "/"): data for name, data in third_files.items()})
    return [first, second, third], stored


@pytest.mark.parametrize("keep_folders", [True, False])
def test_multi_segment_package_installs_every_file(tmp_path, install, keep_folders):
    segments, stored = three_segments(tmp_path)
    run = install(segments, keep_folders=keep_folders)
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    if keep_folders:
        expected = stored
    else:
        expected = {name.rsplit("/", 1)[-1]: data for name, data in stored.items()}
    assert run.files() == expected
    assert run.working_folders() == [], "the working folder is removed at the end"


@pytest.mark.parametrize("records, expected", [
    # Without KeepFolders every file lands in the target folder itself: the later one of two
    # files of the same name overwrites the earlier one (silent mode overwrites always).
    ([], {"same.txt": b"from two"}),
    # KeepFolders alone, with bit 0 of OptionFlags clear, keeps no folders either.
    ([("KeepFolders", ""), ("OptionFlags", 2)], {"same.txt": b"from two"}),
    ([("KeepFolders", ""), ("OptionFlags", 1)],
     {"one/same.txt": b"from one", "two/same.txt": b"from two"}),
    ([("OptionFlags", 1)], {"same.txt": b"from two"}),
])
def test_files_of_one_name_in_different_folders(install, records, expected):
    segments = [
        cab.cabinet([cab.File("one\\same.txt", b"from one", folder=0),
                     cab.File("two\\same.txt", b"second folder", folder=1)], [cab.NONE, cab.MSZIP]),
        # The same name once more in the next segment.
        cab.cabinet([cab.File("two\\same.txt", b"from two")], cab.MSZIP),
    ]
    run = install(segments, records)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == expected


def filetime(date, time):
    """The FILETIME of a DOS date and time taken as UTC (the runs set TZ=UTC)."""
    stamp = calendar.timegm(((date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11,
                             (time >> 5) & 63, (time & 31) * 2, 0, 0, 0))
    return (stamp + 11644473600) * 10_000_000


ATTRIBUTE_CASES = {
    "plain.txt": (cab.dos_datetime(1999, 12, 31, 23, 59, 58), 0),
    "archive.txt": (cab.dos_datetime(2010, 6, 15, 12, 30, 0), cab.ARCHIVE),
    "readonly.txt": (cab.dos_datetime(1985, 1, 1, 0, 0, 2), cab.READONLY),
    "hidden.txt": (cab.dos_datetime(2024, 2, 29, 8, 7, 6), cab.HIDDEN | cab.ARCHIVE),
    "system.txt": (cab.dos_datetime(2003, 7, 4, 1, 2, 4), cab.SYSTEM),
    "all.txt": (cab.dos_datetime(2037, 3, 3, 3, 3, 3), cab.READONLY | cab.HIDDEN | cab.SYSTEM),
    # Bits other than read-only, hidden, system and archive are dropped: 0x40 (run after
    # extraction) and 0x80 (name is UTF-8) must not reach the file.
    "extra-bits.txt": (cab.dos_datetime(2020, 1, 2, 3, 4, 5), 0x40 | cab.READONLY),
}


def test_stored_times_and_attributes_are_restored(install):
    files = [cab.File(f"sub\\{name}", name.encode() * 100, stamp=stamp, attribs=attribs)
             for name, (stamp, attribs) in ATTRIBUTE_CASES.items()]
    run = install([cab.cabinet(files, cab.MSZIP)], keep_folders=True, env={"TZ": "UTC"})
    assert run.result.exit_code == 0, run.result.stdout
    paths = {name: run.target / "sub" / name for name in ATTRIBUTE_CASES}
    facts = file_facts(list(paths.values()))
    for name, ((date, time), attribs) in ATTRIBUTE_CASES.items():
        attributes, written = facts[paths[name]]
        # Wine reports every file as archived, so only the other three bits tell.
        assert attributes & 0x07 == attribs & 0x07, f"{name}: attributes {attributes:#x}"
        assert written == filetime(date, time), name
        assert paths[name].stat().st_mtime == (written // 10_000_000) - 11644473600, name
        assert paths[name].read_bytes() == name.encode() * 100


def test_existing_read_only_file_is_overwritten(install, tmp_path):
    target = tmp_path / "target"
    target.mkdir()
    old = target / "config.ini"
    old.write_bytes(b"old contents that are longer than the new ones")
    old.chmod(0o444)  # what Wine shows as FILE_ATTRIBUTE_READONLY
    assert file_facts([old])[old][0] & cab.READONLY
    run = install([cab.cabinet([cab.File("config.ini", b"new", attribs=cab.ARCHIVE)])],
                  target=target)
    assert run.result.exit_code == 0, run.result.stdout
    assert old.read_bytes() == b"new"
    assert not file_facts([old])[old][0] & cab.READONLY, "the stored attributes replace the old"


# GetTempFileNameA names the file PREFIX + hex number + ".tmp" (Wine writes the digits in lower
# case); the dot is made a tilde.
WORKING_FOLDER = re.compile(r"ST~[0-9A-Fa-f]{1,4}~tmp")
TEMPORARY_FILE = re.compile(r"ST~[0-9A-Fa-f]{1,4}\.tmp")


def working_folders_seen(run):
    """The working folders a watched run made in its temporary folder; the only other thing it
    may make there is the temporary file whose name the folder takes, for a moment."""
    tops = {path.split("/")[0] for path in run.seen}
    assert all(WORKING_FOLDER.fullmatch(t) or TEMPORARY_FILE.fullmatch(t) for t in tops), tops
    return {t for t in tops if WORKING_FOLDER.fullmatch(t)}


def test_package_without_target_folder_expands_into_its_working_folder(install):
    data = {"a.txt": b"alpha", "deep\\b.txt": text(7, 20000)}
    run = install([cab.cabinet([cab.File(n, d) for n, d in data.items()], cab.MSZIP)],
                  target=False, keep_folders=True, watch=True)
    assert run.result.exit_code == 0, run.result.stdout
    assert len(working_folders_seen(run)) == 1, run.seen
    inside = {path.split("/", 1)[1] for path in run.seen if "/" in path}
    assert {"a.txt", "deep", "deep/b.txt"} <= inside, "the files were expanded into the folder"
    assert run.working_folders() == [], "and the folder went with them"


def test_working_folder_holds_the_numbered_segments(install, tmp_path):
    # The segment files live from the copy to the end of the expansion. The test library, which
    # the stub unpacks into the working folder, lists what lies beside it as each file is about
    # to be expanded: a handshake, where a watcher's looks could miss a segment on a busy machine.
    segments = [cab.cabinet([cab.File(f"f{i}.txt", noise(i, 1 << 20))]) for i in range(3)]
    library = ("ExtensionLibrary", (harness.FIXTURES / "extension-full.dll").read_bytes())
    log = tmp_path / "hooks.log"
    run = install(segments, [library, ("ExtensionHooks", 2)],
                  env={"SATCHEL_EXT_LOG": harness.winpath(log), "SATCHEL_EXT_BESIDE": "1"})
    assert run.result.exit_code == 0, run.result.stdout
    lines = log.read_text("latin-1").splitlines()
    files = [line.rsplit("\\", 1)[-1] for line in lines if line.startswith("file ")]
    beside = [set(line.split()[1:]) for line in lines if line.startswith("beside")]
    assert files == ["f0.txt", "f1.txt", "f2.txt"] and len(beside) == 3, lines
    for i, names in enumerate(beside):
        assert f"seg{i + 1}.cab" in names, (files[i], names)
    assert run.working_folders() == []


def test_two_packages_at_once_use_separate_working_folders(install, tmp_path):
    temp = tmp_path / "shared-temp"
    packages = []
    for i in range(2):
        files = [cab.File(f"p{i}-{k}.bin", noise(10 * i + k, 200000)) for k in range(3)]
        packages.append((install.package([cab.cabinet(files, cab.MSZIP)]), files))
    runs = [None, None]

    def start(i):
        (package, target), _ = packages[i]
        runs[i] = install.run(package, target, temp=temp, watch=True)

    threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for run, (_, files) in zip(runs, packages):
        assert run.result.exit_code == 0, run.result.stdout
        assert run.files() == {f.name: f.data for f in files}
    folders = working_folders_seen(runs[0]) | working_folders_seen(runs[1])
    assert len(folders) == 2, folders
    assert sorted(p.name for p in temp.iterdir()) == []


def test_empty_password_digest_installs_silently(install):
    # The digest of the empty password: a silent run's empty password matches it, and nothing is
    # deciphered, so the segment is stored plain.
    run = install([cab.cabinet([cab.File("open.txt", b"no secret")])],
                  [("PasswordDigest", "A21FD46B")])
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == {"open.txt": b"no secret"}


@pytest.mark.parametrize("keep_folders", [True, False])
def test_shift_jis_names_on_a_japanese_system(install, keep_folders):
    # On code page 932 the second byte of 表 is 0x5C, a backslash: it must not split the name.
    names = ["表示.txt", "フォルダ\\表.txt"]
    files = [cab.File(name.encode("cp932"), name.encode("utf-8")) for name in names]
    run = install([cab.cabinet(files, cab.MSZIP)], keep_folders=keep_folders,
                  env={"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}, codepage="cp932")
    assert run.result.exit_code == 0, run.result.stdout
    if keep_folders:
        expected = {"表示.txt": "表示.txt", "フォルダ/表.txt": "フォルダ\\表.txt"}
    else:
        expected = {"表示.txt": "表示.txt", "表.txt": "フォルダ\\表.txt"}
    assert run.files() == {path: name.encode("utf-8") for path, name in expected.items()}
