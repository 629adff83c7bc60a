// Test support: decoding PNG images (8-bit RGB or RGBA, as browsers and cairo write them), to
// look at their pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image as rows of RGBA pixels.
struct PngImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Decode `bytes`. False with *error for what is no PNG, or one of another depth or colour type.
bool decode_png(const std::string& bytes, PngImage* out, std::string* error);

// The share of pixels that differ from the top-left one (the background of a page).
double share_not_background(const PngImage& image);
