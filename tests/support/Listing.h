// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "order/FunctionList.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace dravik {

// One entry of a function list as plain values, so whole lists compare and
// print in a failed assertion.
struct ListedFunction {
  std::string name;
  std::int32_t firstLine = 0;
  std::int32_t lastLine = 0;
  bool noPrototype = false;

  friend bool operator==(const ListedFunction&, const ListedFunction&) = default;
};

std::ostream& operator<<(std::ostream& stream, const ListedFunction& function);

std::vector<ListedFunction> ListingOf(const FunctionList& list);
std::vector<std::string> NamesOf(const FunctionList& list);

// Bytes shown with C escapes (\r, \n, \0, \xNN), for names and messages.
std::string Escaped(const std::string& bytes);

}  // namespace dravik
