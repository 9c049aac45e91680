#include "platform/linux/x11/XRandRGamma.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/Resample.hpp"
#include "platform/linux/x11/XRandRGamma_internal.hpp"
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

// The two tables are tried in turn, then the bare number. With a RandR first error of 147, code 3
// gives BadWindow, 148 gives BadRRCrtc and 152 gives "error 152". A first error of 0 turns the
// RandR table off.
std::string ErrorName(std::uint8_t code, std::uint8_t randrFirstError) {
  if (code >= 1 && code < kCoreErrors.size()) {
    return std::string(kCoreErrors[code]);
  }
  // The subtraction is done in int, and the test before it keeps the result from being negative,
  // so the cast to an index below is in range.
  if (randrFirstError != 0 && code >= randrFirstError &&
      code - randrFirstError < static_cast<int>(kRandRErrors.size())) {
    return std::string(kRandRErrors[static_cast<std::size_t>(code - randrFirstError)]);
  }
  return "error " + std::to_string(code);
}

NoScreen Unreachable(Error error) {
  return NoScreen{NoScreenReason::NoDisplay, std::move(error)};
}

Error CannotConnect(const std::string& displayName, int error) {
  const char* fromEnvironment = std::getenv("DISPLAY");
  const std::string shown =
      !displayName.empty() ? displayName : (fromEnvironment != nullptr ? fromEnvironment : "");
  if (shown.empty()) {
    return {"connect to a display", "DISPLAY is not set"};
  }
  Error failure{"connect to display " + shown, {}};
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      failure.why = "not a display name";
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      failure.why = "no such screen";
      break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      failure.why = "out of memory";
      break;
    default:
      failure.why = "no X server there let it in";
      break;
  }
  return failure;
}

// The reply to `cookie`, or what the refusal says.
template <class Reply, class Cookie>
std::expected<x11::Reply<Reply>, Error> Await(const RandRConnection& randr,
                                              Reply* (*fetch)(xcb_connection_t*, Cookie,
                                                              xcb_generic_error_t**),
                                              Cookie cookie, std::string_view request) {
  xcb_generic_error_t* raw = nullptr;
  x11::Reply<Reply> reply(fetch(randr.connection.get(), cookie, &raw));
  const XcbError error(raw);
  if (reply == nullptr) {
    return std::unexpected(Refusal(request, error.get(), randr));
  }
  return reply;
}

// Keeps the first refusal among answers that are all collected, also after a refusal, so that
// none is left behind in XCB.
class FirstRefusal {
 public:
  // Whether `answer` came; a refusal is kept when it is the first.
  template <class T>
  bool Came(const std::expected<T, Error>& answer) {
    if (!answer && first_) {
      first_ = std::unexpected(answer.error());
    }
    return answer.has_value();
  }
  [[nodiscard]] const std::expected<void, Error>& Outcome() const { return first_; }

 private:
  std::expected<void, Error> first_;
};

// The ids are copied out of the server's reply, so they stay usable after the reply is freed. The
// timestamp goes back to the server with each later info request.
struct Resources {
  std::vector<xcb_randr_crtc_t> crtcs;
  std::vector<xcb_randr_output_t> outputs;
  xcb_timestamp_t configTimestamp = 0;
};

// A template because XCB gives the current and the probing listing separate reply types with the
// same field names; the caller passes the arrays, whose accessors differ too.
template <class Reply>
Resources ResourcesOf(const Reply& reply, const xcb_randr_crtc_t* crtcs,
                      const xcb_randr_output_t* outputs) {
  return Resources{{crtcs, crtcs + reply.num_crtcs},
                   {outputs, outputs + reply.num_outputs},
                   reply.config_timestamp};
}

// The view points into the reply and has no terminating null: it must be copied before the reply
// is freed.
std::string_view OutputName(const xcb_randr_get_output_info_reply_t& info) {
  return {reinterpret_cast<const char*>(xcb_randr_get_output_info_name(&info)),
          static_cast<std::size_t>(xcb_randr_get_output_info_name_length(&info))};
}

