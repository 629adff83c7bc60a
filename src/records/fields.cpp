#include "records/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void misuse(const Layout& layout, const char* what) {
  std::fprintf(stderr, "rwytoll: layout %s used wrongly: %s\n", layout.source.c_str(), what);
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void append_stars(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

// Right-align `len` characters of `s` in `width` columns.
void append_right(std::string& out, int width, const char* s, int len) {
  out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(s, static_cast<std::size_t>(len));
}

// Move past array values (or targets) whose elements are all used: *k is the entry, *e the element.
template <class T>
void skip_spent(std::span<const T> list, std::size_t* k, std::size_t* e) {
  while (*k < list.size() && (list[*k].kind == T::Ints || list[*k].kind == T::Doubles) && *e >= list[*k].n) {
    ++*k;
    *e = 0;
  }
}

}  // namespace

bool read_int_field(std::string_view field, int* v) {
  std::int64_t acc = 0;
  bool neg = false, sign = false, digits = false, any = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !any) {
      neg = c == '-';
      sign = any = true;
      continue;
    }
    if (!is_digit(c)) return false;
    any = digits = true;
    acc = acc * 10 + (c - '0');
    if (acc > 2147483648LL) return false;
  }
  if (sign && !digits) return false;
  if (neg) acc = -acc;
  if (acc > 2147483647LL) return false;
  *v = static_cast<int>(acc);
  return true;
}

bool read_real_field(std::string_view field, int decimals, double* v) {
  // Gather the significant digits of the mantissa and the power of ten that scales them; then
  // convert that exact decimal to the nearest double.
  char digits[128];
  int nd = 0;  // significant digits kept (leading zeros dropped)
  bool neg = false, any = false, mant_digit = false, point = false;
  int frac = 0;  // digits after the point
  int i = 0;
  const int n = static_cast<int>(field.size());
  auto next = [&]() -> int {  // index of the next non-blank character, or n
    while (i < n && field[i] == ' ') ++i;
    return i;
  };
  if (next() < n && (field[i] == '+' || field[i] == '-')) {
    neg = field[i] == '-';
    any = true;
    ++i;
  }
  for (; next() < n; ++i) {
    char c = field[i];
    if (is_digit(c)) {
      mant_digit = any = true;
      if (point) ++frac;
      if (nd == 0 && c == '0') continue;
      if (nd == static_cast<int>(sizeof digits)) return false;  // more digits than any field holds
      digits[nd++] = c;
    } else if (c == '.' && !point) {
      point = any = true;
    } else {
      break;
    }
  }
  if (!mant_digit) {
    if (any || i < n) return false;  // a sign, a point or an exponent without digits
    *v = 0.0;                        // all blank
    return true;
  }
  // Digits dropped as leading zeros still count for the position of the point; the kept digits
  // are followed by `frac` (or `decimals`) fraction digits in total, of which the trailing ones
  // are all kept, so the scale is simply minus the fraction digit count.
  long exp10 = 0;
  if (i < n) {
    char c = field[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    bool eneg = false, edigit = false;
    if (next() < n && (field[i] == '+' || field[i] == '-')) {
      eneg = field[i] == '-';
      ++i;
    }
    for (; next() < n; ++i) {
      if (!is_digit(field[i])) return false;
      edigit = true;
      if (exp10 < 100000) exp10 = exp10 * 10 + (field[i] - '0');
    }
    if (!edigit) return false;
    if (eneg) exp10 = -exp10;
  }
  long scale = exp10 - (point ? frac : decimals);
  if (nd == 0) {
    *v = neg ? -0.0 : 0.0;
    return true;
  }
  double r;
  if (nd <= 15 && scale >= -22 && scale <= 22) {
    // An integer below 2^53 times or over an exact power of ten: one correctly rounded operation.
    std::int64_t m = 0;
    for (int k = 0; k < nd; ++k) m = m * 10 + (digits[k] - '0');
    r = scale >= 0 ? static_cast<double>(m) * kPow10[scale] : static_cast<double>(m) / kPow10[-scale];
  } else {
    char buf[160];
    std::memcpy(buf, digits, static_cast<std::size_t>(nd));
    int len = nd;
    buf[len++] = 'e';
    auto res = std::to_chars(buf + len, buf + sizeof buf, scale);
    len = static_cast<int>(res.ptr - buf);
    auto fr = std::from_chars(buf, buf + len, r, std::chars_format::scientific);
    if (fr.ec == std::errc::result_out_of_range) {
      // Beyond the range of doubles: the nearest double is an infinity or zero.
      r = nd + scale - 1 > 0 ? HUGE_VAL : 0.0;
    } else if (fr.ec != std::errc()) {
      return false;
    }
  }
  *v = neg ? -r : r;
  return true;
}

void write_int_field(std::string& out, int width, int v) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  int len = static_cast<int>(res.ptr - buf);
  if (len > width)
    append_stars(out, width);
  else
    append_right(out, width, buf, len);
}

