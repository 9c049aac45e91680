#include "platform/linux/x11/XRandRGamma.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "core/Resample.hpp"
#include "platform/linux/x11/XRandRScreen.hpp"
#include "platform/linux/x11/XwaylandDetect.hpp"

namespace dca::x11 {
namespace {

// The names the X protocol gives its errors, by code (1 to 17), and RandR's after its first.
constexpr std::array<std::string_view, 18> kCoreErrors{
    "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
    "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
    "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
constexpr std::array<std::string_view, 5> kRandRErrors{"BadRROutput", "BadRRCrtc", "BadRRMode",
                                                       "BadRRProvider", "BadRRLease"};

std::string ErrorName(std::uint8_t code, std::uint8_t randrFirstError) {
  if (code >= 1 && code < kCoreErrors.size()) {
    return std::string(kCoreErrors[code]);
  }
  if (randrFirstError != 0 && code >= randrFirstError &&
      code - randrFirstError < static_cast<int>(kRandRErrors.size())) {
    return std::string(kRandRErrors[static_cast<std::size_t>(code - randrFirstError)]);
  }
  return "error " + std::to_string(code);
}

NoScreen Unreachable(std::string detail) {
  return NoScreen{NoScreenReason::NoDisplay, std::move(detail)};
}

std::string CannotConnect(const std::string& displayName, int error) {
  const char* fromEnvironment = std::getenv("DISPLAY");
  const std::string shown =
      !displayName.empty() ? displayName : (fromEnvironment != nullptr ? fromEnvironment : "");
  if (shown.empty()) {
    return "cannot connect to a display: DISPLAY is not set";
  }
  std::string detail = "cannot connect to display " + shown;
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return detail + ": not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return detail + ": no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return detail + ": out of memory";
    default:
      return detail;
  }
}

// The reply to `cookie`, or what the refusal says.
template <class Reply, class Cookie>
std::expected<x11::Reply<Reply>, std::string> Await(const RandRConnection& randr,
                                                    Reply* (*fetch)(xcb_connection_t*, Cookie,
                                                                    xcb_generic_error_t**),
                                                    Cookie cookie, std::string_view request) {
  xcb_generic_error_t* raw = nullptr;
  x11::Reply<Reply> reply(fetch(randr.connection.get(), cookie, &raw));
  const x11::Error error(raw);
  if (reply == nullptr) {
    return std::unexpected(RequestFailure(request, error.get(), randr));
  }
  return reply;
}

struct Resources {
  std::vector<xcb_randr_crtc_t> crtcs;
  std::vector<xcb_randr_output_t> outputs;
  xcb_timestamp_t configTimestamp = 0;
};

template <class Reply>
Resources ResourcesOf(const Reply& reply, const xcb_randr_crtc_t* crtcs,
                      const xcb_randr_output_t* outputs) {
  return Resources{{crtcs, crtcs + reply.num_crtcs},
                   {outputs, outputs + reply.num_outputs},
                   reply.config_timestamp};
}

std::string_view OutputName(const xcb_randr_get_output_info_reply_t& info) {
  return {reinterpret_cast<const char*>(xcb_randr_get_output_info_name(&info)),
          static_cast<std::size_t>(xcb_randr_get_output_info_name_length(&info))};
}

std::expected<Resources, std::string> AwaitResources(const RandRConnection& randr) {
  xcb_connection_t* connection = randr.connection.get();
  // The "current" listing does not make the server probe the outputs again (slow on real
  // monitors).
  if (randr.current) {
    const auto reply = Await(randr, &xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(connection, randr.root),
                             "RRGetScreenResourcesCurrent");
    if (!reply) {
      return std::unexpected(reply.error());
    }
    return ResourcesOf(**reply, xcb_randr_get_screen_resources_current_crtcs(reply->get()),
                       xcb_randr_get_screen_resources_current_outputs(reply->get()));
  }
  const auto reply =
      Await(randr, &xcb_randr_get_screen_resources_reply,
            xcb_randr_get_screen_resources(connection, randr.root), "RRGetScreenResources");
  if (!reply) {
    return std::unexpected(reply.error());
  }
  return ResourcesOf(**reply, xcb_randr_get_screen_resources_crtcs(reply->get()),
                     xcb_randr_get_screen_resources_outputs(reply->get()));
}

}  // namespace

std::string RequestFailure(std::string_view request, const xcb_generic_error_t* error,
                           const RandRConnection& randr) {
  std::string text(request);
  text += ": ";
  text +=
      error != nullptr ? ErrorName(error->error_code, randr.firstError) : "the connection broke";
  return text;
}

std::expected<void, std::string> CheckRequest(const RandRConnection& randr,
                                              xcb_void_cookie_t cookie, std::string_view request) {
  const x11::Error error(xcb_request_check(randr.connection.get(), cookie));
  // A broken connection answers nothing, not even an error.
  if (error != nullptr || xcb_connection_has_error(randr.connection.get()) != 0) {
    return std::unexpected(RequestFailure(request, error.get(), randr));
  }
  return {};
}

std::expected<RandRConnection, NoScreen> ConnectRandR(const std::string& displayName) {
  RandRConnection randr;
  int screenNumber = 0;
  randr.connection.reset(
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
  xcb_connection_t* connection = randr.connection.get();
  if (const int error = xcb_connection_has_error(connection); error != 0) {
    return std::unexpected(Unreachable(CannotConnect(displayName, error)));
  }
  // XCB has checked the screen number against the server's screens.
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) {
    xcb_screen_next(&screens);
  }
  randr.root = screens.data->root;

  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (extension == nullptr) {
    return std::unexpected(Unreachable("QueryExtension: the connection broke"));
  }
  if (extension->present == 0) {
    return std::unexpected(Unreachable("QueryExtension: the server has no RANDR"));
  }
  randr.firstEvent = extension->first_event;
  randr.firstError = extension->first_error;
  const auto version = Await(randr, &xcb_randr_query_version_reply,
                             xcb_randr_query_version(connection, 1, 3), "RRQueryVersion");
  if (!version) {
    return std::unexpected(Unreachable(version.error()));
  }
  const std::uint32_t major = (*version)->major_version;
  const std::uint32_t minor = (*version)->minor_version;
  if (major < 1 || (major == 1 && minor < 2)) {
    return std::unexpected(Unreachable("RRQueryVersion: RandR " + std::to_string(major) + "." +
                                       std::to_string(minor) + " has no CRTC gamma"));
  }
  randr.current = major > 1 || minor >= 3;
  return randr;
}

std::expected<ScreenListing, std::string> ListScreen(const RandRConnection& randr,
                                                     AskXwayland ask) {
  xcb_connection_t* connection = randr.connection.get();
  std::optional<xcb_randr_get_output_primary_cookie_t> primaryCookie;
  if (randr.current) {
    primaryCookie = xcb_randr_get_output_primary(connection, randr.root);  // sent with the listing
  }
  const std::expected<Resources, std::string> resources = AwaitResources(randr);
  if (!resources) {
    if (primaryCookie) {
      xcb_discard_reply(connection, primaryCookie->sequence);
    }
    return std::unexpected(resources.error());
  }
  // Every CRTC's info and gamma size asked at once and then collected: one wait for the server
  // instead of two per CRTC (a server lists a dozen or more, most idle).
  std::vector<xcb_randr_get_crtc_info_cookie_t> infoCookies;
  std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> sizeCookies;
  for (const xcb_randr_crtc_t crtc : resources->crtcs) {
    infoCookies.push_back(xcb_randr_get_crtc_info(connection, crtc, resources->configTimestamp));
    sizeCookies.push_back(xcb_randr_get_crtc_gamma_size(connection, crtc));
  }
  // Xwayland names every output after itself, so the first one tells: a server builds each
  // output's answer (modes and all) slowly enough that asking every output would cost a
  // command-line run a twentieth of its time.
  std::optional<xcb_randr_get_output_info_cookie_t> outputCookie;
  if (ask == AskXwayland::Yes && !resources->outputs.empty()) {
    outputCookie = xcb_randr_get_output_info(connection, resources->outputs.front(),
                                             resources->configTimestamp);
  }

  // Every answer is collected, also after a refusal, so that none is left behind in XCB.
  std::optional<std::string> failure;
  const auto noteFailure = [&failure](const std::string& what) {
    if (!failure) {
      failure = what;
    }
  };
  xcb_randr_output_t primary = XCB_NONE;
  if (primaryCookie) {
    const auto reply =
        Await(randr, &xcb_randr_get_output_primary_reply, *primaryCookie, "RRGetOutputPrimary");
    if (reply) {
      primary = (*reply)->output;
    } else {
      noteFailure(reply.error());
    }
  }
  ScreenListing listing;
  // The output each driving CRTC is known by, asked for its name once every CRTC has answered.
  std::vector<xcb_randr_output_t> named;
  for (std::size_t i = 0; i < resources->crtcs.size(); ++i) {
    const auto info = Await(randr, &xcb_randr_get_crtc_info_reply, infoCookies[i], "RRGetCrtcInfo");
    const auto size =
        Await(randr, &xcb_randr_get_crtc_gamma_size_reply, sizeCookies[i], "RRGetCrtcGammaSize");
    if (!info || !size) {
      noteFailure(!info ? info.error() : size.error());
      continue;
    }
    if ((*info)->num_outputs == 0 || (*size)->size == 0) {
      continue;
    }
    // The primary output's CRTC is the one that lists it among its outputs.
    const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info->get());
    const xcb_randr_output_t* outputsEnd = outputs + (*info)->num_outputs;
    const bool primaryHere =
        primary != XCB_NONE && std::find(outputs, outputsEnd, primary) != outputsEnd;
    CrtcTarget target{resources->crtcs[i], (*size)->size, {}, primaryHere};
    if (primaryHere) {
      listing.driving.insert(listing.driving.begin(), std::move(target));
      named.insert(named.begin(), primary);
    } else {
      listing.driving.push_back(std::move(target));
      named.push_back(*outputs);
    }
  }
  if (outputCookie) {
    const auto info =
        Await(randr, &xcb_randr_get_output_info_reply, *outputCookie, "RRGetOutputInfo");
    if (info) {
      const std::string_view name = OutputName(**info);
      if (IsXwaylandOutputName(name)) {
        listing.xwaylandOutput = name;
      }
    } else {
      noteFailure(info.error());
    }
  }
  std::vector<xcb_randr_get_output_info_cookie_t> nameCookies;
  for (const xcb_randr_output_t output : named) {
    nameCookies.push_back(
        xcb_randr_get_output_info(connection, output, resources->configTimestamp));
  }
  for (std::size_t i = 0; i < nameCookies.size(); ++i) {
    const auto info =
        Await(randr, &xcb_randr_get_output_info_reply, nameCookies[i], "RRGetOutputInfo");
    if (info) {
      listing.driving[i].output = OutputName(**info);
    } else {
      noteFailure(info.error());
    }
  }
  if (failure) {
    return std::unexpected(std::move(*failure));
  }
  return listing;
}

