// Codes that a spreadsheet reads as a formula: rwytoll-check warns about each (its first character
// '=', '+', '-', '@', a tab or a carriage return), and the CSV export keeps the code's bytes.
#include <gtest/gtest.h>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "input/sizes.h"

namespace {

const std::string kCheck = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-check";
const std::string kExport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-export";

// The inputs of a run of airport 1 whose code is `code`, with traffic in one period.
void write_inputs(const std::string& code) {
  std::vector<std::string> codes = airport_codes();
  codes[0] = code;
  write_tables(codes);
  write_traffic(code, NPERIOD, {{2, " 3 1" + std::string(44, ' ')}});
}

TEST(CheckFormula, WarnsAboutEachCodeASpreadsheetReadsAsAFormulaAndTheExportKeepsItsBytes) {
  const struct {
    std::string code;
    bool warned;
  } cases[] = {
      {"=QA", true},  {"+QA", true},  {"-QA", true},  {"@QA", true},  {"\tQA", true},
      {"\rQA", true}, {"Q=A", false}, {"QA-", false}, {"QAA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TempDir dir;
    write_inputs(c.code);
    ProgramResult r = run_program(kCheck, {"15", "1", "1"}, dir.path);
    const bool warned = r.out.find("alphabyapt.dat:1: warning: airport 1 has the code") != std::string::npos &&
                        r.out.find("which a spreadsheet reads as a formula") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.out;
  }

  TempDir dir;
  write_inputs("=QA");
  ProgramResult run = run_program(rwytoll_path(), {"15", "1", "1"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  ProgramResult csv = run_program(kExport, {"opt15c.tmp"}, dir.path);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\r\n=QA,"), std::string::npos) << "the code's bytes as they are, unquoted";
}

}  // namespace
