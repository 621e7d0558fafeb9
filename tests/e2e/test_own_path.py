"""The package's own path and the folders the stub builds, when named in another script."""
import harness
import pkgformat as pf

QUIET = [("Title", "Quiet"), ("RunShowMode", 0)]  # no page and no segment: ends with 0


def quiet_package(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(pf.package(harness.STUB.read_bytes(), QUIET))
    return path


def run_in(folder, monkeypatch, name="setup.exe"):
    # The launcher's own arguments are ANSI, so it is given the name alone and started in the
    # folder, which Wine hands over by its wide name.
    monkeypatch.chdir(folder)
    command = [str(harness.WINE_RUN), str(harness.LAUNCH), "--timeout", "30", "--", name]
    return harness._run_launcher(command, 30 + harness.LAUNCH_GRACE, harness.wine_env(), "cp1252")


def test_package_in_a_greek_folder_runs_on_a_western_system(tmp_path, monkeypatch):
    # Code page 1252 has no Greek letters: the folder has no ANSI name that opens the file.
    package = quiet_package(tmp_path / "Ελληνικά" / "setup.exe")
    result = run_in(package.parent, monkeypatch)
    assert result.exit_code == 0
    assert result.windows == []
    result.assert_no_unexpected()



def test_temporary_folder_named_in_cyrillic_is_used_by_its_short_form(tmp_path):
    # Wine takes TEMP and TMP from its registry, not from the Unix environment, so they are set
    # by cmd for the launcher and the package it starts. Wine makes short names on its drives:
    # the stub names the folder that way and runs, where it would stop if nothing named it.
    temp = tmp_path / "Временные"
    temp.mkdir()
    package = quiet_package(tmp_path / "setup.exe")
    folder = harness.winpath(temp)
    line = (f"set TMP={folder}&& set TEMP={folder}&& "
            f"{harness.winpath(harness.LAUNCH)} --timeout 30 -- {harness.winpath(package)}")
    command = [str(harness.WINE_RUN), "cmd", "/c", line]
    result = harness._run_launcher(command, 30 + harness.LAUNCH_GRACE, harness.wine_env(), "cp1252")
    assert result.exit_code == 0, result.stdout
    assert result.windows == []
    result.assert_no_unexpected()
