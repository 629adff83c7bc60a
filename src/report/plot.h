// The report's charts: gnuplot scripts whose every text from the results files (airport codes,
// run characters) reaches gnuplot only inside data files, never as command text, and the run of
// gnuplot itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "report/runs.h"

// Horizontal bars, one row per label, one bar per series in each row; rows sorted by the first
// series, largest at the top (rows without a finite first value last).
struct BarChart {
  std::string file;                         // PNG name, ours ("gains.png")
  std::string title, axis_label;            // ours; the axis label goes into the title
  std::vector<std::string> labels;          // row labels, from the files
  std::vector<std::string> series;          // series titles, may come from the files
  std::vector<std::string> colors;          // "#1f77b4", one per series
  std::vector<std::vector<double>> values;  // [row][series]
  std::vector<double> sort_by;              // one per row; empty: the first series
};

// Lines over a common x axis: one point per x, one line per series.
struct LineChart {
  std::string file, title, x_label, y_label;  // ours; the x label goes into the title
  std::vector<double> x;                      // not-a-number anywhere: points by position instead
  std::vector<std::string> x_labels;          // tick labels, may come from the files
  std::vector<std::string> series;            // series titles, may come from the files
  std::vector<std::string> colors;            // one per series; empty: gnuplot's own
  std::vector<std::vector<double>> values;    // [point][series]
};

// Write `text` as the whole file `path` (created or replaced: the report's files are written in a
// folder of its own). False with *error naming the file when it cannot be written.
bool write_report_file(const std::filesystem::path& path, std::string_view text, std::string* error);

// A gnuplot script under construction in the folder `dir` (the page's folder): the charts' data
// go to dir/plot/NAME.dat, the script names them and the charts relative to dir.
struct PlotScript {
  std::filesystem::path dir;
  std::string text;
  std::vector<std::string> charts;  // PNG files it draws
};

// Add a chart to the script and write its data file. False with *error when the data file cannot
// be written; a chart without any finite value is left out (*drawn false).
bool add_bar_chart(PlotScript* p, const BarChart& c, bool* drawn, std::string* error);
bool add_line_chart(PlotScript* p, const LineChart& c, bool* drawn, std::string* error);

// Add the series of `c` as small multiples: one panel per series, `columns` to a row, all on the
// same axes, each named above its panel and drawn in the series' colour. As add_line_chart.
bool add_panel_chart(PlotScript* p, const LineChart& c, int columns, bool* drawn, std::string* error);

// The colours of the hour chart's three quantities.
struct HourColors {
  std::string toll, traffic, opt1;
};

// Add the hour-of-day chart of one airport as `file` (mean uniform toll above, mean observed and
// first-optimum traffic below) under `title`, which is ours and holds only letters, digits,
// blanks and "-.,:()". False with *error when its data file cannot be written.
bool add_hour_chart(PlotScript* p, const std::string& file, const std::string& title, const HourColors& colors,
                    const AirportHours& a, std::string* error);

// Write the script as dir/plot/report.gp and run gnuplot on it in dir, its output in
// dir/plot/gnuplot.log. False with *error (naming the log) when gnuplot cannot be started, fails
// or leaves a chart undrawn.
bool run_gnuplot(const PlotScript& p, std::string* error);
