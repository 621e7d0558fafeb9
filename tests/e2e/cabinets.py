"""Cabinets for the extraction tests: a small writer of Microsoft cabinets (MSCF 1.3) for the cases
gcab cannot make (stored names chosen byte by byte, attributes and times, several folders, sets
whose files continue from one cabinet into the next), and thin wrappers around gcab and cabextract.

Layout, little-endian throughout:
  CFHEADER  "MSCF", 0, cbCabinet, 0, coffFiles, 0, minor 3, major 1, cFolders, cFiles, flags,
            setID, iCabinet [, szCabinetPrev, szDiskPrev] [, szCabinetNext, szDiskNext]
  CFFOLDER  coffCabStart, cCFData, typeCompress         (one per folder)
  CFFILE    cbFile, uoffFolderStart, iFolder, date, time, attribs, name NUL   (one per file)
  CFDATA    csum, cbData, cbUncomp, data                (the blocks of folder 0, then folder 1 ...)
A block holds at most 32768 bytes before compression. MSZIP blocks are "CK" and a raw deflate
stream that ends in that block.
"""
import random
import shutil
import struct
import subprocess
import zlib
from dataclasses import dataclass
from pathlib import Path

BLOCK = 32768
NONE, MSZIP = 0, 1
FLAG_PREV, FLAG_NEXT = 0x0001, 0x0002
# iFolder values of a file that spans cabinets.
CONTINUED_FROM_PREV, CONTINUED_TO_NEXT, CONTINUED_PREV_AND_NEXT = 0xFFFD, 0xFFFE, 0xFFFF
# Attribute bits as cabinets store them.
READONLY, HIDDEN, SYSTEM, ARCHIVE = 0x01, 0x02, 0x04, 0x20


