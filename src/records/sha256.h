// SHA-256 digests of byte strings and files, for recording which inputs a run read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A digest in progress: feed it bytes with sha256_update, read it with sha256_hex.
struct Sha256 {
  std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::uint64_t length = 0;               // bytes fed so far
  std::array<unsigned char, 64> block{};  // bytes of the block not yet complete
  std::size_t used = 0;                   // of them in use
};

// Feed `n` more bytes at `data`.
void sha256_update(Sha256& s, const void* data, std::size_t n);

// The digest of everything fed, as 64 lower-case hexadecimal digits; `s` is used up.
std::string sha256_hex(Sha256& s);

// The digest of `bytes`.
std::string sha256_of(std::string_view bytes);

// The size and digest of what remains to be read on the open descriptor `fd`, read to its end.
// Returns an empty string when it could be read, else what failed (e.g. "Input/output error").
std::string sha256_fd(int fd, std::uint64_t* size, std::string* hex);

// The size and digest of the regular file `name`, read from its start to its end. Returns an empty
// string when it could be read, else what failed (e.g. "No such file or directory", "not a regular
// file" for a FIFO or a device, which is never opened in a way that could block).
std::string sha256_file(const std::string& name, std::uint64_t* size, std::string* hex);