std::expected<Resources, Error> AwaitResources(const RandRConnection& randr) {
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

// The questions about every CRTC, and about the first output when Xwayland is asked for, sent
// at once and then collected: one wait for the server instead of two per CRTC (a server lists
// a dozen or more, most idle).
struct CrtcQuestions {
  std::vector<xcb_randr_get_crtc_info_cookie_t> infos;
  std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> sizes;
  std::optional<xcb_randr_get_output_info_cookie_t> firstOutput;
};

CrtcQuestions AskAboutCrtcs(const RandRConnection& randr, const Resources& resources,
                            AskXwayland ask) {
  xcb_connection_t* connection = randr.connection.get();
  CrtcQuestions questions;
  for (const xcb_randr_crtc_t crtc : resources.crtcs) {
    questions.infos.push_back(xcb_randr_get_crtc_info(connection, crtc, resources.configTimestamp));
    questions.sizes.push_back(xcb_randr_get_crtc_gamma_size(connection, crtc));
  }
  // Xwayland names every output after itself, so the first one tells: a server builds each
  // output's answer (modes and all) slowly enough that asking every output would cost a
  // command-line run a twentieth of its time.
  if (ask == AskXwayland::Yes && !resources.outputs.empty()) {
    questions.firstOutput =
        xcb_randr_get_output_info(connection, resources.outputs.front(), resources.configTimestamp);
  }
  return questions;
}

xcb_randr_output_t CollectPrimary(const RandRConnection& randr,
                                  std::optional<xcb_randr_get_output_primary_cookie_t> question,
                                  FirstRefusal& refusals) {
  if (!question) {
    return XCB_NONE;
  }
  const auto reply =
      Await(randr, &xcb_randr_get_output_primary_reply, *question, "RRGetOutputPrimary");
  return refusals.Came(reply) ? (*reply)->output : XCB_NONE;
}

// The CRTCs that drive an output and have a gamma table, each with the output it is named
// after, which is asked for its name once every CRTC has answered.
struct DrivingCrtcs {
  std::vector<CrtcTarget> targets;
  std::vector<xcb_randr_output_t> namedAfter;  // one for each of targets

  void Add(CrtcTarget target, xcb_randr_output_t output) {
    const std::size_t at = target.primary ? 0 : targets.size();
    targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(at), std::move(target));
    namedAfter.insert(namedAfter.begin() + static_cast<std::ptrdiff_t>(at), output);
  }
};

DrivingCrtcs CollectDriving(const RandRConnection& randr, const Resources& resources,
                            const CrtcQuestions& questions, xcb_randr_output_t primary,
                            FirstRefusal& refusals) {
  DrivingCrtcs driving;
  for (std::size_t i = 0; i < resources.crtcs.size(); ++i) {
    const auto info =
        Await(randr, &xcb_randr_get_crtc_info_reply, questions.infos[i], "RRGetCrtcInfo");
    const auto size = Await(randr, &xcb_randr_get_crtc_gamma_size_reply, questions.sizes[i],
                            "RRGetCrtcGammaSize");
    if (!refusals.Came(info) || !refusals.Came(size) || (*info)->num_outputs == 0 ||
        (*size)->size == 0) {
      continue;
    }
    // The primary output's CRTC is the one that lists it among its outputs.
    const std::span<const xcb_randr_output_t> outputs(xcb_randr_get_crtc_info_outputs(info->get()),
                                                      (*info)->num_outputs);
    const bool primaryHere =
        primary != XCB_NONE && std::ranges::find(outputs, primary) != outputs.end();
    driving.Add(CrtcTarget{resources.crtcs[i], (*size)->size, {}, primaryHere},
                primaryHere ? primary : outputs.front());
  }
  return driving;
}

std::string CollectXwaylandOutput(const RandRConnection& randr,
                                  std::optional<xcb_randr_get_output_info_cookie_t> question,
                                  FirstRefusal& refusals) {
  if (!question) {
    return {};
  }
  const auto info = Await(randr, &xcb_randr_get_output_info_reply, *question, "RRGetOutputInfo");
  if (!refusals.Came(info)) {
    return {};
  }
  const std::string_view name = OutputName(**info);
  return IsXwaylandOutputName(name) ? std::string(name) : std::string();
}

void NameOutputs(const RandRConnection& randr, xcb_timestamp_t configTimestamp,
                 DrivingCrtcs& driving, FirstRefusal& refusals) {
  std::vector<xcb_randr_get_output_info_cookie_t> questions;
  for (const xcb_randr_output_t output : driving.namedAfter) {
    questions.push_back(xcb_randr_get_output_info(randr.connection.get(), output, configTimestamp));
  }
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const auto info =
        Await(randr, &xcb_randr_get_output_info_reply, questions[i], "RRGetOutputInfo");
    if (refusals.Came(info)) {
      driving.targets[i].output = OutputName(**info);
    }
  }
}

