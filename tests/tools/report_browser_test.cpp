// The report's pages in a real browser: headless Chromium opens, at 1280 pixels, the comparison page
// of a study of 74 airports at five elasticities, one of its run pages and the page of a run of one
// airport. No page may be wider than the window (the document and every table, folded ones
// opened), the first section after the title must be the findings, every image must load and no
// script may fail. Screenshots of the comparison page and of a run page stay in the build folder
// (report-screenshot.png, report-run-screenshot.png) for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "../support/png.h"
#include "../support/runs.h"

namespace fs = std::filesystem;

namespace {

// Chromium: RWYTOLL_CHROMIUM in the environment, else the one the build found, else on the PATH.
std::string chromium() {
  if (const char* set = std::getenv("RWYTOLL_CHROMIUM"); set != nullptr && *set != '\0') return set;
  if (std::string(RWYTOLL_CHROMIUM_FOUND).find("NOTFOUND") == std::string::npos) return RWYTOLL_CHROMIUM_FOUND;
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "" : path;
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path p = fs::path(dirs.substr(at, end - at)) / name;
      if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    at = end + 1;
  }
  return {};
}

// Run headless Chromium on `url` with `what` (--dump-dom, --screenshot=FILE), in a fresh profile
// folder under `scratch`, with no network service, sync or updates.
ProgramResult run_chromium(const std::string& scratch, const std::string& url, const std::vector<std::string>& what) {
  static int profiles = 0;
  const std::string profile = scratch + "/profile-" + std::to_string(++profiles);
  fs::create_directories(profile);
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--window-size=1280,3000"};
  if (::geteuid() == 0) args.push_back("--no-sandbox");  // Chromium's sandbox refuses to run as root
  args.insert(args.end(), what.begin(), what.end());
  args.push_back(url);
  return run_program(chromium(), args, scratch);
}

// The check put into a copy of a page: it notes every error event (script errors and resources
// that fail to load) and, once the page has loaded, opens every folded part and writes into the
// page, where --dump-dom shows them: the images that did not load, the errors, what is wider than
// the window (the document, a table or an image, by its right edge) and the first heading after
// the title.
const char kCheck[] =
    "<script>window.__errors=[];"
    "window.addEventListener('error',function(e){window.__errors.push(e.message||('failed to load '+"
    "(e.target&&e.target.getAttribute?e.target.getAttribute('src'):'?')));},true);"
    "window.addEventListener('load',function(){var bad=[];for(const i of document.images)"
    "if(!i.complete||i.naturalWidth===0)bad.push(i.getAttribute('src'));"
    "for(const d of document.querySelectorAll('details'))d.open=true;"
    "var w=window.innerWidth,wide=[];"
    "if(document.documentElement.scrollWidth>w)wide.push('document '+document.documentElement.scrollWidth);"
    "for(const tag of ['table','img'])document.querySelectorAll(tag).forEach(function(t,k){"
    "var r=t.getBoundingClientRect().right;if(r>w)wide.push(tag+' '+k+' '+Math.round(r));});"
    "var h=document.querySelector('h1'),first='none';"
    "for(var e=h&&h.nextElementSibling;e;e=e.nextElementSibling){var x=e.matches('h2')?e:e.querySelector('h2');"
    "if(x){first=x.textContent;break;}}"
    "var p=document.createElement('pre');"
    "p.id='browser-check';p.textContent='images '+document.images.length+' broken ['+bad.join(' ')+"
    "'] errors ['+window.__errors.join(' | ')+'] wide ['+wide.join(', ')+'] first '+first;"
    "document.body.appendChild(p);});</script>";

// What the browser found on the page `page`: the line the check wrote (empty when it did not
// run), and the console's errors.
struct BrowserFindings {
  std::string check;
  std::vector<std::string> console_errors;
};

BrowserFindings open_in_browser(const std::string& scratch, const std::string& page) {
  std::string html = read_file(page);
  const std::size_t head = html.find("<head>");
  EXPECT_NE(head, std::string::npos);
  html.insert(head + 6, kCheck);
  const std::string checked = (fs::path(page).parent_path() / "browser-check.html").string();
  write_file(checked, html);
  ProgramResult r = run_chromium(scratch, "file://" + checked, {"--dump-dom"});
  EXPECT_EQ(r.status, 0) << r.err;
  BrowserFindings f;
  static const std::regex kLine("<pre id=\"browser-check\">([^<]*)</pre>");
  std::smatch m;
  if (std::regex_search(r.out, m, kLine)) f.check = m[1];
  static const std::regex kConsole("CONSOLE[^\\n]*\"(Uncaught[^\\n]*)");
  for (std::sregex_iterator it(r.err.begin(), r.err.end(), kConsole), end; it != end; ++it)
    f.console_errors.push_back((*it)[1]);
  fs::remove(checked);
  return f;
}

