/*
 * Runs bench/web.mjs under node on the built site and turns its tab-separated output into figures,
 * which the family then adds to the common table. A missing site, a failed start or a failed run
 * becomes a row of its own, so the table still shows it.
 */
#include "bench/web_figures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "bench/common.h"

namespace fs = std::filesystem;

std::vector<WebFigure> WebFigures() {
    const fs::path root = KX_SOURCE_DIR;
    const fs::path site = root / "build-web" / "site";
    if (!fs::exists(site / "index.html")) return {{"web: no site in build-web/site", "", "", "", "", false}};
    const std::string cmd = "node '" + (root / "bench" / "web.mjs").string() + "' '" + site.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return {{"web: node could not be started", "", "", "", "", false, true}};
    std::string out;
    char buf[4096];
    for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    std::vector<WebFigure> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
        // Empty cells in the middle count, but getline yields none after a final tab, so a line
        // ending in one has five cells and is dropped.
        if (f.size() != 6) continue;
        std::optional<bool> met;
        // "-" leaves the verdict unset; anything else but "ok" is a miss.
        if (f[5] != "-") met = f[5] == "ok";
        rows.push_back({f[0], f[1], f[2], f[3], f[4], met});
    }
    // Rows read before a failure are kept, with the broken row after them.
    if (status != 0 || rows.empty())
        rows.push_back({"web: the measurement failed (see above)", "", "", "", "", false, true});
    return rows;
}

namespace {

void WebFamily() {
    // Set before WebFigures, since node inherits the environment through popen.
    if (kxbench::Quick()) setenv("KXBENCH_QUICK", "1", 1);
    for (const WebFigure& f : WebFigures())
        kxbench::Add(f.figure, f.have, f.reference, f.ratio, f.target, f.met, f.broken);
}

}  // namespace

KXBENCH_FAMILY(40, "web", WebFamily);
