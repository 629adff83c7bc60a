// SHA-256 of byte strings and files, against published digests and the system's sha256sum.
#include "records/sha256.h"

#include <gtest/gtest.h>

#include "../support/fixture.h"

namespace {

TEST(Sha256, PublishedDigests) {
  EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the padding needs a second block.
  EXPECT_EQ(sha256_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FedInPiecesGivesTheDigestOfTheWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 37 + 11);
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Sha256 s;
    for (std::size_t at = 0; at < text.size(); at += piece)
      sha256_update(s, text.data() + at, std::min(piece, text.size() - at));
    EXPECT_EQ(sha256_hex(s), sha256_of(text)) << piece;
  }
}

// Files of every length around the block and padding boundaries, and one larger than the read
// buffer, digest as sha256sum says.
TEST(Sha256, FilesDigestAsSha256sumSays) {
  TempDir dir;
  std::vector<std::string> names, args;
  for (std::size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000003u}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>((i * 2654435761u) >> 13);
    const std::string name = "f" + std::to_string(n);
    write_file(name, text);
    names.push_back(name);
  }
  ProgramResult r = run_program("/usr/bin/sha256sum", names, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (const std::string& name : names) {
    std::uint64_t size = 99;
    std::string hex;
    ASSERT_EQ(sha256_file(name, &size, &hex), "");
    EXPECT_EQ(size, read_file(name).size());
    want += hex + "  " + name + "\n";
  }
  EXPECT_EQ(want, r.out);
  std::uint64_t size = 0;
  std::string hex;
  EXPECT_EQ(sha256_file("missing", &size, &hex), "No such file or directory");
}

}  // namespace
