// Speed of the record layer on the program's hot paths: the solver trace record and the period read.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "records/fields.h"

static void BM_FormatTraceRecord(benchmark::State& state) {
  // Static, so the format string is parsed once, before the timed loop, and the loop measures
  // formatting alone.
  static const Layout layout = make_layout("(30F10.0)");
  std::array<double, 6> v{12.3456, 0.0, -7.5, 1234567.891, 3.0e-5, 42.0};
  std::string out;
  for (auto _ : state) {
    // clear() keeps the capacity, so later iterations reuse the buffer instead of growing it
    // again.
    out.clear();
    format_record(out, layout, {v});
    benchmark::DoNotOptimize(out.data());
  }
  // Six F10.0 fields make 60 columns, and CR LF the other 2.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 62);
}
BENCHMARK(BM_FormatTraceRecord);

static void BM_FormatPeriodLine(benchmark::State& state) {
  // The widths add up to 3 + 9 + 2 + 18 + 40 + 480 = 552 columns.
  static const Layout layout = make_layout("(A3,3I3,I2,3F6.0,4F10.0,48F10.0)");
  std::array<double, 48> v{};
  // Runs from -20 to 44.39, negative up to i = 14, so both signs are formatted.
  for (int i = 0; i < 48; ++i) v[i] = i * 1.37 - 20;
  std::array<double, 3> a{1.5, 2.25, 40};
  std::array<double, 4> b{1e5, -2.5, 0.0, 7.0};
  std::string out;
  for (auto _ : state) {
    out.clear();
    format_record(out, layout, {"ABC", 7, 4, 13, 2, a, b, v});
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatPeriodLine);

static void BM_ReadPeriodRecord(benchmark::State& state) {
  static const Layout layout = make_layout("(I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0))");
  // These 11 characters must fill the layout up to 24(2F2.0), or every count shifts.
  std::string rec = "07 04 13 2 ";
  for (int j = 0; j < 48; ++j) rec += (j % 5 == 0) ? " 3" : "  ";
  std::array<int, 4> stamp{};
  std::array<double, 24> traf{};
  for (auto _ : state) {
    // The targets hold 4 stamps and 24 counts, fewer than the record's 48 count fields.
    benchmark::DoNotOptimize(read_fields(rec, layout, {stamp, traf}));
    benchmark::DoNotOptimize(traf.data());
  }
}
BENCHMARK(BM_ReadPeriodRecord);

BENCHMARK_MAIN();
