/*
 * Builds the HTML pieces that report pages are joined from: escaped text, links, figures, totals,
 * the style sheet and the page head; it also writes a finished page to its folder. No state is
 * kept between calls. Text is either raw or already HTML: html() turns the first into the second,
 * while shown() and total_cell() return finished HTML, which must not be escaped again.
 */
#include "report/page.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "records/status.h"
#include "report/plot.h"

namespace fs = std::filesystem;

std::string html(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Where char is signed, a UTF-8 byte is negative and would pass for a control byte without
    // this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\n') || u == 127) {
      out += escaped(std::string_view(&c, 1));  // a control byte of a code or name shown, never sent
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps '/' so that a path stays a path: "run-5 /a" becomes "run-5%20/a". A '%' is encoded as
// well, so text must pass through only once.
std::string url(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string shown(double v, bool starred, int decimals) {
  // Tested first, so v does not matter for a starred value.
  if (starred) return "<span class=\"na\" title=\"too wide for its column in the file\">&ndash;</span>";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "&infin;" : "&minus;&infin;";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

const char REPORT_STYLE[] =
    "body{font-family:DejaVu Sans,Helvetica,Arial,sans-serif;margin:1.5em 2em;color:#222;max-width:1180px}"
    "h1{font-size:1.5em;margin-bottom:0.2em}h2{font-size:1.2em;margin-top:1.8em}h3{font-size:1em}"
    "p.sub{margin-top:0;color:#444}"
    "table{border-collapse:collapse;font-size:0.85em;max-width:100%}"
    "th,td{border:1px solid #bbb;padding:0.25em 0.45em}"
    "th{background:#eee;vertical-align:bottom;font-weight:600;max-width:9em}"
    "td{overflow-wrap:anywhere}td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "th[title]{cursor:help}th span.u{display:block;font-weight:normal;color:#555;font-size:0.9em}"
    "a.g{color:inherit;text-decoration:underline dotted}"
    "tr.total td{font-weight:bold;border-top:2px solid #666;background:#f6f6f6}"
    ".na{color:#999}.note{color:#555;font-size:0.9em}"
    "div.warn{border-left:5px solid #D55E00;background:#fdf1e6;padding:0.3em 1em;margin:0.5em 0}"
    "ul.findings li{margin:0.3em 0}"
    "figure{margin:1em 0}figcaption{font-size:0.9em;color:#444}img{max-width:100%;height:auto}"
    "code.rs{white-space:pre}details summary{cursor:pointer}details>summary h2{display:inline}"
    "dl.glossary dt{font-weight:600;margin-top:0.6em}dl.glossary dd{margin-left:1.5em}";

// The title goes in as it is, so it must already be escaped; the body stays open for the caller to
// close.
std::string page_start(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<style>" + REPORT_STYLE + "</style>\n</head>\n<body>\n";
}

// Adds the finite values only, since one NaN would turn the whole sum into NaN: 1.5, NaN and 2
// give 3.5 with *left_out 1. col must be a valid index into the values of each row.
double column_total(const std::vector<SummaryRow>& rows, int col, long* left_out) {
  double sum = 0;
  *left_out = 0;
  for (const SummaryRow& r : rows) {
    const double v = r.values[static_cast<std::size_t>(col)];
    if (std::isfinite(v)) {
      sum += v;
    } else {
      ++*left_out;
    }
  }
  return sum;
}

std::string total_cell(double sum, long left_out, int decimals) {
  std::string out = "<td class=\"n\">" + shown(sum, false, decimals);
  if (left_out > 0)
    out += "<span class=\"na\" title=\"" + std::to_string(left_out) +
           " values left out (too wide, NaN or infinite)\">&dagger;</span>";
  return out + "</td>";
}

bool write_page(const std::string& dir, const std::string& text, std::string* error) {
  return write_report_file(fs::path(dir) / "index.html", text, error);
}

// The number is the place in run.hours, counted from 1 with entries without hours included: if the
// second of three has none, the third is still "hours-03". Whatever writes the anchors must count
// the same way.
std::string hour_anchor(const RunData& run, const std::string& code) {
  for (std::size_t k = 0; k < run.hours.size(); ++k) {
    if (run.hours[k].code != code || run.hours[k].hours.empty()) continue;
    char buf[32];
    std::snprintf(buf, sizeof buf, "hours-%02zu", k + 1);
    return buf;
  }
  // Empty means that no entry with this code has hours.
  return {};
}
