#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dca::wltest {

/// A bare gamma-control client written straight on libwayland-client, independent of the
/// program's backend: for checking the test compositor and as the benchmark's baseline.
class RawGammaClient {
 public:
  /// Connects to the compositor at `socket` (absolute path) and binds what it offers.
  explicit RawGammaClient(const std::string& socket);
  RawGammaClient(const RawGammaClient&) = delete;
  RawGammaClient& operator=(const RawGammaClient&) = delete;
  ~RawGammaClient();

  /// False when the connection was never made or has broken.
  [[nodiscard]] bool Connected() const;
  /// Waits until the compositor has handled everything sent so far; false when disconnected.
  bool Roundtrip();

  /// Whether the compositor offers the gamma-control manager.
  [[nodiscard]] bool HasManager() const;
  /// The names of the outputs that are there now, in the order they came.
  [[nodiscard]] std::vector<std::string> Outputs() const;

  /// Asks for the control of output `name`.
  void GetControl(const std::string& name);
  /// The gamma size the compositor gave that output's control; nullopt before or without one.
  [[nodiscard]] std::optional<std::uint32_t> GammaSize(const std::string& name) const;
  /// Whether that output's control got failed.
  [[nodiscard]] bool Failed(const std::string& name) const;
  /// Sends `words` (red, green, blue) through a memfd; false when it could not be sent.
  bool SetGamma(const std::string& name, const std::vector<std::uint16_t>& words);
  /// Destroys that output's control, handing the output back.
  void DestroyControl(const std::string& name);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dca::wltest
