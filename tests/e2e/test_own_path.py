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

