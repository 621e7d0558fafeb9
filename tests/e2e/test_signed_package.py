"""A package signed with Authenticode after it was built still finds its settings: the stub reads
its data from the section table, and the signature is appended after the segments."""
import shutil
import subprocess

import pytest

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
