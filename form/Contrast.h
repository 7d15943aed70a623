// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Whether a colour reads against another: the contrast ratio of their
// relative luminances, (L1 + 0.05) / (L2 + 0.05), from 1 (the same) to 21
// (black on white). Text needs 4.5:1 to be read with ease.

namespace dravik {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr double readableContrast = 4.5;

double ContrastRatio(Rgb first, Rgb second);

// A colour the window's design asks for, where it reads on face; else the
// palette's own text colour (a dark palette, high contrast).
Rgb ReadableOn(Rgb wanted, Rgb face, Rgb text);

}  // namespace dravik
