#include "report/report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "records/status.h"
#include "report/manifest.h"
#include "report/page.h"
#include "report/runs.h"
#include "report/staging.h"

namespace fs = std::filesystem;

namespace {

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a `to` that contains `from` cannot loop. An
  // empty `from` would match without end, hence the guard.
  for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Build every page of `runs` into `out`, a folder of its own.
bool build_pages(const ReportOptions& o, const std::vector<std::string>& runs, const fs::path& out,
                 const PageContext& ctx, std::vector<std::string>* warnings, std::string* error) {
  const bool compare = runs.size() > 1;
  // Each run sits behind a pointer of its own, since compared keeps addresses that must stay valid
  // while this vector grows.
  std::vector<std::unique_ptr<RunData>> data;
  std::vector<ComparedRun> compared;
  for (const std::string& ee : runs) {
    const fs::path dir = compare ? out / run_folder_name(ee) : out;
    std::error_code ec;
    fs::create_directories(dir / "plot", ec);
    if (ec) {
      *error = "cannot create folder " + (dir / "plot").string() + ": " + ec.message();
      return false;
    }
    data.push_back(std::make_unique<RunData>());
    if (!read_run(o.dir, ee, dir.string(), data.back().get(), warnings, error)) return false;
    PageContext run_ctx = ctx;
    if (compare) run_ctx.back_link = "../index.html";
    if (!build_run_page(dir.string(), *data.back(), run_ctx, error)) return false;
    compared.push_back({data.back().get(), run_folder_name(ee) + "/index.html"});
  }
  // A single run was built straight into out, so there is nothing left to add for it.
  return !compare || build_comparison_page(out.string(), compared, ctx, error);
}

}  // namespace

bool build_report(const ReportOptions& o, std::string* page, std::vector<std::string>* warnings, std::string* error,
                  bool* refused) {
  *refused = false;
  if (!fs::is_directory(o.dir)) {
    *error = "no folder " + o.dir;
    return false;
  }
  std::vector<std::string> runs;
  if (o.has_run) {
    runs.push_back(o.run);
  } else {
    if (!find_runs(o.dir, &runs, error)) return false;
    if (runs.empty()) {
      *error = "no airport summary file (optEEc.tmpp) in " + o.dir;
      return false;
    }
  }
  const fs::path out = o.out.empty() ? fs::path(o.dir) / "report" : fs::path(o.out);
  fs::path run_folder = fs::absolute(o.dir).lexically_normal();
  if (!run_folder.has_filename()) run_folder = run_folder.parent_path();  // "/a/b/" is "/a/b"
  const PageContext ctx{run_folder.string(), {}};

  std::error_code ec;
  if (fs::exists(out, ec) && !fs::is_directory(out, ec)) {
    *refused = true;
    *error = escaped(out.string()) + " is in the way: it is not a folder";
    return false;
  }
  fs::create_directories(out, ec);
  if (ec) {
    *error = "cannot create folder " + escaped(out.string()) + ": " + ec.message();
    return false;
  }
  // One report at a time in a folder: the lock on the folder is held until the report is in place.
  const int lock = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    *error = "cannot lock folder " + escaped(out.string()) + ": " + std::strerror(errno);
    if (lock >= 0) ::close(lock);
    return false;
  }
  std::vector<ManifestEntry> manifest;
  bool ok = read_manifest(out.string(), &manifest, error);
  if (!ok) *refused = true;
  // With the lock held no other report is building: the staging folders of a killed one go.
  if (ok) remove_stale_staging(out.string());
  // The report is built in a folder of its own inside `out`, and moved in only when no file of
  // anyone else is in its way.
  std::string holder, staged;
  if (ok) ok = make_staging_folder(out.string(), &holder, &staged, error);
  if (ok && !build_pages(o, runs, staged, ctx, warnings, error)) {
    *error =
        replaced(replaced(*error, fs::absolute(staged).string(), fs::absolute(out).string()), staged, out.string());
    ok = false;
  }
  ok = ok && place_report(staged, out.string(), manifest, refused, error);
  if (!holder.empty()) remove_staging(holder);
  ::close(lock);
  if (ok) *page = fs::absolute(out / "index.html").lexically_normal().string();
  return ok;
}