// A screenshot of `page` as a person sees it at 1280 pixels, kept as build/NAME: not one colour
// all over.
void keep_screenshot(const std::string& scratch, const std::string& page, const std::string& name) {
  const std::string shot = std::string(RWYTOLL_BIN_DIR) + "/" + name;
  fs::remove(shot);
  ProgramResult s = run_chromium(scratch, "file://" + page, {"--screenshot=" + shot, "--hide-scrollbars"});
  ASSERT_EQ(s.status, 0) << s.err;
  PngImage image;
  std::string error;
  ASSERT_TRUE(decode_png(read_file(shot), &image, &error)) << error;
  EXPECT_EQ(image.width, 1280u);
  EXPECT_GT(share_not_background(image), 0.02) << "the screenshot " << shot << " is blank";
}

TEST(ReportInBrowser, PagesFitTheWindowLeadWithFindingsAndLoadEveryImage) {
  const std::string browser = chromium();
  ASSERT_FALSE(browser.empty())
      << "no chromium: install Debian's chromium (scripts/setup-deps does it) or set RWYTOLL_CHROMIUM";
  TempDir dir;
  // The whole list at five elasticities, a few periods of traffic each; and one airport alone.
  const std::string study = dir.path + "/study", one = dir.path + "/one";
  ASSERT_NO_FATAL_FAILURE(make_sample(study, "1-74", 12));
  for (const char* run : {"05 1 74", "10 1 74", "15 1 74", "20 1 74", "25 1 74"}) {
    ProgramResult r = run_program(rwytoll_path(), {run}, study);
    ASSERT_EQ(r.status, 0) << run << ": " << r.out << r.err;
  }
  ASSERT_NO_FATAL_FAILURE(make_sample(one, "7", 50));
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "7", "7"}, one).status, 0);
  for (const char* folder : {"study", "one"}) {
    ProgramResult r = run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-report", {folder}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The check itself sees a broken image, a failing script, a table too wide and a page that does
  // not open with its findings.
  write_file(study + "/report/broken.html",
             "<!DOCTYPE html><html><head></head><body><h1>t</h1><p>x</p><h2>Other</h2><img src=\"none.png\">"
             "<details><table style=\"width:2000px\"><tr><td>x</td></tr></table></details>"
             "<script>no_such_function();</script></body></html>");
  const BrowserFindings broken = open_in_browser(dir.path, study + "/report/broken.html");
  EXPECT_NE(broken.check.find("broken [none.png]"), std::string::npos) << broken.check;
  EXPECT_NE(broken.check.find("no_such_function is not defined"), std::string::npos) << broken.check;
  EXPECT_NE(broken.check.find("wide [document "), std::string::npos) << broken.check;
  EXPECT_NE(broken.check.find(", table 0 "), std::string::npos) << broken.check;
  EXPECT_NE(broken.check.find("first Other"), std::string::npos) << broken.check;
  fs::remove(study + "/report/broken.html");

  // The comparison page (four charts), a run's page (two bar charts and an hour chart per
  // airport with traffic) and the page of the one airport.
  const std::string compare = study + "/report/index.html", run = study + "/report/run-15/index.html";
  std::size_t hour_charts = 0;
  for (const std::string& name : list_dir(study + "/report/run-15")) hour_charts += name.starts_with("hours-");
  EXPECT_GT(hour_charts, 30u);
  for (const auto& [file, images] : {std::pair{compare, std::size_t{4}}, std::pair{run, 2 + hour_charts},
                                     std::pair{one + "/report/index.html", std::size_t{3}}}) {
    SCOPED_TRACE(file);
    const BrowserFindings f = open_in_browser(dir.path, file);
    EXPECT_EQ(f.check, "images " + std::to_string(images) + " broken [] errors [] wide [] first Findings");
    EXPECT_EQ(f.console_errors, std::vector<std::string>{});
  }
  ASSERT_NO_FATAL_FAILURE(keep_screenshot(dir.path, compare, "report-screenshot.png"));
  ASSERT_NO_FATAL_FAILURE(keep_screenshot(dir.path, run, "report-run-screenshot.png"));
}

}  // namespace
