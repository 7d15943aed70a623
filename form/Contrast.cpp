// SPDX-License-Identifier: BSD-2-Clause
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace dravik {
namespace {

// Computes the WCAG contrast ratio of two colours from their relative luminance, and falls back to
// the text colour when the wanted one stands out too little.
double Linear(int channel) {
  const double value = std::clamp(channel, 0, 255) / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

}  // namespace

double ContrastRatio(Rgb first, Rgb second) {
  const double a = Luminance(first);
  const double b = Luminance(second);
  // White on black gives 1.05 / 0.05 = 21, equal colours give 1; the order of arguments doesn't
  // matter.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb ReadableOn(Rgb wanted, Rgb face, Rgb text) {
  return ContrastRatio(wanted, face) >= readableContrast ? wanted : text;
}

}  // namespace dravik
