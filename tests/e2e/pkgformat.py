"""A package writer that follows docs/format.md and nothing else, so that the tests check the
stub against the documented format rather than against our own C++ writer."""
import struct
import zlib

SIGNATURE = b"SAT"
KEY_FIRST, KEY_LAST = 0x17, 0xE9

# Record tags by name.
TAGS = {
    "StartQuestion": 1, "InfoText": 2, "SummaryDetail2": 3, "Title": 4, "SummaryDetail1": 5,
    "SummaryDetail4": 6, "RunCommand": 7, "RunArguments": 8, "TargetFolder": 9,
    "SummaryDetail3": 10, "SummaryDetail6": 11, "PasswordDigest": 12, "KeepFolders": 13,
    "ExtensionLibrary": 14, "LanguageFile": 15, "WelcomeText": 16, "SummaryDetail5": 17,
    "RunShowMode": 148, "OptionFlags": 149, "VersionNumber": 150, "SummaryChoice": 151,
    "ExtensionHooks": 152,
}


def pe_image_end(image: bytes) -> int:
    """End of the sections' raw data: the first section's PointerToRawData plus every
    SizeOfRawData."""
    lfanew = struct.unpack_from("<I", image, 0x3C)[0]
    sections, = struct.unpack_from("<H", image, lfanew + 6)
    optional, = struct.unpack_from("<H", image, lfanew + 20)
    table = lfanew + 24 + optional
    first = struct.unpack_from("<I", image, table + 20)[0]
    return first + sum(struct.unpack_from("<I", image, table + 40 * i + 16)[0]
                       for i in range(sections))


def rolling_xor(data: bytes) -> bytes:
    out, key = bytearray(), KEY_FIRST
    for b in data:
        out.append(b ^ key)
        key = KEY_FIRST if key == KEY_LAST else key + 1
    return bytes(out)


def flip_nibbles(data: bytes) -> bytes:
    return bytes((((~b & 0xFF) << 4) | ((~b & 0xFF) >> 4)) & 0xFF for b in data)


def scramble(block: bytes) -> bytes:
    """The builder's order: RollingXor, then the nibble flip."""
    return flip_nibbles(rolling_xor(block))


def unscramble(block: bytes) -> bytes:
    return rolling_xor(flip_nibbles(block))


def record(tag, value) -> bytes:
    """A record: tags of 128 and more carry one value byte, the others a 16-bit length."""
    if isinstance(tag, str):
        tag = TAGS[tag]
    if tag & 0x80:
        return bytes([tag, value])
    data = value.encode("latin-1") if isinstance(value, str) else bytes(value)
    return bytes([tag]) + struct.pack("<H", len(data)) + data


def block(records=(), sizes=(), signature=SIGNATURE) -> bytes:
    head = signature + bytes([len(sizes)])
    head += b"".join(struct.pack("<I", s) for s in sizes)
    return head + b"".join(record(t, v) for t, v in records)


def package(stub: bytes, records=(), segments=(), raw_block=None, length=None,
            scrambled=True) -> bytes:
    """The stub's image, the settings length, the scrambled block and the segments.
    raw_block replaces the block built from records; length overrides the declared length."""
    image = stub[:pe_image_end(stub)]
    body = raw_block if raw_block is not None else block(records, [len(s) for s in segments])
    declared = len(body) if length is None else length
    stored = scramble(body) if scrambled else body
    return image + struct.pack("<I", declared) + stored + b"".join(segments)


def write_sparse_package(path, stub: bytes, records, size):
    """Writes to PATH a package whose one segment is SIZE zero bytes, left sparse in the file:
    no cabinet, but a copy into the working folder that takes seconds for a large SIZE."""
    body = block(records, [size])
    with open(path, "wb") as out:
        out.write(stub[:pe_image_end(stub)] + struct.pack("<I", len(body)) + scramble(body))
        out.truncate(out.tell() + size)
    return path


def read_package(data):
    """(E, L, segment sizes, [(tag, value-or-bytes)]) of a package, by the documented layout."""
    end = pe_image_end(data)
    length = struct.unpack_from("<I", data, end)[0]
    block = unscramble(data[end + 4:end + 4 + length])
    assert len(block) == length
    assert block[:3] == SIGNATURE
    count = block[3]
    sizes = list(struct.unpack_from(f"<{count}I", block, 4))
    at, records = 4 + 4 * count, []
    while at < length:
        tag = block[at]
        if tag & 0x80:
            records.append((tag, block[at + 1]))
            at += 2
        else:
            n = struct.unpack_from("<H", block, at + 1)[0]
            records.append((tag, block[at + 3:at + 3 + n]))
            at += 3 + n
    assert at == length, "the last record must end exactly at L"
    return end, length, sizes, records


def make_pe(sections=((0x200, 0x200), (0x400, 0x100))):
    """A small but well-formed PE32 executable: DOS header, PE header, optional header, sections."""
    lfanew, optional_size = 0x80, 0xE0
    dos = bytearray(lfanew)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, lfanew)
    header = b"PE\0\0" + struct.pack("<HHIIIHH", 0x14C, len(sections), 0, 0, 0, optional_size, 0x0102)
    optional = bytearray(optional_size)
    struct.pack_into("<HBBIIIIII", optional, 0, 0x10B, 1, 0, 0x200, 0x200, 0, 0x1000, 0x1000, 0x2000)
    struct.pack_into("<IIIHHHHHHIIIIHH", optional, 28, 0x400000, 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0,
                     0x1000 * (len(sections) + 1), 0x200, 0, 2, 0)
    struct.pack_into("<I", optional, 92, 16)  # NumberOfRvaAndSizes
    table = b""
    for i, (raw, size) in enumerate(sections):
        table += struct.pack("<8sIIIIIIHHI", f".s{i}".encode(), size, 0x1000 * (i + 1), size, raw, 0,
                             0, 0, 0, 0x60000020)
    image = bytearray(dos + header + optional + table)
    end = sections[0][0] + sum(size for _, size in sections)
    image += bytes(max(0, end - len(image)))
    for i, (raw, size) in enumerate(sections):
        image[raw:raw + size] = bytes([0xC3 + i]) * size
    return bytes(image)


# Password digest and segment cipher, as docs/format.md sections 5 and 6 give them.
SEGMENT_KEY_MASK = bytes([0x3A, 0x95, 0xC6, 0x5F])


def password_digest(password: bytes) -> str:
    """The PasswordDigest text of PASSWORD: FoldDigest(CRC-32), eight upper-case hex digits."""
    v = zlib.crc32(password)
    b0 = ((v << 1) & 0xFF) ^ 0x6B
    b1 = (((v >> 8) & 0xFF) >> 2) ^ 0xD4
    b2 = ((((v >> 16) & 0xFF) << 3) & 0xFF) ^ 0x1F
    b3 = (((v >> 24) & 0xFF) >> 1) ^ 0xA2
    return f"{b0 | b1 << 8 | b2 << 16 | b3 << 24:08X}"


def _swap(b):
    return ((b << 4) | (b >> 4)) & 0xFF


def encipher_segment(segment: bytes, password: bytes) -> bytes:
    """A segment as a password package stores it: stored = swap(NOT b XOR k), k from the key that
    repeats every len(password) bytes, starting again at each segment."""
    key = bytes(p ^ SEGMENT_KEY_MASK[i % 4] for i, p in enumerate(password))
    table = [bytes(_swap((~b & 0xFF) ^ k) for b in range(256)) for k in key]
    n = len(key)
    out = bytearray(segment)
    for phase in range(n):
        out[phase::n] = out[phase::n].translate(table[phase])
    return bytes(out)
