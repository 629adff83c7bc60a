/*
 * Builds the program's input files as fixed-width text whose numbers follow from the airport or
 * group number, so a test can work out the value to expect. The record builders return lines
 * without an ending; write_records adds CR LF and passes the text to write_file under a plain
 * name, hence into the current folder. write_traffic assembles its own lines.
 */
#include "inputs.h"

#include <cstdio>

#include "fixture.h"
#include "input/sizes.h"

// Counts in base 26 from k = 1: 26 gives "QAZ", 27 gives "QBA" and 74 gives "QCV".
std::string airport_code(int k) {
  return {'Q', static_cast<char>('A' + (k - 1) / 26), static_cast<char>('A' + (k - 1) % 26)};
}

std::vector<std::string> airport_codes() {
  std::vector<std::string> codes;
  for (int k = 1; k <= NAPT; ++k) codes.push_back(airport_code(k));
  return codes;
}

void write_records(const std::string& file, const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  write_file(file, text);
}

std::vector<std::string> alpha_records(const std::vector<std::string>& codes) {
  std::vector<std::string> recs;
  char buf[16];
  for (std::size_t k = 1; k <= codes.size(); ++k) {
    // Seven columns right after the code: k = 1 gives "   0.53".
    std::snprintf(buf, sizeof buf, "%7.2f", 0.5 + 0.03 * static_cast<double>(k));
    recs.push_back(codes[k - 1] + buf);
  }
  return recs;
}

std::vector<std::string> pctbus_records() {
  std::vector<std::string> recs;
  char buf[16];
  for (int k = 1; k <= NAPT; ++k) {
    std::snprintf(buf, sizeof buf, "%10.3f", 0.15 + 0.005 * k);
    // The 26 blanks put the number in columns 30 to 39, after the three-letter code.
    recs.push_back(airport_code(k) + std::string(26, ' ') + buf);
  }
  return recs;
}

std::vector<std::string> acinfo_records() {
  std::vector<std::string> recs;
  char buf[64];
  for (int k = 1; k <= NAPT; ++k) {
    std::string r = airport_code(k);
    for (int g = 1; g <= NGROUP; ++g) {
      // Each group fills 26 columns. For airport 2, group 1 holds 102, 19, 13 and 40, so only the
      // first number tells airports apart.
      std::snprintf(buf, sizeof buf, "%6d%6d%6d%6d  ", 100 * g + k, 9 + 10 * g, 5 + 8 * g, 30 + 10 * g);
      r += buf;
    }
    recs.push_back(r);
  }
  return recs;
}

std::vector<std::string> runways_records(const std::vector<std::string>& codes) {
  // Two codes that airport_code never produces come first, so the wanted records do not start the
  // file. The numbers end in column 13 in every record.
  std::vector<std::string> rw = {"ZZZ       999", "123        77"};
  char buf[16];
  for (int k = 1; k <= static_cast<int>(codes.size()); ++k) {
    std::snprintf(buf, sizeof buf, "%5d", 10 + k);
    rw.push_back(codes[static_cast<std::size_t>(k - 1)] + "     " + buf);
  }
  return rw;
}

void write_tables(const std::vector<std::string>& codes) {
  write_records("runways.sum", runways_records(codes));
  write_records("alphabyapt.dat", alpha_records(codes));
  write_records("odpctbus.dat", pctbus_records());
  write_records("acinfobyaptp05.dat", acinfo_records());
}

void write_traffic(const std::string& code, int records, const std::map<int, std::string>& counts) {
  std::string text;
  text.reserve(static_cast<std::size_t>(records) * 14);
  char stamp[32];
  for (int p = 1; p <= records; ++p) {
    // A day has 96 quarter hours and every month counts 31 days: period 97 is stamped "01 02 00 1
    // " and period 2977 "02 01 00 1 ".
    int day = (p - 1) / 96, q = (p - 1) % 96;
    std::snprintf(stamp, sizeof stamp, "%02d %02d %02d %d ", 1 + day / 31 % 12, 1 + day % 31, q / 4, 1 + q % 4);
    text += stamp;
    auto it = counts.find(p);
    if (it != counts.end()) text += it->second;
    text += "\r\n";
  }
  write_file(code + "2005.dat", text);
}
