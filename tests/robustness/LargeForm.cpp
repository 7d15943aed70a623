// SPDX-License-Identifier: BSD-2-Clause
#include "LargeForm.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace dravik {
namespace {

// One function with its prototype block, as its range reads: block, one
// empty line, prototype block. The gap after it is not part of it.
std::string FunctionText(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "Function%06d()", number);
  std::string text = "@begin UserFunction " + std::string(name) + "\r\n";
  text += "   int count = " + std::to_string(number) + ";\r\n";
  text += "   for (int index = 0; index < count; ++index)\r\n";
  text += "      Step(index);\r\n";
  text += "   return count;\r\n";
  text += "@end;\r\n\r\n";
  text += "@begin UserFunction \"Prototype for " + std::string(name) + "\"\r\n";
  text += "   public int " + std::string(name) + ";\r\n";
  text += "@end;\r\n";
  return text;
}

const std::string header =
    "@begin Form Form1\r\n   Caption = \"Large\"\r\n   Width = 640\r\n@end;\r\n\r\n";
const std::string constructor = "@begin UserFunction Form1()\r\n   Setup();\r\n@end;\r\n";
const std::string destructor = "@begin UserFunction ~Form1()\r\n   Teardown();\r\n@end;\r\n";
const std::string trailer = "\r\n@end;\r\n";

}  // namespace

LargeForm MakeLargeForm(std::int64_t bytesWanted, std::uint32_t seed) {
  const auto perFunction = static_cast<std::int64_t>(FunctionText(0).size() + 2);
  const int count = static_cast<int>(std::max<std::int64_t>(bytesWanted / perFunction, 2));
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);

  // The destructor stands before the constructor in the file, so the sort
  // has to put them right.
  const std::size_t destructorAt = random() % order.size();
  const std::size_t constructorAt = destructorAt + random() % (order.size() - destructorAt);

  LargeForm form;
  form.functionCount = count + 2;
  form.original = header;
  for (std::size_t index = 0; index < order.size(); ++index) {
    if (index > 0)
      form.original += index % 3 == 0 ? "\r\n\r\n" : "\r\n";  // gaps, never written back
    if (index == destructorAt)
      form.original += destructor + "\r\n";
    if (index == constructorAt)
      form.original += constructor + "\r\n\r\n";
    form.original += FunctionText(order[index]);
  }
  form.original += trailer;

  form.sorted = header + constructor + destructor;
  for (int number = 0; number < count; ++number)
    form.sorted += FunctionText(number);
  form.sorted += trailer;
  return form;
}

}  // namespace dravik
