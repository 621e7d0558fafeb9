"""Text made of a few words, deterministically from a seeded random.Random: bench/extract's sets
and the tests that pack the same bytes take it from here, so that a fault the benchmark meets
becomes a test on exactly its input."""

WORDS = [w.encode() for w in "the stub expands every cabinet into the target folder and "
         "restores the stored times and attributes of each file it writes".split()]


def word_lines(rng, size):
    """SIZE bytes of lines of 4 to 14 words, each drawn afresh: text of many short repeats, where
    an LZ77 coder finds the most and the shortest matches. A shorter SIZE from the same seed
    gives the start of the longer text."""
    lines, made = [], 0
    while made < size:
        lines.append(b" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + b"\r\n")
        made += len(lines[-1])
    return b"".join(lines)[:size]
