// Record layouts: the field list of a fixed-column record, parsed once from its text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One item of a layout after repeat counts and groups have been expanded.
struct LayoutItem {
  enum Kind : std::uint8_t { A, I, F, X, Text };
  Kind kind;
  std::uint16_t width;     // columns of A, I, F and X; length of Text
  std::uint16_t decimals;  // d of Fw.d
  std::uint32_t text_at;   // Text: offset of its characters in Layout::texts

  bool is_field() const { return kind == A || kind == I || kind == F; }
};

// A parsed layout such as "(A3,5X,I5)" or "(3X,25(4F6.0,2X))": a flat list of items read or written
// from column 1 on. Parse each layout once and keep it (a function-local static const is the usual
// place); applying it then costs no parsing and no allocation.
struct Layout {
  std::string source;             // the text it was parsed from, for messages
  std::vector<LayoutItem> items;  // expanded, in column order
  std::string texts;              // the characters of all Text items
  std::size_t restart = 0;        // item where a write continues on a new record when values remain:
                                  // the start of the last top-level group, or 0 without one
  std::size_t fields = 0;         // number of A, I and F items

  std::string_view text_of(const LayoutItem& it) const { return std::string_view(texts).substr(it.text_at, it.width); }
};

// Parse `text` into *out. Returns false, with the reason in *error, for text that is not a layout.
// Grammar: "(" item {"," item} ")"; item: [k]Aw | [k]Iw | [k]Fw.d | nX | X | "text" | 'text' | [k](...)
// with blanks ignored outside texts and a doubled quote standing for one quote inside a text.
// Numeric fields are 1..100 columns wide with at most 40 decimals.
bool parse_layout(std::string_view text, Layout* out, std::string* error);

// Parse a layout written in the program; a malformed one is a programming error and aborts.
Layout make_layout(std::string_view text);
