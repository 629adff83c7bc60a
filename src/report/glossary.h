// The quantities the report shows: a short heading for tables and legends, what each means in
// the model, its unit, and the one colour it has on every chart of every page.
#pragma once

#include <string>
#include <string_view>

struct Quantity {
  const char* key;      // the summary file's column name ("gain_opt1_musd"), or "toll_uniform"
  const char* heading;  // short, for table headings and chart legends
  const char* unit;     // "millions", "flights", "minutes per flight", "" for a share
  const char* color;    // "#0072B2", from a palette readers with a colour vision deficiency tell apart
  const char* meaning;  // one or two sentences: the tooltip of its heading and its glossary entry
};

// The quantity with `key`; an unknown key (never one of the report's) gives an entry headed "?".
const Quantity& quantity(std::string_view key);

// A table heading cell for `key`: its short heading linked to its glossary entry, its unit below,
// its meaning and CSV name as the tooltip. `attrs` is added to the cell (e.g. " colspan=\"3\"").
std::string quantity_th(std::string_view key, const std::string& attrs = "");

// The glossary section: the units, the model's terms and every quantity, each with an anchor
// ("g-gain_opt1_musd") the headings link to.
std::string glossary_section();
