// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik::cli {

// The shell completion of dravik-cli for bash, zsh or fish, made from the
// parser's own table of commands and options; nullopt for another shell.
std::optional<std::string> CompletionScript(std::string_view shell);

}  // namespace dravik::cli
