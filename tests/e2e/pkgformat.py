"""A package writer that follows docs/format.md and nothing else, so that the tests check the
stub against the documented format rather than against our own C++ writer."""
import struct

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


def scramble(block: bytes) -> bytes:
    out = bytearray()
    key = KEY_FIRST
    for b in block:
        b ^= key
        key = KEY_FIRST if key == KEY_LAST else key + 1
        b = ~b & 0xFF
        out.append(((b << 4) | (b >> 4)) & 0xFF)
    return bytes(out)


def record(tag, value) -> bytes:
    """A record: tags of 128 and more carry one value byte, the others a 16-bit length."""
    if isinstance(tag, str):
        tag = TAGS[tag]
    if tag & 0x80:
        return bytes([tag, value])
    data = value.encode("latin-1") if isinstance(value, str) else bytes(value)
    return bytes([tag]) + struct.pack("<H", len(data)) + data


def block(records=(), segment_sizes=(), signature=SIGNATURE) -> bytes:
    head = signature + bytes([len(segment_sizes)])
    head += b"".join(struct.pack("<I", s) for s in segment_sizes)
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
