// SHA-256 digests of byte strings and files, for recording which inputs a run read (libcrypto's,
// which uses the CPU's SHA instructions where it has them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// A digest in progress: feed it bytes with sha256_update, read it with sha256_hex.
struct Sha256 {
  Sha256();
  struct Free {
    void operator()(evp_md_ctx_st* c) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx;  // null when libcrypto could not start one
  std::uint64_t length = 0;                  // bytes fed so far
};

// Feed `n` more bytes at `data`.
void sha256_update(Sha256& s, const void* data, std::size_t n);

// The digest of everything fed, as 64 lower-case hexadecimal digits (empty when libcrypto failed,
// which it does only without memory); `s` is used up.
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
