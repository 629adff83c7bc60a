// Reading and writing the fields of one fixed-column record with a layout, in memory.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "records/layout.h"

// One value of a write: a number or a text, or a run of numbers written element by element.
struct Value {
  enum Kind : unsigned char { Int, Double, Text, Ints, Doubles } kind;
  int i = 0;
  double d = 0;
  const void* p = nullptr;  // Text: characters; Ints, Doubles: elements
  std::size_t n = 1;        // Text: length; Ints, Doubles: element count

  Value(int v) : kind(Int), i(v) {}
  Value(double v) : kind(Double), d(v) {}
  Value(std::string_view s) : kind(Text), p(s.data()), n(s.size()) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(std::span<const int> v) : kind(Ints), p(v.data()), n(v.size()) {}
  Value(std::span<const double> v) : kind(Doubles), p(v.data()), n(v.size()) {}
  template <std::size_t N>
  Value(const std::array<double, N>& v) : Value(std::span<const double>(v)) {}
  template <std::size_t N>
  Value(const std::array<int, N>& v) : Value(std::span<const int>(v)) {}
};

// One target of a read: a variable, a text (resized to the width of its A field), or a run of
// variables filled element by element.
struct Target {
  enum Kind : unsigned char { Int, Double, Text, Ints, Doubles } kind;
  void* p;
  std::size_t n = 1;

  Target(int& v) : kind(Int), p(&v) {}
  Target(double& v) : kind(Double), p(&v) {}
  Target(std::string& s) : kind(Text), p(&s) {}
  Target(std::span<int> v) : kind(Ints), p(v.data()), n(v.size()) {}
  Target(std::span<double> v) : kind(Doubles), p(v.data()), n(v.size()) {}
  template <std::size_t N>
  Target(std::array<double, N>& v) : Target(std::span<double>(v)) {}
  template <std::size_t N>
  Target(std::array<int, N>& v) : Target(std::span<int>(v)) {}
};

// Append to *out the records that writing `values` with `layout` produces, each followed by CR LF.
// Literal texts and blanks are written as they come; the record ends before the first field that
// has no value; when values remain at the end of the layout, a new record starts at
// layout.restart. A value whose kind does not suit its field (A: text; I: integer; F: double) is a
// programming error and aborts.
void format_record(std::string& out, const Layout& layout, std::span<const Value> values);
inline void format_record(std::string& out, const Layout& layout, std::initializer_list<Value> values) {
  format_record(out, layout, std::span<const Value>(values.begin(), values.size()));
}

// Columns of a record, counted from 1, both included.
struct Columns {
  int first = 0, last = 0;
};

// Fill `targets` in order from the fields of `record` (one record, without its line end). Columns
// beyond the end of the record read as blanks; the read ends once every target is filled. Returns
// false for a numeric field that is not a number (targets before it are filled), and then sets
// *bad, when given, to that field's columns: its full width, or the columns before the comma that
// ended it early. More targets than the layout has fields, or a target whose kind does not suit
// its field, aborts.
bool read_fields(std::string_view record, const Layout& layout, std::span<const Target> targets,
                 Columns* bad = nullptr);
inline bool read_fields(std::string_view record, const Layout& layout, std::initializer_list<Target> targets,
                        Columns* bad = nullptr) {
  return read_fields(record, layout, std::span<const Target>(targets.begin(), targets.size()), bad);
}

// Number conversion of single fields, exposed for tests and for callers that check one field.
// `field` is the field's columns (a comma already cut off). False means a conversion error.
bool read_int_field(std::string_view field, int* v);
bool read_real_field(std::string_view field, int decimals, double* v);
// Append one field of `width` columns to *out.
void write_int_field(std::string& out, int width, int v);
void write_real_field(std::string& out, int width, int decimals, double v);
void write_text_field(std::string& out, int width, std::string_view v);