void write_real_field(std::string& out, int width, int decimals, double v) {
  if (std::isnan(v) || std::isinf(v)) {
    const char* s = std::isnan(v) ? " NaN" : (v > 0 ? " Infinity" : " -Infinity");
    int len = static_cast<int>(std::strlen(s));
    if (len > width) {
      append_stars(out, width);
    } else {
      out.append(s, static_cast<std::size_t>(len));
      out.append(static_cast<std::size_t>(width - len), ' ');
    }
    return;
  }
  double a = std::fabs(v);
  if (width <= 22 && a >= kPow10[width]) {  // more integer digits than columns
    append_stars(out, width);
    return;
  }
  // Exact decimal rounding of the stored value; at most 309 integer digits and 40 decimals.
  char buf[400];
  int len;
  bool nonzero;
  if (decimals == 0 && a < 9007199254740992.0) {
    // Below 2^53 the nearest integer is exact, and ties go to even as in the general path.
    std::int64_t r = static_cast<std::int64_t>(std::nearbyint(a));
    len = static_cast<int>(std::to_chars(buf, buf + sizeof buf, r).ptr - buf);
    nonzero = r != 0;
  } else {
    len = static_cast<int>(std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals).ptr - buf);
    nonzero = false;
    for (int k = 0; k < len; ++k) nonzero |= (buf[k] >= '1' && buf[k] <= '9');
  }
  int int_len = decimals > 0 ? len - decimals - 1 : len;
  bool neg = std::signbit(v) && nonzero;
  bool lone_zero = int_len == 1 && buf[0] == '0';  // may be left out when there is no room
  int need = neg + (lone_zero ? 0 : int_len) + 1 + decimals;
  if (need > width) {
    append_stars(out, width);
    return;
  }
  if (lone_zero && need < width) {  // room for the zero before the point
    lone_zero = false;
    ++need;
  }
  // Blank the field, then fill its last `need` columns.
  std::size_t at = out.size();
  out.append(static_cast<std::size_t>(width), ' ');
  char* p = out.data() + at + (width - need);
  if (neg) *p++ = '-';
  if (!lone_zero) p = std::copy(buf, buf + int_len, p);
  *p++ = '.';
  if (decimals > 0) std::copy(buf + int_len + 1, buf + len, p);
}

void write_text_field(std::string& out, int width, std::string_view v) {
  if (v.size() >= static_cast<std::size_t>(width)) {
    out.append(v.data(), static_cast<std::size_t>(width));
  } else {
    out.append(static_cast<std::size_t>(width) - v.size(), ' ');
    out.append(v);
  }
}