// A second connection to the display that only hears RandR's change events. The connection of
// the requests does not carry them, so that no call reads news while it waits for a reply: the
// descriptor of this one turns readable for every change, whatever the program was doing.
std::expected<RandRConnection, Error> ListenForChanges(const std::string& displayName) {
  std::expected<RandRConnection, NoScreen> listener = ConnectRandR(displayName);
  if (!listener) {
    return std::unexpected(std::move(listener.error().error));
  }
  constexpr std::uint16_t kChanges = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                     XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                     XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;
  const std::expected<void, Error> selected = CheckRequest(
      *listener,
      xcb_randr_select_input_checked(listener->connection.get(), listener->root, kChanges),
      "RRSelectInput");
  if (!selected) {
    return std::unexpected(selected.error());
  }
  return std::move(*listener);
}

// The change listener of a watched screen; without one, which the log hears of, the monitors
// stay as they were at the start.
std::optional<RandRConnection> ListenOrSayWhy(Log& log, const std::string& displayName) {
  std::expected<RandRConnection, Error> listener = ListenForChanges(displayName);
  if (!listener) {
    log.Write(listener.error().Text() + ": monitors switched on or off go unnoticed");
    return std::nullopt;
  }
  return std::move(*listener);
}

std::expected<GammaRamp, Error> RampOf(const xcb_randr_get_crtc_gamma_reply_t& gamma) {
  const std::size_t size = gamma.size;
  if (size == 0) {
    return std::unexpected(Error{"RRGetCrtcGamma", "the CRTC has no gamma table"});
  }
  GammaRamp ramp;
  TableToChannel({xcb_randr_get_crtc_gamma_red(&gamma), size}, ramp.Channel(0));
  TableToChannel({xcb_randr_get_crtc_gamma_green(&gamma), size}, ramp.Channel(1));
  TableToChannel({xcb_randr_get_crtc_gamma_blue(&gamma), size}, ramp.Channel(2));
  return ramp;
}

/// The screen's gamma over RandR, one output per CRTC that drives a monitor, known by the name of
/// the output that CRTC drives. With a change listener, its RandR events tell of monitors
/// switched on or off and of mode changes; Changes() turns readable when they arrive. Without
/// one, it tells of none.
class XRandRScreenGamma final : public ScreenGamma {
 public:
  XRandRScreenGamma(Log& log, RandRConnection randr, std::vector<CrtcTarget> driving,
                    std::optional<RandRConnection> changes)
      : log_(log),
        randr_(std::move(randr)),
        driving_(std::move(driving)),
        changes_(std::move(changes)) {}

  /// The outputs' names, the primary output and the CRTCs' gamma sizes.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

 private:
  /// The CRTC that drives the output called `name` as last listed.
  [[nodiscard]] std::expected<const CrtcTarget*, Error> Find(std::string_view name) const;
  /// Sends `ramp` to its output's CRTC without waiting for the answer.
  [[nodiscard]] std::expected<xcb_void_cookie_t, Error> Send(const OutputRamp& ramp);
  /// Reads every event the listener holds, without blocking; true when any tells of a change.
  [[nodiscard]] bool ReadChangeEvents();
  /// Lists the CRTCs again; on a refusal the log hears why and the last listing stays.
  void Relist();

  Log& log_;
  RandRConnection randr_;
  std::vector<CrtcTarget> driving_;
  std::optional<RandRConnection> changes_;
  std::vector<std::uint16_t> table_;  // reused between writes: XCB has sent it when it returns
};

std::vector<OutputInfo> XRandRScreenGamma::Listing() {
  std::vector<OutputInfo> listing;
  for (const CrtcTarget& target : driving_) {
    listing.push_back(OutputInfo{target.output, target.primary, target.gammaSize, false});
  }
  return listing;
}

std::expected<const CrtcTarget*, Error> XRandRScreenGamma::Find(std::string_view name) const {
  const auto found = std::ranges::find(driving_, name, &CrtcTarget::output);
  if (found == driving_.end()) {
    return std::unexpected(Error{"find output " + std::string(name), "no CRTC drives it"});
  }
  return &*found;
}

