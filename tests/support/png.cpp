/*
 * Decodes 8-bit RGB or RGBA PNG bytes into RGBA pixels and measures how much of an image differs
 * from its first pixel. decode_png walks the chunks, joins the IDAT data, inflates it in one call
 * and then undoes the row filters from top to bottom. When it returns false, *error says why, and
 * the width and height in *out may already be set.
 */
#include "png.h"

#include <zlib.h>

#include <cstdlib>

namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // The cast keeps bytes above 127 from being sign-extended into the higher bits.
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For 10, 20 and 15 the
// estimate is 15, so c is returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

}  // namespace

bool decode_png(const std::string& bytes, PngImage* out, std::string* error) {
  // 33 bytes are the 8-byte signature plus a complete IHDR chunk of 25.
  if (bytes.size() < 33 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    *error = "not a PNG file";
    return false;
  }
  std::string idat;
  int depth = 0, colour = 0, interlace = 0;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t len = be32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // A chunk takes 12 bytes besides its data: length, type and CRC. One that runs past the end
    // stops the walk, and the checks below judge what was collected.
    if (at + 12 + len > bytes.size()) break;
    if (type == "IHDR") {
      out->width = be32(bytes, at + 8);
      out->height = be32(bytes, at + 12);
      depth = static_cast<unsigned char>(bytes[at + 16]);
      colour = static_cast<unsigned char>(bytes[at + 17]);
      interlace = static_cast<unsigned char>(bytes[at + 20]);
    } else if (type == "IDAT") {
      idat += bytes.substr(at + 8, len);
    }
    at += 12 + len;
  }
  if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
    *error = "PNG of depth " + std::to_string(depth) + ", colour type " + std::to_string(colour) +
             (interlace ? ", interlaced" : "") + ": only 8-bit RGB or RGBA is read";
    return false;
  }
  const std::size_t channels = colour == 6 ? 4 : 3, stride = out->width * channels;
  // Each row is preceded by its filter byte, so an RGB row of 100 pixels takes 301 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * out->height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    *error = "the image data do not inflate to the image's size";
    return false;
  }
  std::vector<std::uint8_t> prev(stride, 0), row(stride);
  // Filling with 255 makes RGB images opaque, as their rows never write the alpha byte.
  out->rgba.assign(static_cast<std::size_t>(out->width) * out->height * 4, 255);
  for (std::uint32_t y = 0; y < out->height; ++y) {
    const std::uint8_t* in = raw.data() + y * (stride + 1);
    const int filter = in[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // Left, above and upper left, all already unfiltered; neighbours outside the image count as
      // 0.
      const int a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      const int x = in[1 + i];
      const int pred = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // The cast wraps modulo 256, as the filters require: 200 + 100 gives 44.
      row[i] = static_cast<std::uint8_t>(x + pred);
    }
    for (std::uint32_t px = 0; px < out->width; ++px)
      for (std::size_t ch = 0; ch < channels; ++ch)
        out->rgba[(static_cast<std::size_t>(y) * out->width + px) * 4 + ch] = row[px * channels + ch];
    prev.swap(row);
  }
  return true;
}

double share_not_background(const PngImage& image) {
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  if (n == 0) return 0;
  std::size_t differ = 0;
  // A pixel counts once however many channels differ, alpha included.
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t ch = 0; ch < 4; ++ch)
      if (image.rgba[p * 4 + ch] != image.rgba[ch]) {
        ++differ;
        break;
      }
  return static_cast<double>(differ) / static_cast<double>(n);
}
