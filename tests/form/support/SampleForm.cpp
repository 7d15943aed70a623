// SPDX-License-Identifier: BSD-2-Clause
#include "SampleForm.h"

namespace dravik::testing {

// Supplies one fixed form text with CRLF line ends and the names expected from it in file order
// and in sorted order; a change to the text must be carried into both lists.
std::string SampleForm() {
  return "@begin Form Form1\r\n"
         "@end;\r\n"
         "@begin UserFunction Form1()\r\n"
         "    construct();\r\n"
         "@end;\r\n"
         "@begin UserFunction zeta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for zeta()\"\r\n"
         "@end;\r\n"
         "@begin UserFunction ~Form1()\r\n"
         "@end;\r\n"
         "@begin UserFunction Beta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for Beta()\"\r\n"
         "@end;\r\n";
}

std::vector<std::string> SampleFileOrder() {
  return {"Form1()", "zeta()", "~Form1()", "Beta()"};
}

std::vector<std::string> SampleSortedOrder() {
  // The two functions without a prototype block stay in front; only Beta() and zeta() are ordered
  // by name.
  return {"Form1()", "~Form1()", "Beta()", "zeta()"};
}

}  // namespace dravik::testing
