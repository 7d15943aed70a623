// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <vector>

namespace dravik::testing {

// A small form: header, then Form1(), zeta() with prototype, ~Form1(),
// Beta() with prototype. File order and sorted order differ.
std::string SampleForm();
std::vector<std::string> SampleFileOrder();
std::vector<std::string> SampleSortedOrder();

}  // namespace dravik::testing
