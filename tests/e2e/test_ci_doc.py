"""docs/ci.md's worked example, run as written: the workflow is taken from the page, its install
step is given to apt as a simulation with the .deb that `make deb` built, and its pack and sign
steps run in a scratch repository whose installer/ is the demo, with satchel from that .deb
unpacked and a throw-away certificate made by the page's own trial commands. Nothing is
installed; the time stamp is left out (no time-stamp server is reachable here)."""
import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path

import pytest
import yaml

import harness
import pkgformat as pf

REPO = harness.REPO
PAGE = REPO / "docs" / "ci.md"
DEMO = REPO / "examples" / "demo"


def project_version():
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(satchel VERSION ([0-9.]+)", text).group(1)


def fenced(kind):
    return re.findall(rf"^```{kind}\n(.*?)^```$", PAGE.read_text(), re.M | re.S)


def workflow_steps():
    [workflow] = fenced("yaml")
    jobs = yaml.safe_load(workflow)["jobs"]
    [job] = jobs.values()
    assert job["container"] == "debian:12"
    return {step.get("name", step.get("uses")): step for step in job["steps"]}


def built_deb():
    debs = sorted((REPO / "build" / "deb").glob(f"satchel_{project_version()}_*.deb"))
    if not debs:
        pytest.fail("no build/deb/satchel_*.deb of this version: run make deb")
    return debs[-1]


def bash(script, cwd, env):
    return subprocess.run(["bash", "-e", "-c", script], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=120)


def test_the_page_names_the_deb_this_version_builds():
    # The file name in the install step and in the prose is the one make deb writes.
    name = built_deb().name
    install = workflow_steps()["Install satchel and osslsigncode"]["run"]
    assert f"./ci/{name}" in install
    assert {n for n in re.findall(r"satchel_[0-9.]+_amd64\.deb", PAGE.read_text())} == {name}


def test_install_step_is_one_apt_would_carry_out_with_the_built_deb(tmp_path):
    install = workflow_steps()["Install satchel and osslsigncode"]["run"].splitlines()
    assert install[0] == "apt-get update"
    words = shlex.split(install[1])
    assert words[:2] == ["apt-get", "install"] and len(install) == 2
    (tmp_path / "ci").mkdir()
    shutil.copy2(built_deb(), tmp_path / "ci")
    # -s: what apt would do, as any user, installing nothing.
    result = subprocess.run([words[0], "-s", *words[1:]], cwd=tmp_path, capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert re.search(r"^(Inst|Conf) satchel \(" + re.escape(project_version()), result.stdout,
                     re.M) or "satchel is already the newest version" in result.stdout


@pytest.fixture
def runner(tmp_path):
    """A scratch repository with the demo as installer/, the environment of the workflow's job
    with the unpacked .deb's satchel on PATH, and the trial certificate's variables set."""
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", built_deb(), root], check=True)
    repository = tmp_path / "repository"
    shutil.copytree(DEMO, repository / "installer")
    # The trial commands make the runner's temporary folder with mktemp, here in tmp_path.
    env = dict(os.environ, PATH=f"{root / 'usr' / 'bin'}:{os.environ['PATH']}",
               TMPDIR=str(tmp_path))
    [trial] = fenced("sh")
    # The trial commands end by exporting the variables: print them for the steps to take.
    made = bash(trial + "\nenv -0", repository, env)
    assert made.returncode == 0, made.stderr
    env.update(dict(pair.split("=", 1) for pair in made.stdout.split("\0") if "=" in pair))
    assert env["TIMESTAMP_URL"] == "" and "BEGIN CERTIFICATE" in env["SIGNING_CERT"]
    temp = Path(env["RUNNER_TEMP"])
    assert temp.parent == tmp_path and list(temp.iterdir()) == []
    return repository, env, root, temp


def test_pack_and_sign_steps_make_a_signed_package_of_the_demo(runner):
    repository, env, root, temp = runner
    steps = workflow_steps()
    pack = bash(steps["Pack the setup"]["run"], repository, env)
    assert pack.returncode == 0, pack.stderr
    # satchel --version names the stub of the .deb, not that of the build tree.
    assert f"('{root}/usr/share/satchel/satchel-stub.exe')" in pack.stdout
    unsigned = (repository / "dist" / "setup-unsigned.exe").read_bytes()
    assert unsigned.startswith((root / "usr/share/satchel/satchel-stub.exe").read_bytes()[:64])

    sign = steps["Sign the setup"]
    # Only the variables that the trial commands replace; the rest as the workflow sets them.
    assert set(sign["env"]) == {"SIGNING_CERT", "SIGNING_KEY", "TIMESTAMP_URL", "TRUSTED_CAS"}
    signed_run = bash(sign["run"], repository, env)
    assert signed_run.returncode == 0, signed_run.stdout + signed_run.stderr
    signed = (repository / "dist" / "setup.exe").read_bytes()
    # The signature is appended; the header's checksum and certificate entry change, the
    # package's data after the image does not.
    end = pf.pe_image_end(unsigned)
    assert pf.pe_image_end(signed) == end and len(signed) > len(unsigned)
    assert signed[end:len(unsigned)] == unsigned[end:]
    assert list(temp.iterdir()) == [temp / "signing-cert.pem"], "the key is deleted"

    # The signed package still holds the demo: unpacked again, it gives the payload back.
    out = repository / "unpacked"
    subprocess.run([root / "usr/bin/satchel", "extract", "-q", repository / "dist" / "setup.exe",
                    "-d", out], check=True, env=env)
    expected = {p.relative_to(DEMO / "payload") for p in (DEMO / "payload").rglob("*")
                if p.is_file()}
    for name in expected:
        assert (out / name).read_bytes() == (DEMO / "payload" / name).read_bytes(), name


def test_sign_step_fails_when_the_signature_is_not_trusted(runner):
    # The verify line is what stops a workflow whose certificate the verifier does not trust:
    # a second throw-away certificate in place of the trusted one.
    repository, env, _, _ = runner
    steps = workflow_steps()
    assert bash(steps["Pack the setup"]["run"], repository, env).returncode == 0
    other = repository / "other.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Someone else", "-keyout", repository / "other-key.pem",
                    "-out", other], check=True, capture_output=True)
    failed = bash(steps["Sign the setup"]["run"], repository, dict(env, TRUSTED_CAS=str(other)))
    assert failed.returncode != 0
    assert (repository / "dist" / "setup.exe").exists(), "signed, then refused by verify"
