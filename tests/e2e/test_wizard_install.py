"""A package with all four pages installs through its wizard as a person would install it: the
password typed on its page, the folder changed on the destination page to one that does not exist
yet, Finish, Yes to creating the folder. The files land deciphered in the chosen folder and
nowhere else."""
import subprocess

import harness

TITLE = "Full Walk"
PASSWORD = "Open Sesame"
FILES = {"readme.txt": b"read me\r\n", "bin/tool.dat": bytes(range(256)) * 64}


def test_all_four_pages_install_into_the_folder_chosen_on_the_last_page(tmp_path, display,
                                                                         shots):
    source, offered, chosen = tmp_path / "files", tmp_path / "offered", tmp_path / "chosen"
    for name, data in FILES.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(data)
    (tmp_path / "password").write_text(PASSWORD)
    path = tmp_path / "setup.exe"
    subprocess.run([str(harness.SATCHEL), "pack", "-q", "-o", str(path), "--title", TITLE,
                    "--summary-detail1", "1.0", "--info-text", "Read this first.",
                    "--target-folder", harness.winpath(offered), "--password-file",
                    str(tmp_path / "password"), "--keep-folders", str(source)],
                   check=True, capture_output=True)
    result = harness.run_exe(path, "", timeout=60, shots_dir=shots, script=[
        f"expect {TITLE} - Welcome", f"press {harness.NEXT_BUTTON}",
        f"wait {TITLE} - Password", f"state {harness.NEXT_BUTTON} disabled",
        f"type {harness.PASSWORD_FIELD} {PASSWORD}", f"state {harness.NEXT_BUTTON} enabled",
        f"press {harness.NEXT_BUTTON}",
        f"wait {TITLE} - Information", f"press {harness.NEXT_BUTTON}",
        f"wait {TITLE} - Destination", f"type 1000 {harness.winpath(chosen)}",
        "shot destination-changed", f"press {harness.FINISH_BUTTON}",
        "expect Setup", "press Yes",  # the chosen folder does not exist yet
        "expect Setup", "press OK"])
    result.assert_script_ok()
    assert result.exit_code == 0
    assert harness.box_parts(result.windows[-2]) == (
        "The folder below does not exist. Do you want Setup to create it?",
        harness.winpath(chosen), "")
    assert harness.box_text(result.windows[-1]) == harness.FINISHED
    installed = {str(f.relative_to(chosen)): f.read_bytes() for f in chosen.rglob("*")
                 if f.is_file()}
    assert installed == FILES, "deciphered, in the chosen folder with their folders"
    assert not offered.exists(), "nothing where the package first offered to put it"
