/*
 * Computes SHA-256 incrementally. An update tops up the partly filled block, compresses whole
 * blocks into the state and keeps the rest, so at most 63 bytes wait between calls. Finishing
 * feeds the padding through the same update path and prints the state. The string, descriptor and
 * file helpers run a fresh digest through this sequence.
 */
#include "records/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie in 1..31, since a shift by 32 bits is undefined; the callers pass 2 to 25.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mix one 64-byte block into the state.
void compress(std::array<std::uint32_t, 8>& h, const unsigned char* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
           std::uint32_t(p[4 * i + 3]);
  // Stretches the block's 16 big-endian words to 64, each built from earlier ones. The sums wrap
  // modulo 2^32, as SHA-256 requires.
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables move down one place, starting from the last, so that each is read before it is
    // overwritten; t1 and t2 come from the old values.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

}  // namespace

void sha256_update(Sha256& s, const void* data, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  s.length += n;
  if (s.used > 0) {
    // With 60 bytes waiting and 100 arriving, 4 complete the block, 64 are compressed straight
    // from `data`, and 32 are kept.
    std::size_t take = std::min(n, s.block.size() - s.used);
    std::memcpy(s.block.data() + s.used, p, take);
    s.used += take;
    p += take;
    n -= take;
    if (s.used < s.block.size()) return;
    compress(s.h, s.block.data());
    s.used = 0;
  }
  for (; n >= 64; p += 64, n -= 64) compress(s.h, p);
  std::memcpy(s.block.data(), p, n);
  s.used = n;
}

std::string sha256_hex(Sha256& s) {
  // Taken before the padding is fed, because sha256_update adds the padding to `length` as well.
  const std::uint64_t bits = s.length * 8;
  // Padding: a one bit, zeros up to 8 bytes before a block end, the length in bits big-endian.
  unsigned char pad[72] = {0x80};
  // With 3 bytes used, 53 of padding and 8 of length fill one block. With 60 used the length no
  // longer fits, so 60 of padding run into a second block. The largest case, 56 used, needs 64 + 8
  // = 72 bytes, the size of `pad`.
  std::size_t npad = (s.used < 56 ? 56 : 120) - s.used;
  for (int i = 0; i < 8; ++i)
    pad[npad + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  sha256_update(s, pad, npad + 8);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint32_t v : s.h)
    for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
  return out;
}

std::string sha256_of(std::string_view bytes) {
  Sha256 s;
  sha256_update(s, bytes.data(), bytes.size());
  return sha256_hex(s);
}

std::string sha256_fd(int fd, std::uint64_t* size, std::string* hex) {
  Sha256 s;
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::strerror(errno);
    if (r == 0) break;
    sha256_update(s, buf.data(), static_cast<std::size_t>(r));
  }
  *size = s.length;
  *hex = sha256_hex(s);
  return {};
}

std::string sha256_file(const std::string& name, std::uint64_t* size, std::string* hex) {
  // Opened without blocking and read only when it is a regular file: a FIFO or a device would
  // otherwise hang or never end.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  // The reason is copied into a string before close can change errno. *size and *hex stay
  // untouched unless the file was read to its end.
  std::string why = ::fstat(fd, &st) != 0  ? std::strerror(errno)
                    : !S_ISREG(st.st_mode) ? "not a regular file"
                                           : sha256_fd(fd, size, hex);
  ::close(fd);
  return why;
}
