#include "tests/support/fakes/FakeMessageBox.hpp"

namespace dca::fake {

void FakeMessageBox::ShowWarning(NativeWindow owner, std::string_view title,
                                 std::string_view message) {
  shown_.push_back(ShownWarning{owner, std::string(title), std::string(message)});
  log_.Record("MessageBox.ShowWarning " + std::string(title) + ": " + std::string(message));
  open_ = true;
  if (whileOpen_) {
    // A copy: the element in shown_ may move if the callback shows another box.
    const ShownWarning current = shown_.back();
    whileOpen_(current);
  }
  open_ = false;
  log_.Record("MessageBox.Closed");
}

}  // namespace dca::fake