std::expected<GammaRamp, Error> XRandRScreenGamma::Capture(std::string_view name) {
  const std::expected<const CrtcTarget*, Error> target = Find(name);
  if (!target) {
    return std::unexpected(target.error());
  }
  const auto gamma = ReadCrtcGamma(randr_, (*target)->crtc);
  if (!gamma) {
    return std::unexpected(gamma.error());
  }
  return RampOf(**gamma);
}

std::expected<xcb_void_cookie_t, Error> XRandRScreenGamma::Send(const OutputRamp& ramp) {
  const std::expected<const CrtcTarget*, Error> target = Find(ramp.name);
  if (!target) {
    return std::unexpected(target.error());
  }
  if (ramp.ramp == nullptr) {
    return std::unexpected(Error{"RRSetCrtcGamma", "no ramp to send"});
  }
  const std::size_t size = (*target)->gammaSize;
  table_.resize(3 * size);
  const std::span<std::uint16_t> table(table_);
  for (ChannelIndex channel = 0; channel < kChannels; ++channel) {
    ChannelToTable(ramp.ramp->Channel(channel),
                   table.subspan(static_cast<std::size_t>(channel) * size, size));
  }
  return SendCrtcGamma(randr_, (*target)->crtc, table);
}

std::vector<Applied> XRandRScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  // Every write goes out before the one wait; each answer belongs to its own request.
  std::vector<std::expected<xcb_void_cookie_t, Error>> sent;
  sent.reserve(ramps.size());
  for (const OutputRamp& ramp : ramps) {
    sent.push_back(Send(ramp));
  }
  // The first check waits for the server; the others find their answers already read.
  std::vector<Applied> answers;
  answers.reserve(ramps.size());
  for (const std::expected<xcb_void_cookie_t, Error>& request : sent) {
    answers.push_back(request ? CheckRequest(randr_, *request, "RRSetCrtcGamma")
                              : Applied(std::unexpected(request.error())));
  }
  return answers;
}

// The descriptor still belongs to the listener's connection, so it is usable only as long as this
// object lives. Without a listener the source is an empty one.
ChangeSource XRandRScreenGamma::Changes() const {
  return changes_ ? ChangeSource(xcb_get_file_descriptor(changes_->connection.get()))
                  : ChangeSource();
}

bool XRandRScreenGamma::ReadChangeEvents() {
  const std::uint8_t screenChange = changes_->firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY;
  const std::uint8_t crtcOrOutputChange = changes_->firstEvent + XCB_RANDR_NOTIFY;
  bool changed = false;
  while (const x11::Event event{xcb_poll_for_event(changes_->connection.get())}) {
    const std::uint8_t type = event->response_type & 0x7F;  // the top bit marks a sent event
    changed = changed || type == screenChange || type == crtcOrOutputChange;
  }
  return changed;
}

void XRandRScreenGamma::Relist() {
  std::expected<ScreenListing, Error> now = ListScreen(randr_, AskXwayland::No);
  if (!now) {
    log_.Write(now.error().Text() + ": the outputs stay as last listed");
    return;
  }
  driving_ = std::move(now->driving);
}

bool XRandRScreenGamma::TakeChanges() {
  // The listing waits on the connection of the requests, which hears no events: whatever
  // arrives meanwhile waits on the listener's descriptor.
  if (!changes_ || !ReadChangeEvents()) {
    return false;
  }
  Relist();
  return true;
}

}  // namespace

Error Refusal(std::string_view request, const xcb_generic_error_t* error,
              const RandRConnection& randr) {
  return Error{std::string(request), error != nullptr
                                         ? ErrorName(error->error_code, randr.firstError)
                                         : std::string("the connection broke")};
}

std::expected<void, Error> CheckRequest(const RandRConnection& randr, xcb_void_cookie_t cookie,
                                        std::string_view request) {
  const XcbError error(xcb_request_check(randr.connection.get(), cookie));
  // A broken connection answers nothing, not even an error.
  if (error != nullptr || xcb_connection_has_error(randr.connection.get()) != 0) {
    return std::unexpected(Refusal(request, error.get(), randr));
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
    return std::unexpected(Unreachable({"QueryExtension", "the connection broke"}));
  }
  if (extension->present == 0) {
    return std::unexpected(Unreachable({"QueryExtension", "the server has no RANDR"}));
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
    return std::unexpected(
        Unreachable({"RRQueryVersion", "RandR " + std::to_string(major) + "." +
                                           std::to_string(minor) + " has no CRTC gamma"}));
  }
  randr.current = major > 1 || minor >= 3;
  return randr;
}

