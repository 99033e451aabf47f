// Bar charts as SVG text, drawn by hand: the report's page carries its plots inline and
// needs no script or network to show them.
#pragma once

#include <string>
#include <vector>

namespace toybox::collector {

struct BarSeries {
  std::string name;
  std::vector<double> values;  // one per category
};

// Vertical grouped bars: a group per category, a bar per series, with a value axis from 0
// and a legend when there is more than one series.
std::string BarChart(const std::string& title, const std::vector<std::string>& categories,
                     const std::vector<BarSeries>& series, int width = 720, int height = 320);

// Text made safe inside XML and HTML.
std::string Escape(const std::string& text);

}  // namespace toybox::collector