xcb_void_cookie_t SendCrtcGamma(const RandRConnection& randr, xcb_randr_crtc_t crtc,
                                std::span<const std::uint16_t> table) {
  const std::size_t size = table.size() / 3;
  return xcb_randr_set_crtc_gamma_checked(randr.connection.get(), crtc,
                                          static_cast<std::uint16_t>(size), table.data(),
                                          table.data() + size, table.data() + 2 * size);
}

std::expected<x11::Reply<xcb_randr_get_crtc_gamma_reply_t>, std::string> ReadCrtcGamma(
    const RandRConnection& randr, xcb_randr_crtc_t crtc) {
  return Await(randr, &xcb_randr_get_crtc_gamma_reply,
               xcb_randr_get_crtc_gamma(randr.connection.get(), crtc), "RRGetCrtcGamma");
}

std::expected<RandRConnection, std::string> ListenForChanges(const std::string& displayName) {
  std::expected<RandRConnection, NoScreen> listener = ConnectRandR(displayName);
  if (!listener) {
    return std::unexpected(std::move(listener.error().detail));
  }
  constexpr std::uint16_t kChanges = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                     XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                     XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;
  const std::expected<void, std::string> selected = CheckRequest(
      *listener,
      xcb_randr_select_input_checked(listener->connection.get(), listener->root, kChanges),
      "RRSelectInput");
  if (!selected) {
    return std::unexpected(selected.error());
  }
  return std::move(*listener);
}