std::expected<ScreenListing, Error> ListScreen(const RandRConnection& randr, AskXwayland ask) {
  xcb_connection_t* connection = randr.connection.get();
  std::optional<xcb_randr_get_output_primary_cookie_t> primaryQuestion;
  if (randr.current) {
    primaryQuestion = xcb_randr_get_output_primary(connection, randr.root);  // with the listing
  }
  const std::expected<Resources, Error> resources = AwaitResources(randr);
  if (!resources) {
    if (primaryQuestion) {
      xcb_discard_reply(connection, primaryQuestion->sequence);
    }
    return std::unexpected(resources.error());
  }
  const CrtcQuestions questions = AskAboutCrtcs(randr, *resources, ask);
  FirstRefusal refusals;
  const xcb_randr_output_t primary = CollectPrimary(randr, primaryQuestion, refusals);
  DrivingCrtcs driving = CollectDriving(randr, *resources, questions, primary, refusals);
  ScreenListing listing;
  listing.xwaylandOutput = CollectXwaylandOutput(randr, questions.firstOutput, refusals);
  NameOutputs(randr, resources->configTimestamp, driving, refusals);
  if (!refusals.Outcome()) {
    return std::unexpected(refusals.Outcome().error());
  }
  listing.driving = std::move(driving.targets);
  return listing;
}

// The table holds red, then green, then blue, equally long: 768 entries are three runs of 256. The
// length must be the CRTC's own gamma size times three, as the server refuses another size. Does
// not wait; the cookie is for CheckRequest.
xcb_void_cookie_t SendCrtcGamma(const RandRConnection& randr, xcb_randr_crtc_t crtc,
                                std::span<const std::uint16_t> table) {
  const std::size_t size = table.size() / 3;
  return xcb_randr_set_crtc_gamma_checked(randr.connection.get(), crtc,
                                          static_cast<std::uint16_t>(size), table.data(),
                                          table.data() + size, table.data() + 2 * size);
}

std::expected<x11::Reply<xcb_randr_get_crtc_gamma_reply_t>, Error> ReadCrtcGamma(
    const RandRConnection& randr, xcb_randr_crtc_t crtc) {
  return Await(randr, &xcb_randr_get_crtc_gamma_reply,
               xcb_randr_get_crtc_gamma(randr.connection.get(), crtc), "RRGetCrtcGamma");
}

std::unique_ptr<ScreenGamma> ScreenOverCrtcs(Log& log, RandRConnection randr,
                                             std::vector<CrtcTarget> driving) {
  return std::make_unique<XRandRScreenGamma>(log, std::move(randr), std::move(driving),
                                             std::nullopt);
}

XRandRDisplayGamma::XRandRDisplayGamma(Log& log, std::string displayName, ChangeWatch watch)
    : log_(log), displayName_(std::move(displayName)), watch_(watch) {}

OpenedScreen XRandRDisplayGamma::OpenScreen() {
  std::expected<RandRConnection, NoScreen> randr = ConnectRandR(displayName_);
  if (!randr) {
    return std::unexpected(std::move(randr.error()));
  }
  // Listening before the listing: a change in between is in the listing or announced after it.
  std::optional<RandRConnection> changes;
  if (watch_ == ChangeWatch::Watched) {
    changes = ListenOrSayWhy(log_, displayName_);
  }
  std::expected<ScreenListing, Error> listing = ListScreen(*randr, AskXwayland::Yes);
  if (!listing) {
    return std::unexpected(Unreachable(std::move(listing.error())));
  }
  // Xwayland's gamma only pretends: a screen over it would report ramps taken that never show.
  if (!listing->xwaylandOutput.empty()) {
    return std::unexpected(NoScreen{
        NoScreenReason::Xwayland,
        {"RRGetOutputInfo",
         "output " + listing->xwaylandOutput + " is Xwayland's, whose gamma changes nothing"}});
  }
  return std::make_unique<XRandRScreenGamma>(log_, std::move(*randr), std::move(listing->driving),
                                             std::move(changes));
}

}  // namespace dca::x11
