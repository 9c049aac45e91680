#pragma once

#include <windows.h>

#include <string>

#include "platform/Error.hpp"

namespace dca::win {

/// Windows' own words for a system error code ("Access is denied."), without the line end;
/// the code in hex where Windows has no words for it.
[[nodiscard]] std::string SystemErrorText(DWORD code);

/// `what` failed with the system error `code`.
[[nodiscard]] Error SystemError(std::string what, DWORD code);

}  // namespace dca::win
