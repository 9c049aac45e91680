/*
 * Times nothing itself but does the bare RandR work of a gamma change. The constructor connects
 * and collects the CRTCs that drive an output, and Write and ReadFirst then work on that stored
 * list. Setup failures are not thrown: they leave the list empty, so Ready has to be asked before
 * ReadFirst.
 */
#include "bench/linux/BareGamma.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

#include "platform/linux/x11/XcbHandles.hpp"

namespace dca::bench {

struct BareGammaWriter::State {
  x11::Connection connection;
  std::vector<xcb_randr_crtc_t> crtcs;
  // Red fills entries 0 to 255, green 256 to 511 and blue 512 to 767. Kept here so that each Write
  // reuses the same storage.
  std::array<std::uint16_t, 768> table{};
};

BareGammaWriter::BareGammaWriter() : state_(std::make_unique<State>()) {
  state_->connection.reset(xcb_connect(nullptr, nullptr));
  xcb_connection_t* connection = state_->connection.get();
  // xcb_connect does not return null on failure; the error has to be asked for.
  if (xcb_connection_has_error(connection) != 0) {
    return;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const x11::Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, 1, 3), nullptr));
  // The "current" request returns the configuration the server already holds, without probing the
  // outputs again.
  const x11::Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(
          connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
  if (version == nullptr || resources == nullptr) {
    return;
  }
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  for (int i = 0; i < resources->num_crtcs; ++i) {
    const x11::Reply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, crtcs[i], resources->config_timestamp),
        nullptr));
    if (info != nullptr && info->num_outputs > 0) {
      state_->crtcs.push_back(crtcs[i]);
    }
  }
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
BareGammaWriter::~BareGammaWriter() = default;

bool BareGammaWriter::Ready() const {
  // The connection is checked on each call because it can also break after construction.
  return xcb_connection_has_error(state_->connection.get()) == 0 && !state_->crtcs.empty();
}

std::size_t BareGammaWriter::Crtcs() const {
  return state_->crtcs.size();
}

void BareGammaWriter::Write(unsigned percent) {
  std::array<std::uint16_t, 768>& table = state_->table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Multiplying by 257 spreads 0 to 255 over 0 to 65535. At 50 percent the last entry is 255 *
    // 257 * 50 / 100 = 32767. Percent must not exceed 100: 101 gives 66190, which wraps to 654 in
    // 16 bits.
    table[i] = static_cast<std::uint16_t>((i % 256) * 257 * percent / 100);
  }
  xcb_connection_t* connection = state_->connection.get();
  for (const xcb_randr_crtc_t crtc : state_->crtcs) {
    // Only queues the request; an error from the server is not reported here.
    xcb_randr_set_crtc_gamma(connection, crtc, 256, table.data(), table.data() + 256,
                             table.data() + 512);
  }
  // The round trip: the answer comes after the server has taken every write.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::vector<std::uint16_t> BareGammaWriter::ReadFirst() const {
  xcb_connection_t* connection = state_->connection.get();
  // front() needs at least one CRTC, which Ready guarantees.
  const x11::Reply<xcb_randr_get_crtc_gamma_reply_t> gamma(xcb_randr_get_crtc_gamma_reply(
      connection, xcb_randr_get_crtc_gamma(connection, state_->crtcs.front()), nullptr));
  if (gamma == nullptr) {
    return {};
  }
  // The size counts entries per channel, so the result holds three times as many values.
  const std::size_t size = gamma->size;
  std::vector<std::uint16_t> table(xcb_randr_get_crtc_gamma_red(gamma.get()),
                                   xcb_randr_get_crtc_gamma_red(gamma.get()) + size);
  table.insert(table.end(), xcb_randr_get_crtc_gamma_green(gamma.get()),
               xcb_randr_get_crtc_gamma_green(gamma.get()) + size);
  table.insert(table.end(), xcb_randr_get_crtc_gamma_blue(gamma.get()),
               xcb_randr_get_crtc_gamma_blue(gamma.get()) + size);
  return table;
}

}  // namespace dca::bench