XRandRScreenGamma::XRandRScreenGamma(RandRConnection randr, std::vector<CrtcTarget> driving,
                                     std::optional<RandRConnection> changes)
    : randr_(std::move(randr)), changes_(std::move(changes)) {
  Take(std::move(driving));
}

OutputId XRandRScreenGamma::IdOf(const std::string& name) {
  const auto known = std::find(names_.begin(), names_.end(), name);
  if (known != names_.end()) {
    return static_cast<OutputId>(known - names_.begin()) + 1;
  }
  names_.push_back(name);
  return names_.size();
}

void XRandRScreenGamma::Take(std::vector<CrtcTarget> driving) {
  driving_ = std::move(driving);
  ids_.clear();
  for (const CrtcTarget& target : driving_) {
    ids_.push_back(IdOf(target.output));
  }
}

std::vector<OutputId> XRandRScreenGamma::Outputs() {
  return ids_;
}

std::vector<OutputInfo> XRandRScreenGamma::Listing() {
  std::vector<OutputInfo> listing;
  for (std::size_t i = 0; i < driving_.size(); ++i) {
    listing.push_back(
        OutputInfo{ids_[i], driving_[i].output, driving_[i].primary, driving_[i].gammaSize});
  }
  return listing;
}

const CrtcTarget* XRandRScreenGamma::Find(OutputId output) const {
  const auto found = std::find(ids_.begin(), ids_.end(), output);
  return found != ids_.end() ? &driving_[static_cast<std::size_t>(found - ids_.begin())] : nullptr;
}

