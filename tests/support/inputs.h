// Test support: small hand-made input files of the program in the working folder.
#pragma once

#include <map>
#include <string>
#include <vector>

// The code of airport k = 1..74 in the fixtures: "QAA", "QAB", ...
std::string airport_code(int k);
std::vector<std::string> airport_codes();

// Write "runways.sum" (capacity 10 + k for the code of airport k, plus a few other codes) and
// the three reference files for the airports `codes` (74 of them).
void write_tables(const std::vector<std::string>& codes = airport_codes());

// The records of the input files alone, for tests that change one of them.
std::vector<std::string> runways_records(const std::vector<std::string>& codes);
std::vector<std::string> alpha_records(const std::vector<std::string>& codes);
std::vector<std::string> pctbus_records();
std::vector<std::string> acinfo_records();
void write_records(const std::string& file, const std::vector<std::string>& records);

// Write the traffic file of `code` with `records` period records. A record is the stamp columns
// "MM DD HH Q " followed by counts[p] for period p (1-based) when given, else by nothing.
void write_traffic(const std::string& code, int records, const std::map<int, std::string>& counts = {});