def dos_datetime(year, month, day, hour=0, minute=0, second=0):
    """(date, time) in MS-DOS format: seconds are stored in 2-second steps."""
    return (((year - 1980) << 9) | (month << 5) | day,
            (hour << 11) | (minute << 5) | (second // 2))


DEFAULT_STAMP = dos_datetime(2001, 2, 3, 4, 5, 6)


@dataclass
class File:
    name: str | bytes  # as stored; str is encoded as cp1252
    data: bytes
    folder: int = 0
    stamp: tuple = DEFAULT_STAMP  # (date, time) as dos_datetime gives them
    attribs: int = ARCHIVE

    @property
    def stored_name(self):
        return self.name if isinstance(self.name, bytes) else self.name.encode("cp1252")


def noise(seed, size):
    """SIZE incompressible bytes, the same for the same SEED."""
    return random.Random(seed).randbytes(size)


def text(seed, size):
    """SIZE bytes of compressible text, the same for the same SEED."""
    words = [b"satchel", b"cabinet", b"segment", b"folder", b"\r\n", b"expand", b"stub"]
    rng = random.Random(seed)
    return b" ".join(rng.choice(words) for _ in range(size // 6 + 1))[:size]


def checksum(data, seed=0):
    """The CFDATA checksum: XOR of the little-endian 32-bit words, the tail bytes taken high
    first."""
    words = len(data) // 4
    for (word,) in struct.iter_unpack("<I", data[:words * 4]):
        seed ^= word
    tail = 0
    for b in data[words * 4:]:
        tail = (tail << 8) | b
    return seed ^ tail


def stored_form(plain, compression):
    if compression != MSZIP:
        return plain
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return b"CK" + packer.compress(plain) + packer.flush()


def data_record(stored, plain_size):
    """One CFDATA record. A PLAIN_SIZE of 0 marks the first part of a block that the next
    cabinet of the set continues."""
    sizes = struct.pack("<HH", len(stored), plain_size)
    return struct.pack("<I", checksum(sizes, checksum(stored))) + sizes + stored


def data_block(plain, compression):
    """The CFDATA record of PLAIN bytes."""
    return data_record(stored_form(plain, compression), len(plain))


def blocks_of(data):
    return [data[i:i + BLOCK] for i in range(0, len(data), BLOCK)] or [b""]


def raw_cabinet(folders, entries, *, set_id=0x5A7C, index=0, prev=None, next=None):
    """A cabinet from its parts. FOLDERS: [(compression, [CFDATA record, ...])]. ENTRIES:
    [(cbFile, uoffFolderStart, iFolder, (date, time), attribs, name bytes)]. PREV and NEXT are
    the names of the neighbouring cabinets of a set."""
    flags = (FLAG_PREV if prev else 0) | (FLAG_NEXT if next else 0)
    tail = b""
    if prev:
        tail += prev.encode() + b"\0\0"  # name, then an empty disk label
    if next:
        tail += next.encode() + b"\0\0"
    head_size = 36 + len(tail)
    files_at = head_size + 8 * len(folders)
    table = b"".join(struct.pack("<IIHHHH", size, offset, folder, stamp[0], stamp[1], attribs)
                     + name + b"\0" for size, offset, folder, stamp, attribs, name in entries)
    data_at = files_at + len(table)
    folder_table, data = b"", b""
    for compression, records in folders:
        folder_table += struct.pack("<IHH", data_at + len(data), len(records), compression)
        data += b"".join(records)
    total = data_at + len(data)
    header = struct.pack("<4sIIIIIBBHHHHH", b"MSCF", 0, total, 0, files_at, 0, 3, 1, len(folders),
                         len(entries), flags, set_id, index)
    return header + tail + folder_table + table + data


def cabinet(files, compression=NONE, **header):
    """A complete cabinet holding FILES. COMPRESSION is one type for every folder, or a list with
    one per folder; folders are numbered by File.folder."""
    count = max((f.folder for f in files), default=0) + 1
    kinds = compression if isinstance(compression, (list, tuple)) else [compression] * count
    streams, entries = [b""] * count, []
    for f in files:
        entries.append((len(f.data), len(streams[f.folder]), f.folder, f.stamp, f.attribs,
                        f.stored_name))
        streams[f.folder] += f.data
    folders = [(kinds[i], [data_block(b, kinds[i]) for b in blocks_of(streams[i])])
               for i in range(count)]
    return raw_cabinet(folders, entries, **header)


def spanning_pair(first, spanning, last, names=("seg1.cab", "seg2.cab"), compression=NONE):
    """Two cabinets of one set in which SPANNING begins in the first cabinet and continues in the
    second: the first lists it as continued to the next cabinet (iFolder 0xFFFE), the second as
    continued from the previous one (0xFFFD). As cabinet writers do, the folder is split inside
    a block: the first cabinet ends with the block's first part (uncompressed size 0) and the
    second begins with the rest. FIRST and LAST are ordinary files before and after it."""
    blocks = blocks_of(first.data + spanning.data)
    split = len(first.data) // BLOCK  # the block in which the spanning file begins
    stored = stored_form(blocks[split], compression)
    cut = len(stored) // 2
    head = [data_block(b, compression) for b in blocks[:split]] + [data_record(stored[:cut], 0)]
    rest = [data_record(stored[cut:], len(blocks[split]))]
    rest += [data_block(b, compression) for b in blocks[split + 1:]]

    def entry(f, offset, folder):
        return (len(f.data), offset, folder, f.stamp, f.attribs, f.stored_name)

    last_records = [data_block(b, compression) for b in blocks_of(last.data)]
    one = raw_cabinet([(compression, head)],
                      [entry(first, 0, 0), entry(spanning, len(first.data), CONTINUED_TO_NEXT)],
                      index=0, next=names[1])
    two = raw_cabinet([(compression, rest), (compression, last_records)],
                      [entry(spanning, len(first.data), CONTINUED_FROM_PREV), entry(last, 0, 1)],
                      index=1, prev=names[0])
    return one, two


def listing(data):
    """[(name bytes, cbFile, iFolder, attribs)] of a cabinet, read from its file table."""
    files_at, = struct.unpack_from("<I", data, 16)
    count, = struct.unpack_from("<H", data, 28)
    at, out = files_at, []
    for _ in range(count):
        size, _, folder, _, _, attribs = struct.unpack_from("<IIHHHH", data, at)
        end = data.index(b"\0", at + 16)
        out.append((data[at + 16:end], size, folder, attribs))
        at = end + 1
    return out


def gcab(out, root, names, zip=False):
    """A cabinet written by gcab from the files NAMES (paths relative to ROOT, stored with their
    folders); returns its bytes."""
    command = ["gcab", "-c"] + (["-z"] if zip else []) + [str(out)] + [str(n) for n in names]
    subprocess.run(command, cwd=root, check=True, capture_output=True)
    return Path(out).read_bytes()


def cabextract_tests_clean(path):
    """Whether cabextract reads every file of the cabinet without an error."""
    return subprocess.run(["cabextract", "-q", "-t", str(path)], capture_output=True).returncode == 0


def cabextract(path, folder):
    """Files that cabextract expands from the cabinet at PATH: {relative posix path: bytes}."""
    Path(folder).mkdir(parents=True, exist_ok=True)
    subprocess.run(["cabextract", "-q", "-d", str(folder), str(path)], check=True,
                   capture_output=True)
    return tree(folder)


def tree(folder):
    """{relative posix path: bytes} of every file under FOLDER."""
    folder = Path(folder)
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def have_tools():
    return all(shutil.which(tool) for tool in ("gcab", "cabextract"))
