/*
 * Computes SHA-256 digests through libcrypto, with whole strings and files fed through the same
 * running Sha256. A null ctx marks failure: a failed start or update drops the context, later
 * updates then only add to length, and sha256_hex returns an empty string. sha256_file checks the
 * descriptor before sha256_fd reads it in pieces, and sha256_fd turns an empty digest into an
 * error text.
 */
#include "records/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

void Sha256::Free::operator()(evp_md_ctx_st* c) const { EVP_MD_CTX_free(c); }

Sha256::Sha256() : ctx(EVP_MD_CTX_new()) {
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
}

void sha256_update(Sha256& s, const void* data, std::size_t n) {
  if (s.ctx && EVP_DigestUpdate(s.ctx.get(), data, n) != 1) s.ctx.reset();
  s.length += n;
}

std::string sha256_hex(Sha256& s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!s.ctx || EVP_DigestFinal_ex(s.ctx.get(), d, &n) != 1) return {};
  // Finalizing ends the context, so a second call on the same digest returns an empty string.
  s.ctx.reset();
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    // High four bits first: byte 0x3a gives '3', then 'a'.
    hex += digits[d[i] >> 4];
    hex += digits[d[i] & 15];
  }
  return hex;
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
  return hex->empty() ? std::strerror(ENOMEM) : std::string();
}

std::string sha256_file(const std::string& name, std::uint64_t* size, std::string* hex) {
  // Opened without blocking and read only when it is a regular file: a FIFO or a device would
  // otherwise hang or never end.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  // The reason is copied into a string before close, which may change errno.
  std::string why = ::fstat(fd, &st) != 0  ? std::strerror(errno)
                    : !S_ISREG(st.st_mode) ? "not a regular file"
                                           : sha256_fd(fd, size, hex);
  ::close(fd);
  return why;
}
