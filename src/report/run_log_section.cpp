// The run log lines of a run as a page shows them: which program, build and inputs made the files.
#include <string>

#include "records/status.h"
#include "report/page.h"

namespace {

// A text from the log, safe in HTML: control bytes shown escaped, then HTML-escaped.
std::string text(const std::string& s) { return html(escaped(s)); }

// Negative means that there is no number to show; zero is a real value and is printed.
std::string number_or_dash(long long v) { return v < 0 ? std::string("&ndash;") : std::to_string(v); }

// A status of 0 gives "0 (normal end)", a negative one just the dash. A diagnostic follows after a
// colon whichever of these was written.
std::string status_cell(const RunLogEntry& e) {
  std::string out = number_or_dash(e.status);
  if (e.status == 0) out += " (normal end)";
  if (!e.diagnostic.empty()) out += ": " + text(e.diagnostic);
  return out;
}

// Zero jobs are still printed, as "(0 jobs)"; only a negative count drops the bracket.
std::string program_cell(const RunLogEntry& e) {
  std::string out = text(e.program.empty() ? std::string("?") : e.program);
  if (e.jobs >= 0) out += " (" + std::to_string(e.jobs) + (e.jobs == 1 ? " job" : " jobs") + ")";
  return out;
}

// The inputs of one line, folded, in a row below it: file, size and SHA-256 (or why it could not
// be read).
std::string inputs_cell(const RunLogEntry& e) {
  if (e.inputs.empty()) return "<span class=\"na\">no inputs in this line</span>";
  std::string out = "<details><summary>" + std::to_string(e.inputs.size()) +
                    (e.inputs.size() == 1 ? " input file" : " input files") +
                    "</summary>\n<table>\n<tr><th>file</th><th>size (bytes)</th><th>SHA-256</th></tr>\n";
  for (const InputDigest& d : e.inputs) {
    out += "<tr><td><code>" + text(d.file) + "</code></td>";
    // The reason takes the place of size and SHA-256, so its cell spans two columns and the row
    // still fills all three.
    if (!d.error.empty()) {
      out += "<td colspan=\"2\">not read: " + text(d.error) + "</td></tr>\n";
    } else {
      out += "<td class=\"n\">" + std::to_string(d.size) + "</td><td><code>" + text(d.sha256) + "</code></td></tr>\n";
    }
  }
  return out + "</table>\n</details>";
}

}  // namespace

// heading goes into the page as it stands, so the caller passes finished HTML; the run's texts and
// the folder name are escaped here.
std::string run_log_section(const RunData& run, const std::string& heading, const std::string& run_folder) {
  std::string out = heading + "\n";
  const std::string log = "<code>" + text(run_folder + "/" + RUN_LOG) + "</code>";
  if (run.log.empty()) {
    out += "<p>no run log lines for this run: its files were made by an older build of rwytoll</p>\n";
  } else {
    out += "<p class=\"note\">The lines of " + log + " whose run string begins with &lsquo;" + text(run.ee) +
           "&rsquo;, in the order of the log: the program and build that wrote the files, when, and the "
           "inputs it read with their size and SHA-256.</p>\n<div class=\"wide\"><table>\n"
           "<tr><th>program</th><th>start (UTC)</th><th>end (UTC)</th><th>status</th><th>version</th>"
           "<th>build</th><th>threads</th><th>host</th><th>run string</th></tr>\n";
    // A log line makes two table rows: its nine fields, then its inputs across all nine columns. A
    // new column needs a change in the header, in this row and in the colspan.
    for (const RunLogEntry& e : run.log)
      out += "<tr><td>" + program_cell(e) + "</td><td>" + text(e.start) + "</td><td>" + text(e.end) + "</td><td>" +
             status_cell(e) + "</td><td>" + text(e.version) + "</td><td>" + text(e.build) + "</td><td class=\"n\">" +
             number_or_dash(e.threads) + "</td><td>" + text(e.host) + "</td><td><code class=\"rs\">" +
             text(e.run_string) + "</code></td></tr>\n<tr><td colspan=\"9\">" + inputs_cell(e) + "</td></tr>\n";
    out += "</table></div>\n";
  }
  // Tested outside the branch above, so skipped lines are reported even when this run has no log
  // lines to show.
  if (run.log_skipped > 0)
    out += "<p class=\"note\">" + std::to_string(run.log_skipped) + (run.log_skipped == 1 ? " line" : " lines") +
           " of " + log + " could not be read (cut off by a writer that was stopped) and " +
           (run.log_skipped == 1 ? "is" : "are") + " left out.</p>\n";
  return out;
}
