#include "numeric/errors.h"

#include <charconv>
#include <cstddef>

#include "numeric/context.h"

namespace {

constexpr int kTypes = 7;
constexpr std::size_t kNameWidth = 32;
// Room on the first message line after the type name, and on each continuation line.
constexpr std::size_t kFirstRoom = 59;
constexpr std::size_t kNextRoom = 64;

bool valid_type(int t) { return t >= 1 && t <= kTypes; }

// The 8-character name a type prints under.
std::string_view type_name(int t) {
  static constexpr std::string_view names[kTypes + 1] = {"UNKNOWN ", "NOTE    ", "ALERT   ", "WARNING ",
                                                         "FATAL   ", "TERMINAL", "WARNING ", "FATAL   "};
  return names[valid_type(t) ? t : 0];
}

// A routine name as the stack keeps it: at most 32 characters, without trailing blanks.
std::string_view stack_name(std::string_view name) {
  name = name.substr(0, kNameWidth);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

void put_line(NumContext& ctx, std::string_view text) {
  ctx.console.append(text);
  ctx.console.append("\r\n");
}

// An integer right-aligned in `w` columns, or `w` asterisks when it needs more.
std::string right_int(int v, std::size_t w) {
  std::string s = std::to_string(v);
  if (s.size() > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

std::string double_text(double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Which stored kind a placeholder letter reads: 'I' integers, 'D' doubles, 'L' texts, 0 none.
char placeholder_kind(char letter) {
  switch (letter) {
    case 'I':
    case 'i':
    case 'K':
    case 'k': return 'I';
    case 'D':
    case 'd':
    case 'R':
    case 'r':
    case 'S':
    case 's':
    case 'C':
    case 'c':
    case 'Z':
    case 'z': return 'D';
    case 'A':
    case 'a':
    case 'L':
    case 'l': return 'L';
    default: return 0;
  }
}

// `text` with every "%(" letter digit ")" replaced by the stored value of that kind and number.
std::string substitute(const ErrorState& e, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 4 < text.size() && text[i + 1] == '(' && text[i + 4] == ')' && text[i + 3] >= '0' &&
        text[i + 3] <= '9') {
      char kind = placeholder_kind(text[i + 2]);
      int k = text[i + 3] - '0';
      if (kind != 0) {
        if (kind == 'I') out += std::to_string(e.ival[k]);
        if (kind == 'D') out += double_text(e.dval[k]);
        if (kind == 'L') out += e.lval[k];
        i += 4;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void set_pending(ErrorState& e, std::string_view text) {
  e.pending = ".  ";
  e.pending += substitute(e, text);
  if (e.pending.size() > ErrorState::kMaxMessage) e.pending.resize(ErrorState::kMaxMessage);
}

// The name of `level` as the first message line shows it: up to its first blank, and a lower-case
// first letter followed by an upper-case one raised to upper case.
std::string shown_name(const std::string& stored) {
  std::string s = stored.substr(0, stored.find(' '));
  if (s.size() >= 2 && s[0] >= 'a' && s[0] <= 'z' && s[1] >= 'A' && s[1] <= 'Z') {
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
  }
  return s;
}

// Take from msg at pos the piece that fits `room` columns and advance pos past it. A "%/" within
// reach cuts there (and sets `forced`); otherwise the cut is at the last blank inside the room, which
// belongs to this line (printed at its end when `blank_ends_line`, dropped when not); with no blank,
// at the end of the room.
std::string_view next_piece(std::string_view msg, std::size_t& pos, std::size_t room, bool blank_ends_line,
                            bool& forced) {
  std::string_view rest = msg.substr(pos);
  std::size_t f = rest.find("%/");
  forced = f != std::string_view::npos && f <= room;
  if (forced) {
    pos += f + 2;
    return rest.substr(0, f);
  }
  if (rest.size() <= room) {
    pos = msg.size();
    return rest;
  }
  std::size_t b = rest.substr(0, room).rfind(' ');
  if (b == std::string_view::npos) {
    pos += room;
    return rest.substr(0, room);
  }
  pos += b + 1;
  return rest.substr(0, blank_ends_line ? b + 1 : b);
}

void print_traceback(NumContext& ctx, int from_level) {
  const ErrorState& e = ctx.err;
  const std::string lead(5, ' ');
  put_line(ctx, lead + "Here is a traceback of subprogram calls" + " in reverse order:");
  put_line(ctx, lead + "Routine name               " + " " + "    Error type  Error code");
  put_line(ctx, lead + "------------" + std::string(16, ' ') + "    ----------  ----------");
  for (int l = from_level; l >= 1; --l) {
    std::string row = lead + e.name[l];
    row.resize(lead.size() + kNameWidth, ' ');
    row += right_int(e.type[l], 6);
    row += std::string(6, ' ');
    row += right_int(e.code[l], 6);
    if (l > 1 && !e.user[l]) row += "    (Called internally)";
    put_line(ctx, row);
  }
}

// Print the pending message as posted at `level` with `type` and `code`, then clear it.
void print_pending(NumContext& ctx, int level, int type, int code) {
  ErrorState& e = ctx.err;
  if (e.pending.empty()) return;
  put_line(ctx, "");
  std::string_view msg = e.pending;
  std::string first = std::string(" *** ") + std::string(type_name(type)) + " ERROR";
  std::string lead = " " + std::to_string(code) + " from " + shown_name(e.name[level]);
  if (!msg.starts_with(".  ")) lead += ".  ";
  std::size_t room = lead.size() < kFirstRoom ? kFirstRoom - lead.size() : 0;
  std::size_t pos = 0;
  bool forced = false;
  put_line(ctx, first + lead + std::string(next_piece(msg, pos, room, false, forced)));
  const std::string cont = " *** " + std::string(9, ' ');
  while (pos < msg.size()) {
    if (!forced && msg[pos] == ' ') ++pos;
    if (pos >= msg.size()) break;
    put_line(ctx, cont + std::string(next_piece(msg, pos, kNextRoom, true, forced)));
  }
  e.pending.clear();
  if (level > 2) print_traceback(ctx, level);
}

// A failure of the error state itself: print its message as a TERMINAL error at the current level
// whatever the actions say, and stop. `text` is the message as it is to be shown after the name.
[[noreturn]] void internal_stop(NumContext& ctx, int code, std::string_view text) {
  ErrorState& e = ctx.err;
  if (text.starts_with(".  ")) {
    e.pending = text;
  } else {
    set_pending(e, text);
  }
  e.type[e.level] = 5;
  e.code[e.level] = code;
  print_pending(ctx, e.level, 5, code);
  throw NumericStop{};
}

// Apply one ERSET argument to an action table entry: 0 or 1 set, 2 the default, -1 unchanged.
void set_action(int& entry, int value, int default_value) {
  if (value == 0 || value == 1) entry = value;
  if (value == 2) entry = default_value;
}

}  // namespace

void E1PSH(NumContext& ctx, std::string_view name) {
  ErrorState& e = ctx.err;
  if (e.level >= ErrorState::kMaxLevels) {
    E1STI(ctx, 1, ErrorState::kMaxLevels);
    internal_stop(ctx, 1, "Error condition in E1PSH.  Push would cause stack level to exceed %(I1). ");
  }
  ++e.level;
  e.name[e.level] = std::string(stack_name(name));
  e.type[e.level] = 0;
  e.code[e.level] = 0;
}

void E1POP(NumContext& ctx, std::string_view name) {
  ErrorState& e = ctx.err;
  if (e.level <= 1) {
    E1STL(ctx, 1, name);
    internal_stop(ctx, 1, "Error condition in E1POP.  Cannot pop from %(L1) because stack is empty.");
  }
  if (stack_name(name) != e.name[e.level]) {
    E1STL(ctx, 1, name);
    E1STL(ctx, 2, e.name[e.level]);
    internal_stop(ctx, 2, "Error condition in E1POP.  %(L1) does not match the name %(L2) in the stack.");
  }
  const int L = e.level;
  const int t = e.type[L];
  if (t >= 2 && t <= kTypes) {
    e.type[L - 1] = t;
    e.code[L - 1] = e.code[L];
  }
  if (t >= 1 && t <= 4 && e.user[L]) {
    if (e.prtact[t] == 1) print_pending(ctx, L, t, e.code[L]);
    if (e.stpact[t] == 1) throw NumericStop{};
  }
  if (t >= 5 && t <= kTypes) {
    if (e.prtact[t] == 1) print_pending(ctx, L, t, e.code[L]);
    if (t == 5 && e.stpact[5] == 1) throw NumericStop{};
  }
  if (L < ErrorState::kMaxLevels) {
    e.type[L + 1] = -1;
    e.code[L + 1] = -1;
  }
  e.level = L - 1;
}

void E1MES(NumContext& ctx, int type, int code, std::string_view text) {
  ErrorState& e = ctx.err;
  const int L = e.level;
  if (type != -1) e.type[L] = type;
  if (code >= 0) e.code[L] = code;
  const int t = e.type[L];
  if (t == 0 || e.code[L] == 0) {
    e.pending.clear();
    return;
  }
  if (text != " ") set_pending(e, text);
  if (t >= 5 && t <= kTypes && e.prtact[t] == 1) print_pending(ctx, L, t, e.code[L]);
}

void E1STI(NumContext& ctx, int k, int value) {
  if (k >= 0 && k < ErrorState::kPlaceholders) ctx.err.ival[k] = value;
}

void E1STD(NumContext& ctx, int k, double value) {
  if (k >= 0 && k < ErrorState::kPlaceholders) ctx.err.dval[k] = value;
}

void E1STL(NumContext& ctx, int k, std::string_view value) {
  if (k >= 0 && k < ErrorState::kPlaceholders) ctx.err.lval[k] = std::string(value);
}

void E1USR(NumContext& ctx, std::string_view onoff) {
  if (onoff == "ON" || onoff == "on") {
    E1USR_ON(ctx.err);
  } else if (onoff == "OFF" || onoff == "off") {
    E1USR_OFF(ctx.err);
  } else {
    E1STL(ctx, 1, onoff);
    E1MES(ctx, 5, 1,
          "Invalid value for SWITCH in call to E1USR.  SWITCH must be set to 'ON' or 'OFF'.  "
          "SWITCH = '%(L1)'");
  }
}

void ERSET(NumContext& ctx, int& IERSVR, int& IPACT, int& ISACT) {
  E1PSH(ctx, "ERSET");
  bool ok = true;
  if (IERSVR < 0 || IERSVR > 5) {
    ok = false;
    E1STI(ctx, 1, IERSVR);
    E1MES(ctx, 5, 1, "Invalid error severity level indicator.  IERSVR must be 0 to 5.  IERSVR = %(I1)");
  }
  if (IPACT < -1 || IPACT > 2) {
    ok = false;
    E1STI(ctx, 1, IPACT);
    E1MES(ctx, 5, 2, "Invalid value specified for printing action.  IPACT must be -1 to 2.  IPACT = %(I1)");
  }
  if (ISACT < -1 || ISACT > 2) {
    ok = false;
    E1STI(ctx, 1, ISACT);
    E1MES(ctx, 5, 3, "Invalid value specified for stopping action.  ISACT must be -1 to 2.  ISACT = %(I1)");
  }
  if (ok) {
    ErrorState& e = ctx.err;
    auto apply = [&](int t) {
      set_action(e.prtact[t], IPACT, ErrorState::kDefaultPrint[t]);
      set_action(e.stpact[t], ISACT, ErrorState::kDefaultStop[t]);
    };
    if (IERSVR == 0) {
      for (int t = 1; t <= kTypes; ++t) apply(t);
    } else {
      apply(IERSVR);
      if (IERSVR == 3) apply(6);
      if (IERSVR == 4) apply(7);
    }
  }
  E1POP(ctx, "ERSET");
}

int N1RCD(NumContext& ctx, int IOPT) {
  ErrorState& e = ctx.err;
  if (IOPT != 0 && IOPT != 1) {
    internal_stop(ctx, 1, ".  The argument passed to N1RCD must be 0 or 1. ");
  }
  return e.code[e.level + IOPT];
}

int N1RTY(NumContext& ctx, int IOPT) {
  ErrorState& e = ctx.err;
  if (IOPT != 0 && IOPT != 1) {
    internal_stop(ctx, 1, ".  The argument passed to N1RTY must be 0 or 1. ");
  }
  return e.type[e.level + IOPT];
}
