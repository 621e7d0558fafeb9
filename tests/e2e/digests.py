"""SHA-256 of every file of a folder, and the names where two such tables differ: how the tests
and the benchmarks compare what a reader wrote with the files that went in. A cabinet holds no
checksum of what it expands to, so the input is the only thing a reader's output can be held to."""
import hashlib
from pathlib import Path


def file_digests(folder):
    """{relative posix path: SHA-256 in hex} of every file below FOLDER, read in parts."""
    folder = Path(folder)
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file():
            with open(path, "rb") as file:
                found[path.relative_to(folder).as_posix()] = hashlib.file_digest(
                    file, "sha256").hexdigest()
    return found


def differing(expected, got):
    """The names missing from GOT, added to it or with other bytes, sorted."""
    return sorted(n for n in expected.keys() | got.keys() if expected.get(n) != got.get(n))
