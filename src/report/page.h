// Pieces of the report's HTML pages: escaping, numbers as the fixed-column files show them, the
// style sheet, and the two kinds of page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "output/fields.h"
#include "report/runs.h"

// Text with &, <, > and " escaped for HTML, and control bytes other than the line end shown as \xHH
// (\0 for NUL), so that a byte of a code or file name never reaches the browser raw.
std::string html(std::string_view s);

// A file name as a relative link: every byte but letters, digits and "-._~/" percent-encoded
// (a '#' or '%' in a run's characters would otherwise change the link).
std::string url(std::string_view s);

// A field value with `decimals` places as its fixed field shows it; a starred field is shown as a
// dash (too wide for its column), NaN and the infinities by name.
std::string shown(double v, bool starred, int decimals);

// The style sheet both pages share.
extern const char REPORT_STYLE[];

// A page up to its <body> tag, with `title` (HTML) as its title and the style sheet.
std::string page_start(const std::string& title);

// What a page shows besides its data.
struct PageContext {
  std::string run_folder;  // the folder of the results files, as shown
  std::string back_link;   // a link to the comparison page ("../index.html"), or empty
};

// What the run log says made the files of `run`: a table of its lines (program, start and end,
// status and diagnostic, version, build, threads, host, run string) with each line's inputs
// (size and SHA-256) folded, or a plain sentence when the log has none. Every text taken from
// the log is HTML-escaped, control bytes shown as \xHH. `heading` is the section's heading
// element, e.g. "<h3>Run log</h3>".
std::string run_log_section(const RunData& run, const std::string& heading, const std::string& run_folder);

// The sum over `rows` of column `col` (an index into line_columns(summary_line_table())), from the
// finite values; *left_out counts the others (too wide, NaN or infinite).
double column_total(const std::vector<SummaryRow>& rows, int col, long* left_out);

// A total as a table cell: the sum, marked when values were left out of it.
std::string total_cell(double sum, long left_out, int decimals);

// The anchor of the hour charts of the airport `code` on its run's page ("hours-03"), empty when
// the run has no period lines of it.
std::string hour_anchor(const RunData& run, const std::string& code);

// Write `text` as dir/index.html. False with *error when it cannot be written.
bool write_page(const std::string& dir, const std::string& text, std::string* error);

// Build the page of one run and its charts in `dir` (index.html, PNG files, plot/). False with
// *error when a file cannot be written or gnuplot fails.
bool build_run_page(const std::string& dir, const RunData& run, const PageContext& ctx, std::string* error);

// Where the comparison page finds each run's own page, relative to its folder.
struct ComparedRun {
  const RunData* run;
  std::string page;  // "run-15/index.html"
};

// Build the page that compares several runs, with its charts, in `dir`. False with *error as above.
bool build_comparison_page(const std::string& dir, const std::vector<ComparedRun>& runs, const PageContext& ctx,
                           std::string* error);