void format_record(std::string& out, const Layout& layout, std::span<const Value> values) {
  const std::vector<LayoutItem>& items = layout.items;
  const std::size_t n = items.size();
  std::size_t vi = 0, ei = 0;  // value, and element within an array value
  auto skip_empty = [&]() { skip_spent(values, &vi, &ei); };
  skip_empty();
  if (vi < values.size() && layout.fields == 0) misuse(layout, "values for a layout without fields");
  std::size_t i = 0;
  for (;;) {
    while (i < n && !items[i].is_field()) {
      const LayoutItem& it = items[i++];
      if (it.kind == LayoutItem::X)
        out.append(it.width, ' ');
      else
        out.append(layout.text_of(it));
    }
    if (vi >= values.size()) break;
    if (i == n) {
      out += "\r\n";
      i = layout.restart;
      continue;
    }
    const LayoutItem& it = items[i++];
    const Value& v = values[vi];
    switch (it.kind) {
      case LayoutItem::A:
        if (v.kind != Value::Text) misuse(layout, "A field without a text");
        write_text_field(out, it.width, std::string_view(static_cast<const char*>(v.p), v.n));
        ++vi;
        break;
      case LayoutItem::I:
        if (v.kind == Value::Int) {
          write_int_field(out, it.width, v.i);
          ++vi;
        } else if (v.kind == Value::Ints) {
          write_int_field(out, it.width, static_cast<const int*>(v.p)[ei++]);
        } else {
          misuse(layout, "I field without an integer");
        }
        break;
      case LayoutItem::F:
        if (v.kind == Value::Double) {
          write_real_field(out, it.width, it.decimals, v.d);
          ++vi;
        } else if (v.kind == Value::Doubles) {
          write_real_field(out, it.width, it.decimals, static_cast<const double*>(v.p)[ei++]);
        } else {
          misuse(layout, "F field without a double");
        }
        break;
      default: break;
    }
    skip_empty();
  }
  out += "\r\n";
}

bool read_fields(std::string_view record, const Layout& layout, std::span<const Target> targets, Columns* bad) {
  std::size_t count = 0;
  for (const Target& t : targets) count += t.n;
  if (count > layout.fields) misuse(layout, "more targets than fields");
  const std::vector<LayoutItem>& items = layout.items;
  std::size_t pos = 0;  // column of the record, from 0
  std::size_t ti = 0, ei = 0;
  auto skip_empty = [&]() { skip_spent(targets, &ti, &ei); };
  skip_empty();
  for (std::size_t i = 0; ti < targets.size(); ++i) {
    const LayoutItem& it = items[i];
    std::string_view field = pos < record.size() ? record.substr(pos, it.width) : std::string_view();
    if (!it.is_field()) {  // nX, or a text, which input passes over
      pos += it.width;
      continue;
    }
    const Target& t = targets[ti];
    if (it.kind == LayoutItem::A) {
      if (t.kind != Target::Text) misuse(layout, "A field without a text target");
      std::string& s = *static_cast<std::string*>(t.p);
      s.assign(field);
      s.resize(it.width, ' ');
      pos += it.width;
      ++ti;
      skip_empty();
      continue;
    }
    // A comma ends a numeric field early and is consumed.
    const std::size_t start = pos;
    std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      pos += comma + 1;
    } else {
      pos += it.width;
    }
    auto fail = [&]() {
      if (bad != nullptr) {
        bad->first = static_cast<int>(start) + 1;
        bad->last = static_cast<int>(start + (comma != std::string_view::npos ? comma : it.width));
      }
      return false;
    };
    if (it.kind == LayoutItem::I) {
      int* dst = nullptr;
      if (t.kind == Target::Int) {
        dst = static_cast<int*>(t.p);
        ++ti;
      } else if (t.kind == Target::Ints) {
        dst = static_cast<int*>(t.p) + ei++;
      } else {
        misuse(layout, "I field without an integer target");
      }
      if (!read_int_field(field, dst)) return fail();
    } else {
      double* dst = nullptr;
      if (t.kind == Target::Double) {
        dst = static_cast<double*>(t.p);
        ++ti;
      } else if (t.kind == Target::Doubles) {
        dst = static_cast<double*>(t.p) + ei++;
      } else {
        misuse(layout, "F field without a double target");
      }
      if (!read_real_field(field, it.decimals, dst)) return fail();
    }
    skip_empty();
  }
  return true;
}
