/*
 * Builds a grouped bar chart as one SVG string, appended piece by piece in painting order:
 * background, title, grid, bars with their labels, then the legend. BarChart first fixes the
 * scale, using TickStep for a round step and y_of to map values to pixels, and everything drawn
 * later relies on it. Coordinates and values are printed through Number, and text from the caller
 * goes through Escape.
 */
#include "collector/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace toybox::collector {
namespace {

// The game's palette, readable on white.
constexpr const char* kColours[] = {"#3b82c4", "#f28e2b", "#59a14f",
                                    "#e15759", "#76b7b2", "#b07aa1"};

// Whole values print without decimals and others with two: 3 gives "3", 2.5 gives "2.50". The
// tolerance lets a sum such as 2.9999999999 still print as "3".
std::string Number(double v) {
  char buffer[32];
  if (std::abs(v - std::round(v)) < 1e-9) {
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
  }
  return buffer;
}

// A round step so that about five ticks cover `top`.
double TickStep(double top) {
  // Zero has no logarithm, so an empty or all-zero chart gets a step of 1.
  if (top <= 0) return 1;
  const double raw = top / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // For top = 230, raw is 46 and power 10; 10 and 20 are too small, so the step is 50. The floor
    // of 1 keeps ticks whole for small counts: top = 3 would allow 0.6, but gets 1.
    if (raw <= m * power) return std::max(1.0, m * power);
  }
  return 10 * power;
}

}  // namespace

// Replaces both kinds of quote as well, so the result fits attribute values and element text
// alike. It works byte by byte, which leaves UTF-8 intact because multi-byte characters contain no
// ASCII bytes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string BarChart(const std::string& title, const std::vector<std::string>& categories,
                     const std::vector<BarSeries>& series, int width, int height) {
  // A legend takes the line under the title.
  const double left = 56, right = 16, top = series.size() > 1 ? 58 : 40, bottom = 64;
  // What is left inside the margins: 720 by 300 with one series gives 648 by 196.
  const double plot_w = width - left - right, plot_h = height - top - bottom;
  double max_value = 0;
  for (const BarSeries& s : series) {
    for (double v : s.values) max_value = std::max(max_value, v);
  }
  const double step = TickStep(max_value);
  // Rounds up to a whole number of steps: a maximum of 37 has step 10 and axis top 40. At least
  // one step is kept, so y_of never divides by zero when all values are 0.
  const double axis_top = std::max(step, std::ceil(max_value / step) * step);
  // SVG's y grows downwards, so 0 lies at top + plot_h and axis_top at top. With top 40, plot_h
  // 196 and axis top 40, the value 37 lands at 54.7.
  const auto y_of = [&](double v) { return top + plot_h - v / axis_top * plot_h; };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Number(left) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" +
         Escape(title) + "</text>\n";
  // Value axis: grid lines and their numbers.
  for (double v = 0; v <= axis_top + step / 2; v += step) {
    // The loop's limit has half a step to spare, so rounding in the repeated addition cannot lose
    // the topmost line.
    const std::string y = Number(y_of(v));
    svg += "<line x1=\"" + Number(left) + "\" x2=\"" + Number(left + plot_w) + "\" y1=\"" + y +
           "\" y2=\"" + y + "\" stroke=\"#dddddd\"/>\n";
    svg += "<text x=\"" + Number(left - 6) + "\" y=\"" + Number(y_of(v) + 4) +
           "\" text-anchor=\"end\" fill=\"#555555\">" + Number(v) + "</text>\n";
  }
  svg += "<line x1=\"" + Number(left) + "\" x2=\"" + Number(left + plot_w) + "\" y1=\"" +
         Number(top + plot_h) + "\" y2=\"" + Number(top + plot_h) + "\" stroke=\"#333333\"/>\n";
  if (categories.empty()) {
    svg += "<text x=\"" + Number(left + plot_w / 2) + "\" y=\"" + Number(top + plot_h / 2) +
           "\" text-anchor=\"middle\" fill=\"#777777\">no records</text>\n";
  }
  // Each category gets an equal slot; without categories the whole width stands in, avoiding a
  // division by zero.
  const double group =
      categories.empty() ? plot_w : plot_w / static_cast<double>(categories.size());
  // Bars share 80% of the slot, leaving 10% free on each side. A 648 wide plot with four
  // categories and two series has slots of 162 and bars of 64.8.
  const double bar = group * 0.8 / static_cast<double>(std::max<std::size_t>(1, series.size()));
  // Many categories: their labels go slanted so they do not run into each other.
  const bool slant = categories.size() > 8;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const double x0 = left + group * static_cast<double>(c) + group * 0.1;
    for (std::size_t s = 0; s < series.size(); ++s) {
      // A series shorter than the category list counts as 0 for the rest.
      const double v = c < series[s].values.size() ? series[s].values[c] : 0;
      const double x = x0 + bar * static_cast<double>(s);
      // Drawn 2 narrower than its share to leave a gap, but at least 1 wide so that crowded bars
      // stay visible. The title element is what browsers show on hover, and it carries the value
      // even where no number is printed.
      svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y_of(v)) + "\" width=\"" +
             Number(std::max(1.0, bar - 2)) + "\" height=\"" + Number(top + plot_h - y_of(v)) +
             "\" fill=\"" + kColours[s % std::size(kColours)] + "\"><title>" +
             Escape(series[s].name + " " + categories[c] + ": " + Number(v)) + "</title></rect>\n";
      // Past eight categories the numbers would collide, so they are left to the hover text; zeros
      // get none either.
      if (!slant && v > 0) {
        svg += "<text x=\"" + Number(x + (bar - 2) / 2) + "\" y=\"" + Number(y_of(v) - 3) +
               "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#333333\">" + Number(v) +
               "</text>\n";
      }
    }
    const double cx = left + group * (static_cast<double>(c) + 0.5);
    const double ly = top + plot_h + 16;
    if (slant) {
      // Anchored at its end and turned about that same point, the label finishes under its slot's
      // centre and trails down to the left.
      svg += "<text x=\"" + Number(cx) + "\" y=\"" + Number(ly) +
             "\" text-anchor=\"end\" transform=\"rotate(-35 " + Number(cx) + " " + Number(ly) +
             ")\" font-size=\"10\">" + Escape(categories[c]) + "</text>\n";
    } else {
      svg += "<text x=\"" + Number(cx) + "\" y=\"" + Number(ly) + "\" text-anchor=\"middle\">" +
             Escape(categories[c]) + "</text>\n";
    }
  }
  if (series.size() > 1) {
    double x = left;
    for (std::size_t s = 0; s < series.size(); ++s) {
      // The same index into the palette as for the bars keeps the colours matched; they repeat
      // after the sixth series.
      svg += "<rect x=\"" + Number(x) + "\" y=\"30\" width=\"12\" height=\"12\" fill=\"" +
             kColours[s % std::size(kColours)] + "\"/>\n";
      svg += "<text x=\"" + Number(x + 16) + "\" y=\"40\">" + Escape(series[s].name) + "</text>\n";
      // Text width is estimated at 7 per byte: an eight-letter name moves the next entry by 16 +
      // 56 + 18 = 90.
      x += 16 + 7.0 * static_cast<double>(series[s].name.size()) + 18;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace toybox::collector
