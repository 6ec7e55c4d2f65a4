// The web page's figures, measured by bench/web.mjs in headless Chromium,
// as rows for the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct WebFigure {
    std::string figure, have, reference, ratio, target;
    std::optional<bool> met;  // nothing: shown only
    bool broken = false;      // the measurement itself failed
};

// Runs the measurement on build-web/site; a row that says why when there is
// no site or the measurement fails.
std::vector<WebFigure> WebFigures();
