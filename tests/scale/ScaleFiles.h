#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dravik::scale {

// Bytes with the control characters spelled out (\r, \n, \x1A, \0), for
// failure messages.
std::string Visible(std::string_view bytes);

}  // namespace dravik::scale
