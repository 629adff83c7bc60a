/*
 * Composes a run's JSON line and appends it to the run log. The start time is recorded first, and
 * opening the log marks the run as due a line; log_stop or log_end then drops the mark and appends
 * through append_run_line, which gathers the inputs read so far and takes the current time as the
 * end. Because log_stop needs the mark, a second stop, or a stop after a normal end, adds nothing.
 */
#include "run/provenance.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>

#include "records/channels.h"
#include "run/build_info.h"

void record_start(RunRecord& r) { r.start = std::chrono::system_clock::now(); }

void settle_inputs(RunRecord& r) {
  // Emptied first, so that settling again replaces the list instead of doubling it.
  r.inputs.clear();
  for (const InputRead& d : inputs_read()) r.inputs.push_back(InputDigest{d.file, d.size, d.sha256, d.error});
}

std::string log_time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // Broken down as UTC, which the closing Z of the text states; the local time zone has no part in
  // it.
  gmtime_r(&secs, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string run_line(const RunRecord& r, int status, std::string_view diagnostic,
                     std::chrono::system_clock::time_point end) {
  char host[HOST_NAME_MAX + 1] = "";
  if (::gethostname(host, sizeof host) != 0) host[0] = '\0';
  // A host name cut to fit may come back without its terminator, so one is set.
  host[HOST_NAME_MAX] = '\0';
  char cwd[PATH_MAX] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  std::string s = "{\"program\":\"rwytoll\",\"version\":" + json_string(project_version()) +
                  ",\"build\":" + json_string(build_flags()) + ",\"start\":\"" + log_time(r.start) + "\",\"end\":\"" +
                  log_time(end) + "\",\"status\":" + std::to_string(status);
  if (status != 0) s += ",\"diagnostic\":" + json_string(diagnostic);
  s += ",\"run_string\":" + json_string(r.run_string) + ",\"threads\":" + std::to_string(r.threads) +
       ",\"host\":" + json_string(host) + ",\"pid\":" + std::to_string(::getpid()) + ",\"dir\":" + json_string(cwd) +
       ",\"inputs\":[";
  for (std::size_t k = 0; k < r.inputs.size(); ++k) {
    const InputDigest& d = r.inputs[k];
    // The comma goes before each object but the first, so a run without inputs gives "[]".
    s += k == 0 ? "{" : ",{";
    s += "\"file\":" + json_string(d.file);
    if (d.error.empty())
      s += ",\"size\":" + std::to_string(d.size) + ",\"sha256\":\"" + d.sha256 + "\"}";
    else
      s += ",\"error\":" + json_string(d.error) + "}";
  }
  return s + "]}\n";
}

IoStatus append_run_line(RunRecord& r, int status, std::string_view diagnostic) {
  settle_inputs(r);
  return append_to_file(RUN_LOG_UNIT, RUN_LOG, run_line(r, status, diagnostic, std::chrono::system_clock::now()));
}

IoStatus open_run_log(RunRecord& r) {
  // Appending nothing tries out the log at the start, before the run has spent its work.
  IoStatus st = append_to_file(RUN_LOG_UNIT, RUN_LOG, "");
  r.logged = st.ok();
  return st;
}

void log_stop(RunRecord& r, const IoStatus& st) {
  if (!r.logged) return;
  // Dropped before the append, so a failure to write the line is not tried again by a later stop.
  r.logged = false;
  // A stop of the numerical routines has its message on the console, in lines ending in CR LF.
  std::string why;
  // Without its CRs, and with outer line ends trimmed below, "\r\nSTOP\r\n" becomes "STOP"; line
  // ends inside the text stay and are escaped in the JSON.
  for (char c : st.code == IoCode::halt ? r.halt_message : diagnostic(st))
    if (c != '\r') why += c;
  const std::size_t from = why.find_first_not_of('\n');
  // A text of nothing but line ends has no such position and is erased whole.
  why.erase(0, from == std::string::npos ? why.size() : from);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  IoStatus s = append_run_line(r, 1, why);
  if (!s.ok()) std::fprintf(stderr, "%s\n", diagnostic(s).c_str());
}

IoStatus log_end(RunRecord& r) {
  r.logged = false;
  return append_run_line(r, 0, {});
}
