"""A package is often run from a downloads folder, where a DLL named like a system one may wait.
The stub must take the libraries it loads from the system folder only."""
import shutil

import harness
import pkgformat as pf

PLANTED = harness.FIXTURES / "planted.dll"   # ends the process with 77 when it is loaded


def test_library_beside_the_package_is_not_loaded(tmp_path):
    # The rich-edit library is loaded by name at start-up. (comctl32 comes through the
    # manifest's side-by-side assembly, which no planted file can take the place of.)
    name = "riched20"
    package = tmp_path / "setup.exe"
    package.write_bytes(pf.package(harness.STUB.read_bytes(), [("Title", "Planted")]))
    shutil.copy(PLANTED, tmp_path / f"{name}.dll")
    # Wine prefers its built-in DLLs; this makes it take a native one wherever it finds one.
    env = {"WINEDLLOVERRIDES": f"mscoree,mshtml=;{name}=n,b"}
    result = harness.run_exe(package, "/S", env=env, cwd=tmp_path)
    assert result.exit_code != 77, f"the planted {name}.dll was loaded"
    assert result.exit_code == 0
    result.assert_no_unexpected()
