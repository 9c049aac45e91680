// Prints, from the layout table at 96 DPI, what a picture of the window's client area must match
// (tests/packaging/check_window_picture.sh):
//   window W H                  the client area's size in pixels
//   text NAME X Y W H RRGGBB|-  a box that shows text, whose pixels depend on the fonts
//                               installed, and the text's colour if the table gives one
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/Layout.hpp"

namespace {

using dca::layout::Control;
using dca::layout::Kind;

int Px(dca::layout::Twips twips) {
  return dca::layout::TwipsToPixels(twips, 96);
}

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

// A control's box in client pixels, cut to what its parent shows.
Box VisibleBox(const Control& control) {
  Box box{Px(control.left), Px(control.top), Px(control.left + control.width),
          Px(control.top + control.height)};
  if (control.parent) {
    const Control& parent = dca::layout::ControlOf(*control.parent);
    box = {box.left + Px(parent.left), box.top + Px(parent.top), box.right + Px(parent.left),
           box.bottom + Px(parent.top)};
    box.right = std::min(box.right, Px(parent.left + parent.width));
    box.bottom = std::min(box.bottom, Px(parent.top + parent.height));
  }
  return box;
}

bool ShowsText(Kind kind) {
  return kind == Kind::TextLabel || kind == Kind::LinkLabel || kind == Kind::PushButton;
}

}  // namespace

int main() {
  std::printf("window %d %d\n", Px(dca::layout::kWindow.clientWidth),
              Px(dca::layout::kWindow.clientHeight));
  for (const Control& control : dca::layout::kControls) {
    if (!ShowsText(control.kind) || control.text.empty()) {
      continue;
    }
    const std::string name(std::string(control.name) +
                           (control.index >= 0 ? std::to_string(control.index) : ""));
    const Box box = VisibleBox(control);
    char colour[8] = "-";
    if (control.textColour) {
      std::snprintf(colour, sizeof(colour), "%02X%02X%02X", control.textColour->red,
                    control.textColour->green, control.textColour->blue);
    }
    std::printf("text %s %d %d %d %d %s\n", name.c_str(), box.left, box.top, box.right - box.left,
                box.bottom - box.top, colour);
  }
  return 0;
}
