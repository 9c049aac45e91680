/*
 * Records and logs each address before giving the result, so a failing open is kept too.
 */
#include "tests/support/fakes/FakeShell.hpp"

namespace dca::fake {

bool FakeShell::OpenWebAddress(NativeWindow owner, std::string_view address) {
  opened_.push_back(OpenedAddress{owner, std::string(address)});
  log_.Record("Shell.OpenWebAddress " + std::string(address));
  return !fail_;
}

}  // namespace dca::fake
