/*
 * A recursive-descent parser that turns the text of a layout into a flat item list. The item
 * methods share one position, append to the layout being filled and return false on the first
 * error, which then unwinds through nested groups. A group is parsed once and its items are copied
 * for the remaining repeats. Afterwards the fields are counted and the restart point is checked;
 * on failure the layout may be left half filled.
 */
#include "records/layout.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

struct Parser {
  std::string_view s;
  std::size_t pos = 0;
  Layout* out;
  std::string err;

  void skip_blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool at(char c) {
    // Blanks are passed even when the answer is no. The character is upper-cased, so `c` must be a
    // capital, and (a3,5x) parses like (A3,5X).
    skip_blanks();
    return pos < s.size() && std::toupper(static_cast<unsigned char>(s[pos])) == c;
  }
  bool fail(const std::string& why) {
    if (err.empty()) err = why + " at column " + std::to_string(pos + 1);
    return false;
  }
  // An unsigned number, or -1 when none is there.
  long number() {
    skip_blanks();
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return -1;
    long v = 0;
    // Blanks between digits are passed over too, so "1 2" gives 12. The result -2 means above
    // 100000; stopping there keeps `v` from overflowing.
    while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == ' ')) {
      if (s[pos] != ' ') v = v * 10 + (s[pos] - '0');
      if (v > 100000) return -2;
      ++pos;
    }
    return v;
  }

  bool text_item() {
    char q = s[pos++];
    std::string t;
    for (;;) {
      if (pos >= s.size()) return fail("unterminated text");
      if (s[pos] == q) {
        if (pos + 1 < s.size() && s[pos + 1] == q) {
          t += q;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      t += s[pos++];
    }
    if (t.empty() || t.size() > 65535) return fail("text of bad length");
    // Only the offset goes into the item, so copies made by a repeated group share the same
    // characters in `texts`.
    LayoutItem it{LayoutItem::Text, static_cast<std::uint16_t>(t.size()), 0,
                  static_cast<std::uint32_t>(out->texts.size())};
    out->texts += t;
    out->items.push_back(it);
    return true;
  }

  // One item, repeated `k` times; `top` says whether it sits in the outermost list.
  bool item(bool top) {
    skip_blanks();
    if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) return text_item();
    long k = number();
    if (k == -2) return fail("number too large");
    if (at('(')) {
      if (k == 0) return fail("repeat count 0");
      if (k < 0) k = 1;
      std::size_t start = out->items.size();
      ++pos;
      if (!list(false)) return false;
      if (!at(')')) return fail("expected ')'");
      ++pos;
      // Copied out first, because inserting into `items` while reading from it would invalidate
      // the iterators. For "(3X,25(4F6.0,2X))" the group has 5 items, 24 copies follow, and the
      // list ends with 126 items.
      std::vector<LayoutItem> group(out->items.begin() + start, out->items.end());
      for (long r = 1; r < k; ++r) out->items.insert(out->items.end(), group.begin(), group.end());
      // Points at the first copy, item 1 in that example. A later top-level group overwrites it;
      // nested groups, parsed with `top` false, leave it alone.
      if (top) out->restart = start;
      return true;
    }
    if (at('X')) {
      ++pos;
      if (k == 0) return fail("0X");
      if (k < 0) k = 1;
      if (k > 65535) return fail("skip too wide");
      out->items.push_back({LayoutItem::X, static_cast<std::uint16_t>(k), 0, 0});
      return true;
    }
    if (k == 0) return fail("repeat count 0");
    if (k < 0) k = 1;
    LayoutItem it{LayoutItem::A, 0, 0, 0};
    if (at('A')) {
      it.kind = LayoutItem::A;
    } else if (at('I')) {
      it.kind = LayoutItem::I;
    } else if (at('F')) {
      it.kind = LayoutItem::F;
    } else {
      return fail("expected a field");
    }
    ++pos;
    long w = number();
    if (w <= 0) return fail("expected a width");
    if (it.kind != LayoutItem::A && w > 100) return fail("numeric field wider than 100");
    if (w > 65535) return fail("field too wide");
    it.width = static_cast<std::uint16_t>(w);
    if (it.kind == LayoutItem::F) {
      if (!at('.')) return fail("expected '.' in F field");
      ++pos;
      long d = number();
      if (d < 0 || d > 40) return fail("expected 0..40 decimals");
      it.decimals = static_cast<std::uint16_t>(d);
    }
    for (long r = 0; r < k; ++r) out->items.push_back(it);
    return true;
  }

  bool list(bool top) {
    if (!item(top)) return false;
    while (at(',')) {
      ++pos;
      if (!item(top)) return false;
    }
    return true;
  }
};

}  // namespace

bool parse_layout(std::string_view text, Layout* out, std::string* error) {
  *out = Layout{};
  out->source = std::string(text);
  Parser p{text, 0, out, {}};
  bool ok = p.at('(');
  if (!ok) p.fail("expected '('");
  if (ok) {
    ++p.pos;
    ok = p.list(true);
  }
  if (ok && !p.at(')')) ok = p.fail("expected ')'");
  if (ok) {
    ++p.pos;
    p.skip_blanks();
    if (p.pos != text.size()) ok = p.fail("text after the layout");
  }
  if (ok) {
    for (const LayoutItem& it : out->items) out->fields += it.is_field();
    bool restart_has_field = false;
    // A write with values left over goes on at `restart`; with no field from there on it could
    // never use one up. "(A3,(2X))" is refused for this reason.
    for (std::size_t i = out->restart; i < out->items.size(); ++i) restart_has_field |= out->items[i].is_field();
    if (out->fields > 0 && !restart_has_field) ok = p.fail("last group has no field");
  }
  if (!ok && error) *error = p.err;
  return ok;
}

Layout make_layout(std::string_view text) {
  Layout l;
  std::string why;
  if (!parse_layout(text, &l, &why)) {
    std::fprintf(stderr, "rwytoll: bad layout %.*s: %s\n", static_cast<int>(text.size()), text.data(), why.c_str());
    std::abort();
  }
  return l;
}
