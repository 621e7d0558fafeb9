"""Cabinet sets in which a file runs from one segment into the next, as cabinet writers split
large payloads: the file installs, and 307 is left for a file whose first part the package
does not hold."""
import pytest

import cabinets as cab

FIRST = cab.File("first.txt", b"first " * 200)
LAST = cab.File("last.txt", b"last " * 10)


def entry(f, offset, folder):
    return (len(f.data), offset, folder, f.stamp, f.attribs, f.stored_name)


def split(block):
    """The two CFDATA records of BLOCK cut in the middle, as cabinet writers end a cabinet inside
    a block: the first part has no uncompressed size, the second the whole block's."""
    cut = len(block) // 2
    return cab.data_record(block[:cut], 0), cab.data_record(block[cut:], len(block))


def three_part_set(spanning):
    """Three cabinets of one set through which SPANNING runs: it begins in the first, goes
    through the second (continued from the previous and to the next) and ends in the third."""
    blocks = cab.blocks_of(FIRST.data + spanning.data)
    assert len(blocks) >= 4
    head1, tail1 = split(blocks[1])
    head2, tail2 = split(blocks[2])
    start = len(FIRST.data)
    one = cab.raw_cabinet([(cab.NONE, [cab.data_block(blocks[0], cab.NONE), head1])],
                          [entry(FIRST, 0, 0), entry(spanning, start, cab.CONTINUED_TO_NEXT)],
                          index=0, next="seg2.cab")
    two = cab.raw_cabinet([(cab.NONE, [tail1, head2])],
                          [entry(spanning, start, cab.CONTINUED_PREV_AND_NEXT)],
                          index=1, prev="seg1.cab", next="seg3.cab")
    rest = [tail2] + [cab.data_block(b, cab.NONE) for b in blocks[3:]]
    last_records = [cab.data_block(b, cab.NONE) for b in cab.blocks_of(LAST.data)]
    three = cab.raw_cabinet([(cab.NONE, rest), (cab.NONE, last_records)],
                            [entry(spanning, start, cab.CONTINUED_FROM_PREV), entry(LAST, 0, 1)],
                            index=2, prev="seg2.cab")
    return one, two, three


def test_a_file_through_three_segments_installs(install, tmp_path):
    spanning = cab.File("span.bin", bytes(range(256)) * 500)  # four blocks with first.txt's
    segments = three_part_set(spanning)
    for k, segment in enumerate(segments, 1):
        (tmp_path / f"seg{k}.cab").write_bytes(segment)
    assert cab.cabextract_tests_clean(tmp_path / "seg1.cab"), "the set itself is sound"
    run = install(list(segments))
    assert run.result.exit_code == 0, run.result.stdout
    run.result.assert_no_unexpected()
    assert run.files() == {f.name: f.data for f in (FIRST, spanning, LAST)}
    assert run.working_folders() == []


def more_in_the_continued_folder():
    """A set of two whose second cabinet's first folder goes on after the file that spans them
    with a file of its own, which only the joined set can expand."""
    span, more = cab.File("span.bin", bytes(range(256)) * 300), cab.File("more.txt", b"m" * 900)
    blocks = cab.blocks_of(FIRST.data + span.data + more.data)
    head, tail = split(blocks[1])
    start = len(FIRST.data)
    one = cab.raw_cabinet([(cab.NONE, [cab.data_block(blocks[0], cab.NONE), head])],
                          [entry(FIRST, 0, 0), entry(span, start, cab.CONTINUED_TO_NEXT)],
                          next="seg2.cab")
    two = cab.raw_cabinet([(cab.NONE, [tail] + [cab.data_block(b, cab.NONE) for b in blocks[2:]])],
                          [entry(span, start, cab.CONTINUED_FROM_PREV),
                           entry(more, start + len(span.data), 0)],
                          index=1, prev="seg1.cab")
    return one, two


def other_set():
    return cab.cabinet([cab.File("other.txt", b"of another set")], set_id=0x1111)


# Segments whose continued file has its first part nowhere in the package: the files of the
# segments before it are written, the rest are not.
MISSING_FIRST_PART = {
    "the second part alone": (lambda one, two: [two], set()),
    "the parts in the wrong order": (lambda one, two: [two, one], set()),
    "after a segment of another set": (lambda one, two: [other_set(), two], {"other.txt"}),
    # Not lost in silence: the file after the continued one in its folder is not written.
    "a file after it in its folder": (lambda one, two: list(more_in_the_continued_folder()),
                                      {"first.txt", "span.bin"}),
}


@pytest.mark.parametrize("case", sorted(MISSING_FIRST_PART))
def test_a_file_continued_from_a_part_the_package_lacks_gives_307(install, case):
    arrange, written = MISSING_FIRST_PART[case]
    one, two = cab.spanning_pair(FIRST, cab.File("span.bin", bytes(range(256)) * 600), LAST)
    run = install(arrange(one, two))
    assert run.result.exit_code == 307, run.result.stdout
    run.result.assert_no_unexpected()
    assert set(run.files()) == written
    assert run.working_folders() == []
