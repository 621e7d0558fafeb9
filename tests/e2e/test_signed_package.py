"""A package signed with Authenticode after it was built still finds its settings and its
segments: the stub reads its data from the section table, and the signature is appended after
the segments. A package packed from a signed stub drops the stub's signature and can be signed in
its turn."""
import shutil
import subprocess

import pytest

import cabinets as cab
import harness
import pkgformat as pf


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    if not shutil.which("openssl") or not shutil.which("osslsigncode"):
        pytest.fail("openssl and osslsigncode are installed by scripts/setup")
    folder = tmp_path_factory.mktemp("cert")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Satchel Test", "-keyout", str(folder / "key.pem"),
                    "-out", str(folder / "cert.pem")], check=True, capture_output=True)
    return folder / "cert.pem", folder / "key.pem"


def sign(certificate, unsigned, signed):
    cert, key = certificate
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key),
                    "-in", str(unsigned), "-out", str(signed)], check=True, capture_output=True)
    return signed


def verifies(certificate, path):
    """Whether osslsigncode finds a valid signature by the test certificate on PATH."""
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(certificate[0]),
                           "-in", str(path)], capture_output=True).returncode == 0


def test_signed_package_runs_as_before(tmp_path, certificate):
    cert, key = certificate
    plain = tmp_path / "plain.exe"
    plain.write_bytes(pf.package(harness.STUB.read_bytes(),
                                 [("Title", "Signed"), ("StartQuestion", "Still readable?")]))
    signed = tmp_path / "signed.exe"
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key),
                    "-in", str(plain), "-out", str(signed)], check=True, capture_output=True)
    data = signed.read_bytes()
    assert len(data) > plain.stat().st_size, "the signature was appended"
    assert pf.pe_image_end(data) == pf.pe_image_end(plain.read_bytes())

    result = harness.run_exe(signed, "", script=["expect Signed", "press No"])
    assert result.exit_code == 0
    assert result.windows[0]["caption"] == "Signed"
    result.assert_no_unexpected()


PAYLOAD = {
    "readme.txt": cab.text(1, 3000),
    "bin/tool.dll": cab.noise(2, 120000),
    "bin/data.bin": cab.text(3, 80000),
}


def test_signed_package_with_segments_verifies_and_installs(tmp_path, certificate, install):
    segments = [cab.cabinet([cab.File(name.replace("/", "\\"), data)], cab.MSZIP)
                for name, data in PAYLOAD.items()]
    package, target = install.package(segments, keep_folders=True)
    signed = sign(certificate, package, tmp_path / "signed.exe")
    assert verifies(certificate, signed)
    run = install.run(signed, target)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == PAYLOAD


def test_package_packed_from_a_signed_stub_installs_after_signing(tmp_path, certificate,
                                                                   install):
    payload = tmp_path / "payload"
    for name, data in PAYLOAD.items():
        (payload / name).parent.mkdir(parents=True, exist_ok=True)
        (payload / name).write_bytes(data)
    signed_stub = sign(certificate, harness.STUB, tmp_path / "signed-stub.exe")
    target = tmp_path / "target"
    package = tmp_path / "packed.exe"
    subprocess.run([str(harness.SATCHEL), "pack", "-q", "-o", str(package), "--stub",
                    str(signed_stub), "--target-folder", harness.winpath(target), "--keep-folders",
                    "--segment-size", "64KiB", str(payload)], check=True, capture_output=True)
    assert len(pf.read_package(package.read_bytes())[2]) > 1, "more than one segment"
    assert not verifies(certificate, package), "the stub's own signature is not carried over"
    signed = sign(certificate, package, tmp_path / "signed.exe")
    assert verifies(certificate, signed)
    run = install.run(signed, target)
    assert run.result.exit_code == 0, run.result.stdout
    assert run.files() == PAYLOAD
