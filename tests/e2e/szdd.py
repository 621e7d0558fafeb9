"""SZDD files (the format of Microsoft's COMPRESS and of the Windows LZ routines) for test
fixtures: side files that the stub must expand.

Layout: the 8-byte signature, the method byte 'A', the last character of the file name that
COMPRESS -r replaced (0 here), the expanded size (32-bit), then groups of one flag byte and eight
items. A set flag bit (least significant first) is a literal byte; a clear one a two-byte match
b1 b2 of length (b2 & 0x0F) + 3 that copies from position b1 | (b2 & 0xF0) << 4 of a 4096-byte
ring. The ring starts filled with blanks and is written from position 4080 on.
"""
import struct

SIGNATURE = b"SZDD\x88\xf0\x27\x33"
RING = 4096
RING_START = RING - 16
MIN_MATCH, MAX_MATCH = 3, 18


def _matches(data):
    """For each position, the (distance, length) of the longest earlier match, or None: a greedy
    search over the last 32 positions that start with the same three bytes."""
    chains = {}
    i = 0
    while i < len(data):
        key = data[i:i + MIN_MATCH]
        best = None
        if len(key) == MIN_MATCH:
            for j in reversed(chains.get(key, [])[-32:]):
                if i - j >= RING:  # overwritten in the ring by now
                    break
                length = MIN_MATCH
                while (length < MAX_MATCH and i + length < len(data)
                       and data[j + length] == data[i + length]):
                    length += 1
                if best is None or length > best[1]:
                    best = (i - j, length)
        step = best[1] if best else 1
        for k in range(i, min(i + step, len(data) - MIN_MATCH + 1)):
            chains.setdefault(data[k:k + MIN_MATCH], []).append(k)
        yield i, best
        i += step


def compress(data: bytes, *, method=b"A", matches=True) -> bytes:
    """DATA as an SZDD file. MATCHES False writes literals only. METHOD other than b"A" makes a
    file that no LZ routine expands (an unknown method)."""
    items = []
    if matches:
        for i, best in _matches(data):
            if best:
                distance, length = best
                position = (RING_START + i - distance) % RING
                items.append(bytes([position & 0xFF, ((position >> 4) & 0xF0) | (length - 3)]))
            else:
                items.append(data[i:i + 1])
    else:
        items = [data[i:i + 1] for i in range(len(data))]
    body = bytearray()
    for group in range(0, len(items), 8):
        chunk = items[group:group + 8]
        body.append(sum(1 << n for n, item in enumerate(chunk) if len(item) == 1))
        for item in chunk:
            body += item
    return SIGNATURE + method + b"\0" + struct.pack("<I", len(data)) + bytes(body)