std::optional<GammaRamp> XRandRScreenGamma::Capture(OutputId output) {
  const CrtcTarget* target = Find(output);
  if (target == nullptr) {
    return std::nullopt;
  }
  const auto gamma = ReadCrtcGamma(randr_, target->crtc);
  if (!gamma || (*gamma)->size == 0) {
    return std::nullopt;
  }
  const std::size_t size = (*gamma)->size;
  GammaRamp ramp;
  TableToChannel({xcb_randr_get_crtc_gamma_red(gamma->get()), size}, ramp.Channel(0));
  TableToChannel({xcb_randr_get_crtc_gamma_green(gamma->get()), size}, ramp.Channel(1));
  TableToChannel({xcb_randr_get_crtc_gamma_blue(gamma->get()), size}, ramp.Channel(2));
  return ramp;
}

std::vector<bool> XRandRScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  // Every write goes out before the one wait; each answer belongs to its own request.
  std::vector<std::optional<xcb_void_cookie_t>> sent(ramps.size());
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    const CrtcTarget* target = Find(ramps[i].output);
    if (target == nullptr || ramps[i].ramp == nullptr) {
      continue;
    }
    const std::size_t size = target->gammaSize;
    table_.resize(3 * size);
    const std::span<std::uint16_t> table(table_);
    for (ChannelIndex channel = 0; channel < kChannels; ++channel) {
      ChannelToTable(ramps[i].ramp->Channel(channel),
                     table.subspan(static_cast<std::size_t>(channel) * size, size));
    }
    sent[i] = SendCrtcGamma(randr_, target->crtc, table);
  }
  // The first check waits for the server; the others find their answers already read.
  std::vector<bool> accepted(ramps.size(), false);
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    accepted[i] = sent[i] && CheckRequest(randr_, *sent[i], "RRSetCrtcGamma").has_value();
  }
  return accepted;
}

ChangeSource XRandRScreenGamma::Changes() const {
  return changes_ ? ChangeSource(xcb_get_file_descriptor(changes_->connection.get()))
                  : ChangeSource();
}

bool XRandRScreenGamma::TakeChanges() {
  if (!changes_) {
    return false;
  }
  const std::uint8_t screenChange = changes_->firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY;
  const std::uint8_t crtcOrOutputChange = changes_->firstEvent + XCB_RANDR_NOTIFY;
  bool changed = false;
  // Reads what the descriptor holds without blocking, until nothing is left.
  while (const x11::Event event{xcb_poll_for_event(changes_->connection.get())}) {
    const std::uint8_t type = event->response_type & 0x7F;  // the top bit marks a sent event
    changed = changed || type == screenChange || type == crtcOrOutputChange;
  }
  if (changed) {
    if (std::expected<ScreenListing, std::string> now = ListScreen(randr_, AskXwayland::No)) {
      Take(std::move(now->driving));
    }
  }
  return changed;
}

XRandRDisplayGamma::XRandRDisplayGamma(std::string displayName, ChangeWatch watch)
    : displayName_(std::move(displayName)), watch_(watch) {}

OpenedScreen XRandRDisplayGamma::OpenScreen() {
  std::expected<RandRConnection, NoScreen> randr = ConnectRandR(displayName_);
  if (!randr) {
    return std::unexpected(std::move(randr.error()));
  }
  // Listening before the listing: a change in between is in the listing or announced after it.
  std::optional<RandRConnection> changes;
  if (watch_ == ChangeWatch::Watched) {
    // Without the listener the monitors stay as they were at the start.
    if (std::expected<RandRConnection, std::string> listener = ListenForChanges(displayName_)) {
      changes = std::move(*listener);
    }
  }
  std::expected<ScreenListing, std::string> listing = ListScreen(*randr, AskXwayland::Yes);
  if (!listing) {
    return std::unexpected(Unreachable(std::move(listing.error())));
  }
  // Xwayland's gamma only pretends: a screen over it would report ramps taken that never show.
  if (!listing->xwaylandOutput.empty()) {
    return std::unexpected(
        NoScreen{NoScreenReason::Xwayland, "RRGetOutputInfo: output " + listing->xwaylandOutput +
                                               " is Xwayland's, whose gamma changes nothing"});
  }
  return std::make_unique<XRandRScreenGamma>(std::move(*randr), std::move(listing->driving),
                                             std::move(changes));
}

bool CanOpenDisplay(const std::string& displayName) {
  const x11::Connection connection(
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr));
  return xcb_connection_has_error(connection.get()) == 0;
}

}  // namespace dca::x11
