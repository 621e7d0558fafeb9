// The SZDD encoder, read back by libmspack's SZDD decoder (the same format Windows' LZCopy reads),
// so that a fault in our encoder cannot hide behind a decoder of our own.
#include "cabinet/szdd_encoder.h"

#include <gtest/gtest.h>
#include <mspack.h>

#include <random>
#include <string>

#include "cabinet_reader.h"
#include "package/side_file_store.h"

namespace {
using cabtest::Bytes;

// Compresses generated inputs with the SZDD encoder and expands them with libmspack, comparing
// bytes, length and the header's missing character. Cases() supplies inputs aimed at the format's
// edges, such as runs longer than one match and repeats beyond the window. Other tests fix the
// header bytes, bound the compressed size and check when a side file is stored raw. A length still
// at -1 in the result means that the header could not be opened.
struct Expanded {
  int error = MSPACK_ERR_OK;
  Bytes bytes;
  unsigned missingChar = 0;
  long length = -1;
};

Expanded ExpandWithLibmspack(const Bytes &szdd) {
  cabtest::MemorySystem memory;
  memory.files["in"] = szdd;
  Expanded out;
  msszdd_decompressor *szddd = mspack_create_szdd_decompressor(memory.system());
  msszddd_header *header = szddd->open(szddd, "in");
  if (!header) {
    // A failed open gives no header, so the reason has to be fetched from the decompressor before
    // it is destroyed.
    out.error = szddd->last_error(szddd);
  } else {
    // Goes through unsigned char so that a character above 0x7F does not become a huge number by
    // sign extension.
    out.missingChar = (unsigned char)header->missing_char;
    out.length = (long)header->length;
    out.error = szddd->extract(szddd, header, "out");
    out.bytes = memory.files["out"];
    szddd->close(szddd, header);
  }
  mspack_destroy_szdd_decompressor(szddd);
  return out;
}

Bytes Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t &x : b) x = (uint8_t)rng();
  return b;
}

Bytes Text(size_t n, unsigned seed) {
  static const char *const kWords[] = {"satchel ", "cabinet ", "[Strings]\r\n", "301=",   "Setup ",
                                       "the ",     "folder ",  "    ",          "expand "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 9];
  // Cuts the last word short, so the length is exactly n.
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

struct Case {
  const char *name;
  Bytes data;
};

std::vector<Case> Cases() {
  Bytes steps(65535);
  // Rises by 1 or 2 each time (0, 1, 2, 4, 5, 7), so no byte equals its neighbour, yet the pattern
  // repeats every 1280 bytes, within reach of a match.
  for (size_t i = 0; i < steps.size(); i++) steps[i] = (uint8_t)(i * 7 / 5);
  Bytes spacesFirst(40, ' ');  // taken from the ring buffer's initial spaces
  spacesFirst.insert(spacesFirst.end(), {'x', ' ', ' ', ' ', 'y'});
  Bytes runs;
  // Lengths go from 1 to 23, past the longest match of 18, and the letter changes with each run.
  for (int i = 0; i < 300; i++) runs.insert(runs.end(), 1 + i % 23, (uint8_t)('a' + i % 3));
  return {
      {"empty", {}},
      {"one byte", {'Z'}},
      {"text", Text(20000, 1)},
      {"binary", Noise(5000, 2)},
      {"one repeated byte", Bytes(100000, 0xAB)},
      {"repeated spaces", Bytes(5000, ' ')},
      {"spaces first", spacesFirst},
      {"runs of every length", runs},
      {"65535 text", Text(65535, 3)},
      {"65535 noise", Noise(65535, 4)},
      {"65535 steps", steps},
      {"far repeats",
       [] {
         Bytes block = Noise(4000, 5), b;  // repeats just inside and just past the window
         // Copies of 4000 bytes repeat at a distance of 4000, inside the 4096-byte window; the
         // 4100-byte block below repeats just out of its reach.
         for (int i = 0; i < 4; i++) b.insert(b.end(), block.begin(), block.end());
         Bytes more = Noise(4100, 6);
         b.insert(b.end(), more.begin(), more.end());
         b.insert(b.end(), more.begin(), more.end());
         return b;
       }()},
  };
}

TEST(SzddEncoder, LibmspackExpandsEveryCaseToTheInput) {
  for (const Case &c : Cases()) {
    Bytes szdd = SzddCompress(c.data.data(), c.data.size(), 'i');
    Expanded e = ExpandWithLibmspack(szdd);
    EXPECT_EQ(e.error, MSPACK_ERR_OK) << c.name;
    EXPECT_EQ(e.length, (long)c.data.size()) << c.name;
    EXPECT_EQ(e.missingChar, (unsigned)'i') << c.name;
    EXPECT_TRUE(e.bytes == c.data)
        << c.name << ": expanded " << e.bytes.size() << " bytes, expected " << c.data.size();
  }
}

TEST(SzddEncoder, HeaderAndCompressionRatio) {
  Bytes repeated(100000, 0xAB);
  Bytes szdd = SzddCompress(repeated.data(), repeated.size(), 0);
  ASSERT_GE(szdd.size(), kSzddHeaderSize);
  EXPECT_EQ(Bytes(szdd.begin(), szdd.begin() + 10),
            (Bytes{'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0}));
  // The expanded length, low byte first: 100000 is 0x000186A0.
  EXPECT_EQ(Bytes(szdd.begin() + 10, szdd.begin() + 14), (Bytes{0xA0, 0x86, 0x01, 0x00}));
  // Close to the format's best: eight 18-byte matches in 17 bytes.
  EXPECT_LT(szdd.size(), kSzddHeaderSize + repeated.size() * 17 / 144 + 20);
  Bytes text = Text(20000, 7);
  EXPECT_LT(SzddCompress(text.data(), text.size(), 0).size(), text.size() / 3);
  // The largest input that can fit a record, and not one byte more.
  Bytes largest(kLargestCompressibleSideFile, ' ');
  // Spaces compress best because the window starts out full of them, so this input shows the
  // limit: 65535 is the most a 16-bit size can hold.
  EXPECT_EQ(SzddCompress(largest.data(), largest.size(), 0).size(), 65535u);
  EXPECT_TRUE(SzddCompress(text.data(), text.size(), 0) ==
              SzddCompress(text.data(), text.size(), 0));
}

TEST(SzddEncoder, StoredFormIsTheSmallerOneAndSzddStaysAsGiven) {
  Bytes text = Text(3000, 8), noise = Noise(3000, 9);
  Bytes stored = SmallerSideFileForm(text, 'x');
  EXPECT_TRUE(IsSzdd(stored));
  EXPECT_TRUE(ExpandWithLibmspack(stored).bytes == text);
  // Noise offers hardly any matches, and each eight literals cost a ninth byte for flags, so the
  // raw bytes are smaller.
  EXPECT_TRUE(SmallerSideFileForm(noise, 'x') == noise);
  // SZDD would add a header to nothing, so empty stays empty.
  EXPECT_TRUE(SmallerSideFileForm(Bytes{}, 0) == Bytes{});
  Bytes already = SzddCompress(text.data(), text.size(), 'l');
  // A file that is already SZDD is not wrapped again, even though another missing character is
  // passed.
  EXPECT_TRUE(SmallerSideFileForm(already, 0) == already);
  // The eight signature bytes without the rest of a header: these too come back as they are.
  Bytes looksLikeSzdd = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
  EXPECT_TRUE(SmallerSideFileForm(looksLikeSzdd, 0) == looksLikeSzdd);
}
}  // namespace
