/*
 * Runs the gamma holder, its client and the code that starts it over real Unix sockets, locks and
 * child processes, with an in-memory display behind the holder. The fixtures build on each other:
 * SessionTest provides a runtime directory and paths, HolderTest adds a holder on a thread, and
 * StartTest launches holder processes. ScriptedHolder takes the holder's place where a test needs
 * chosen answers. Forked children leave through _exit, because returning into the test would run
 * the parent's cleanup a second time. Two tests switch users and need root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/GammaHolder.hpp"
#include "platform/linux/wayland/GammaHolderClient.hpp"
#include "platform/linux/wayland/GammaHolderMessages.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"

namespace dca::holder {
namespace {

using namespace std::chrono_literals;

// Serves as user id and group id alike; the tests need an unprivileged identity other than the
// root they run as.
constexpr uid_t kNobody = 65534;

// A fresh directory, removed with everything in it.
class TempDirectory {
 public:
  TempDirectory() {
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and it
    // creates the directory with mode 0700. Tests that let another user in have to widen that
    // first.
    std::string pattern = (std::filesystem::temp_directory_path() / "dca-holder-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  // A copy would remove the directory while the first object still uses it.
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    // The error_code overload reports a failure instead of throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs `body` in a child process as user `uid` (root needed to switch); its exit status, or -1.
int RunAs(uid_t uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once setuid has given up root, setgid would no longer be permitted.
    // Status 100 marks a failed switch, apart from the small codes the bodies return.
    if (setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(100);
    }
    // _exit skips destructors and exit handlers, so the child does not delete the parent's
    // temporary directory.
    _exit(body());
  }
  int status = 0;
  // A child killed by a signal has no exit status and gives -1 as well.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A raw SEQPACKET connection to `path`; holds nothing when it cannot be made.
posix::FileDescriptor RawConnect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts out zeroed, so the bytes after the path terminate it.
  std::copy(path.begin(), path.end(), address.sun_path);
  posix::FileDescriptor fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (fd && connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    fd.reset();
  }
  return fd;
}

// One packet from `fd` within `limit`; nullopt on end of file, error or timeout.
std::optional<Bytes> Receive(int fd, std::chrono::milliseconds limit = 5s) {
  pollfd polled{fd, POLLIN, 0};
  if (poll(&polled, 1, static_cast<int>(limit.count())) <= 0) {
    return std::nullopt;
  }
  // recv on a SEQPACKET socket drops what does not fit. The spare byte lets a packet over the
  // limit show up as too long rather than cut to a permitted size.
  Bytes buffer(kMaxMessageSize + 1);
  const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
  // 0 is the end of the connection; a message of this protocol has at least its header.
  if (got <= 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<std::size_t>(got));
  return buffer;
}

bool Readable(int fd, std::chrono::milliseconds limit) {
  // poll also wakes for a hangup, so true can mean end of file as well as data.
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, static_cast<int>(limit.count())) > 0;
}

// The environment of one session, with a runtime directory of its own.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // SessionHolderPaths takes no arguments and works from the environment, so both variables must
    // be set before it is called. runtime_ already exists here, because members are constructed
    // before the body runs.
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    paths_ = *SessionHolderPaths();
  }

  TempDirectory runtime_;
  HolderPaths paths_;
};

// A holder on a thread of the test, serving an in-memory display with two outputs.
class HolderTest : public SessionTest {
 protected:
  // The order matters: the output is added before the screen opens, the socket listens before the
  // thread starts, and the thread comes last because Run uses holder_ and stop_. Client can
  // connect as soon as the constructor returns; the kernel queues the connection until the holder
  // accepts it.
  HolderTest() {
    second_ = display_.AddOutput(IdentityRamp());
    screen_ = display_.OpenScreen().value_or(nullptr);
    std::optional<posix::FileDescriptor> listener = ListenAt(paths_.socket);
    if (!listener) {
      throw std::runtime_error("cannot listen");
    }
    holder_.emplace(*screen_, std::move(*listener));
    thread_ = std::thread([this] { holder_->Run(stop_.get()); });
  }
  ~HolderTest() override {
    // An eventfd takes an 8-byte integer and turns readable once its counter is above zero, which
    // is the signal for Run to return. The join must come before the members are destroyed, as the
    // thread still uses the holder and the screen.
    const std::uint64_t one = 1;
    static_cast<void>(write(stop_.get(), &one, sizeof(one)));
    thread_.join();
  }

  // Throws on failure because the ASSERT macros work only in functions that return void.
  HolderClient Client() {
    std::optional<HolderClient> client = HolderClient::Connect(paths_.socket);
    if (!client) {
      throw std::runtime_error("cannot connect");
    }
    return std::move(*client);
  }

  // Declaration order is lifetime order: the display refers to the log, the screen comes from the
  // display, and the holder is built over the screen. Destruction runs the other way, so moving a
  // member can leave another one with a dangling reference.
  fake::EventLog log_;
  fake::FakeDisplayGamma display_{log_};
  OutputId second_ = 0;
  std::unique_ptr<ScreenGamma> screen_;
  posix::FileDescriptor stop_{eventfd(0, EFD_CLOEXEC)};
  std::optional<GammaHolder> holder_;
  std::thread thread_;
};

// WAYLAND_DISPLAY may be an absolute path too long for a socket address once it is part of a
// file name; such a session still gets one holder of its own.
TEST(HolderPaths, ADisplayNamedByALongPathStillGetsPathsOfItsOwn) {
  const std::string runtime = "/run/user/1000";
  // The two names differ in their last character alone, so cutting them to a common length would
  // give both displays the same files.
  const std::string longA = "/tmp/" + std::string(120, 'a') + "/wayland-1";
  const std::string longB = "/tmp/" + std::string(120, 'a') + "/wayland-2";
  const std::optional<HolderPaths> a = HolderPathsFor(runtime, longA);
  const std::optional<HolderPaths> again = HolderPathsFor(runtime, longA);
  const std::optional<HolderPaths> b = HolderPathsFor(runtime, longB);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(b.has_value());
  // Strictly less, which leaves room for the terminating zero.
  EXPECT_LT(a->socket.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_EQ(std::filesystem::path(a->socket).parent_path().string(), runtime);
  EXPECT_EQ(a->socket, again->socket) << "every run of the session finds the same holder";
  EXPECT_EQ(a->lock, again->lock);
  EXPECT_NE(a->socket, b->socket) << "two sessions never share a holder";
  EXPECT_NE(a->lock, b->lock);
}

TEST(HolderPaths, OneSocketAndTwoLocksPerWaylandDisplayInTheRuntimeDirectory) {
  struct Case {
    const char* runtime;
    const char* display;
    std::optional<std::string> base;
  };
  const std::string prefix = "display-colour-adjuster-gamma-";
  // Slashes and spaces in the display name turn into underscores while dots stay: ../../etc/x
  // becomes .._.._etc_x, a single file name with no directory step in it. An empty display name
  // counts as wayland-0. A runtime directory that is empty, relative or too long for a socket
  // address yields no paths.
  const std::vector<Case> cases{
      {"/run/user/1000", "wayland-1", "/run/user/1000/" + prefix + "wayland-1"},
      {"/run/user/1000/", "wayland-1", "/run/user/1000/" + prefix + "wayland-1"},
      {"/run/user/1000", "", "/run/user/1000/" + prefix + "wayland-0"},
      {"/run/user/7", "/tmp/c 1/wayland-0", "/run/user/7/" + prefix + "_tmp_c_1_wayland-0"},
      {"/run/user/7", "../../etc/x", "/run/user/7/" + prefix + ".._.._etc_x"},
      {"run/user/1000", "wayland-1", std::nullopt},
      {"", "wayland-1", std::nullopt},
      {"/a-runtime-directory-whose-name-is-long-enough-that-no-socket-address-can-hold-it",
       "wayland-1", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<HolderPaths> paths = HolderPathsFor(c.runtime, c.display);
    ASSERT_EQ(paths.has_value(), c.base.has_value()) << c.runtime << " " << c.display;
    if (paths) {
      EXPECT_EQ(paths->socket, *c.base + ".socket");
      EXPECT_EQ(paths->lock, *c.base + ".lock");
      EXPECT_EQ(paths->startLock, *c.base + ".start");
      std::string directory(c.runtime);
      // An empty runtime directory gives no paths, so back() has a character to look at here.
      // parent_path returns the directory without a trailing slash, hence the trim.
      if (directory.back() == '/') {
        directory.pop_back();
      }
      EXPECT_EQ(std::filesystem::path(paths->socket).parent_path().string(), directory)
          << "no part of WAYLAND_DISPLAY leaves the runtime directory";
    }
  }
}

TEST_F(SessionTest, OneHolderLockAtATimeAcrossProcessesUntilItIsReleased) {
  // The lock has to exclude a second attempt inside the same process too, which fcntl record locks
  // owned by a process would let through.
  std::optional<FileLock> first = FileLock::TryAcquire(paths_.lock);
  ASSERT_TRUE(first.has_value());
  struct stat info {};
  ASSERT_EQ(stat(paths_.lock.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  EXPECT_FALSE(FileLock::TryAcquire(paths_.lock).has_value()) << "same process";
  const pid_t child = fork();
  // The child inherits the parent's open descriptors. It is waited for before first is released,
  // so no inherited copy can keep the lock held at the last check.
  if (child == 0) {
    _exit(FileLock::TryAcquire(paths_.lock).has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";

  first.reset();
  EXPECT_TRUE(FileLock::TryAcquire(paths_.lock).has_value());
}

TEST_F(SessionTest, TheSocketIsOwnerOnlyWhateverTheUmaskAndReplacesALeftOver) {
  { std::ofstream(paths_.socket) << "left over"; }
  // With a umask of 0 nothing is masked from a new file's mode, so the 0600 below has to come from
  // ListenAt. The umask belongs to the whole process and is put back at once.
  const mode_t previous = umask(0);
  std::optional<posix::FileDescriptor> listener = ListenAt(paths_.socket);
  umask(previous);
  ASSERT_TRUE(listener.has_value());
  struct stat info {};
  // lstat looks at the path itself and would not follow a symbolic link to a socket elsewhere.
  ASSERT_EQ(lstat(paths_.socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(HolderTest, ServesTheScreensOutputsRampsAndWrites) {
  HolderClient client = Client();
  const std::optional<std::vector<OutputId>> outputs = client.ListOutputs();
  ASSERT_TRUE(outputs.has_value());
  EXPECT_EQ(*outputs, display_.ConnectedOutputs());
  ASSERT_EQ(outputs->size(), 2U);

  // Two different ramps, so that outputs swapped along the way would show.
  const GammaRamp first = test::SpreadRamp(1);
  const GammaRamp second = test::SpreadRamp(2);
  const std::vector<SetEntry> sets{{(*outputs)[0], first}, {(*outputs)[1], second}};
  EXPECT_EQ(client.SetRamps(sets), (std::vector<bool>{true, true}));
  EXPECT_EQ(display_.OutputRampOf((*outputs)[0]), first);
  EXPECT_EQ(display_.OutputRampOf((*outputs)[1]), second);
  EXPECT_EQ(display_.WriteBatches(), 1) << "one wait for the display for both";

  const std::optional<std::vector<RampEntry>> ramps = client.GetRamps(*outputs);
  ASSERT_TRUE(ramps.has_value());
  EXPECT_EQ(*ramps, (std::vector<RampEntry>{{(*outputs)[0], first}, {(*outputs)[1], second}}));

  // A refused write and an unknown output both come back false, in their places.
  display_.RefuseAppliesTo(second_, true);
  // The accepted write comes first and the two failing ones after it, so the answer must keep both
  // count and order. A refusal is not a protocol error, and the connection survives it.
  const std::vector<SetEntry> mixed{{(*outputs)[0], second}, {second_, first}, {999, first}};
  EXPECT_EQ(client.SetRamps(mixed), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(client.Connected());
}

TEST_F(HolderTest, TheNextClientFindsTheRampsTheLastOneSet) {
  const GammaRamp ramp = test::SpreadRamp(3);
  {
    // The block ends the first client's connection before the next one is made.
    HolderClient window = Client();
    EXPECT_EQ(window.SetRamps(std::vector<SetEntry>{{second_, ramp}}), std::vector<bool>{true});
  }
  HolderScreenGamma next(Client());
  EXPECT_EQ(next.Capture(second_), ramp);
  EXPECT_EQ(display_.OutputRampOf(second_), ramp) << "the window's end changed nothing";
}

// Whether `client` learns of a change within a few seconds, however the holder's broadcast and
// the client's own requests interleave.
bool LearnsOfAChange(HolderClient& client) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Asks before waiting, since the news may already have been read off the socket during an
    // earlier request.
    if (client.TakeChanges()) {
      return true;
    }
    // The wait is capped at 100 ms and its result ignored, because the next pass asks TakeChanges
    // again; the deadline ends the loop.
    static_cast<void>(Readable(client.Descriptor(), 100ms));
  }
  return false;
}

TEST_F(HolderTest, OutputChangesReachEveryClientUnasked) {
  HolderClient watcher = Client();
  HolderClient other = Client();
  // An answered request proves that the holder has accepted the connection, so both clients are
  // known to it before the outputs change.
  ASSERT_TRUE(watcher.ListOutputs().has_value());
  ASSERT_TRUE(other.ListOutputs().has_value());
  EXPECT_FALSE(watcher.TakeChanges());

  const OutputId added = display_.AddOutput(IdentityRamp());
  // The in-memory display has no descriptor: the holder learns of it when it next wakes.
  const std::optional<std::vector<OutputId>> now = other.ListOutputs();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->back(), added);
  EXPECT_TRUE(LearnsOfAChange(watcher)) << "one that asked nothing";
  EXPECT_FALSE(watcher.TakeChanges()) << "told once";
  EXPECT_TRUE(watcher.Connected());
  EXPECT_TRUE(LearnsOfAChange(other)) << "the one that asked";
}

TEST_F(HolderTest, ABadRequestGetsAnErrorAndItsConnectionClosedOthersCarryOn) {
  const Bytes good = EncodeListOutputs();
  // Damage by offset: byte 1 lies in the magic, byte 4 starts the version, byte 8 the length (12
  // becomes 4) and byte 12 the count, which then claims two ids where one follows.
  Bytes badMagic = good;
  badMagic[1] = std::byte{0};
  Bytes otherVersion = good;
  otherVersion[4] = std::byte{2};
  Bytes badLength = EncodeGetRamps(std::vector<OutputId>{1});
  badLength[8] = std::byte{4};
  Bytes badCount = EncodeGetRamps(std::vector<OutputId>{1});
  badCount[12] = std::byte{2};
  // The packet opens with a complete ListOutputs request, so a receiver that looked at the
  // header's bytes alone would take it for a good one.
  Bytes oversized(kMaxMessageSize + 100, std::byte{0x41});
  std::copy(good.begin(), good.end(), oversized.begin());
  struct Case {
    const char* name;
    Bytes packet;
    ErrorCode code;
  };
  const std::vector<Case> cases{
      {"garbage", Bytes(40, std::byte{0xEE}), ErrorCode::Malformed},
      {"wrong magic", badMagic, ErrorCode::Malformed},
      {"version 2", otherVersion, ErrorCode::UnsupportedVersion},
      {"length not the packet's", badLength, ErrorCode::Malformed},
      {"count not the payload's", badCount, ErrorCode::Malformed},
      {"over the size limit", oversized, ErrorCode::Malformed},
      {"an answer sent as a request", EncodeOutputList(std::vector<OutputId>{1}),
       ErrorCode::UnexpectedType},
      {"a payload where none belongs",
       [] {
         Bytes b = EncodeGetRamps(std::vector<OutputId>{});
         b[6] = std::byte{1};  // ListOutputs with GetRamps' payload
         return b;
       }(),
       ErrorCode::Malformed},
  };
  // Connected before the bad requests, so that the final check covers a connection that lived
  // through them.
  HolderClient bystander = Client();
  for (const Case& c : cases) {
    const posix::FileDescriptor fd = RawConnect(paths_.socket);
    ASSERT_TRUE(fd) << c.name;
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the whole
    // test program.
    ASSERT_EQ(send(fd.get(), c.packet.data(), c.packet.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.packet.size()))
        << c.name;
    const std::optional<Bytes> answer = Receive(fd.get());
    ASSERT_TRUE(answer.has_value()) << c.name;
    const std::optional<Header> header = DecodeHeader(*answer);
    ASSERT_TRUE(header.has_value()) << c.name;
    EXPECT_EQ(header->type, MessageType::Error) << c.name;
    EXPECT_EQ(DecodeError(header->payload), c.code) << c.name;
    EXPECT_FALSE(Receive(fd.get()).has_value()) << c.name << ": connection still open";
  }
  EXPECT_EQ(bystander.ListOutputs(), display_.ConnectedOutputs());
  EXPECT_TRUE(display_.Applies().empty());
}

TEST_F(HolderTest, AnotherUserCannotConnectNorBeServedThroughAWidenedSocket) {
  ASSERT_EQ(geteuid(), 0U) << "switching to another user needs root; run the tests as root";
  // The runtime directory lets everyone through, so that only the socket's mode stands guard.
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0755), 0);
  const std::string socket = paths_.socket;
  // Connecting to a Unix socket needs write permission on its file, which mode 0600 denies to
  // others with EACCES. Another cause of failure gives 1, so it does not pass for a refusal.
  const int notPermitted = RunAs(kNobody, [&socket] {
    const posix::FileDescriptor fd = RawConnect(socket);
    return !fd && errno == EACCES ? 0 : 1;
  });
  EXPECT_EQ(notPermitted, 0) << "the owner-only socket let another user connect";

  // Past the mode, the holder itself refuses: the connection closes before any answer.
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  const int refused = RunAs(kNobody, [&socket] {
    const posix::FileDescriptor fd = RawConnect(socket);
    if (!fd) {
      return 2;
    }
    const Bytes request = EncodeListOutputs();
    // The holder may have closed the connection already, so a failed send is no verdict; the recv
    // below decides.
    static_cast<void>(send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL));
    Bytes buffer(kMaxMessageSize);
    pollfd polled{fd.get(), POLLIN, 0};
    if (poll(&polled, 1, 5000) <= 0) {
      return 3;  // neither closed nor answered
    }
    // End of file (0) and an error such as a reset (-1) both count as refusal; received bytes
    // would mean an answer.
    return recv(fd.get(), buffer.data(), buffer.size(), 0) <= 0 ? 0 : 1;
  });
  EXPECT_EQ(refused, 0) << "1: answered, 2: no connection at all, 3: left hanging";
  EXPECT_EQ(Client().ListOutputs(), display_.ConnectedOutputs()) << "still serving its user";
}

// A stand-in holder on a thread that answers every request with the packets it is given.
class ScriptedHolder {
 public:
  ScriptedHolder(const std::string& path, std::vector<Bytes> answers)
      : answers_(std::move(answers)) {
    // Listening starts before the thread does, so a client can connect right after construction.
    listener_ = std::move(*ListenAt(path));
    thread_ = std::thread([this] {
      // Serves one connection: it waits for a first request, then sends the whole script. Later
      // requests are read and left unanswered.
      const posix::FileDescriptor client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client || !Receive(client.get()).has_value()) {
        return;
      }
      for (const Bytes& answer : answers_) {
        static_cast<void>(send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL));
      }
      // Stay connected until the client gives up, so that the client sees no end of file.
      while (Receive(client.get(), 10s).has_value()) {
      }
    });
  }
  ScriptedHolder(const ScriptedHolder&) = delete;
  ScriptedHolder& operator=(const ScriptedHolder&) = delete;
  // The thread ends once its client has disconnected or stayed silent for 10 s. Tests declare the
  // client after the holder, so it is destroyed first and the join need not wait out that time.
  ~ScriptedHolder() { thread_.join(); }

 private:
  std::vector<Bytes> answers_;
  posix::FileDescriptor listener_;
  std::thread thread_;
};

TEST_F(SessionTest, AClientGivesUpOnAHolderThatAnswersWrongly) {
  const GammaRamp ramp = test::SpreadRamp(4);
  // Both packets are otherwise valid answers to ListOutputs, so the changed byte alone makes them
  // wrong.
  Bytes badMagic = EncodeOutputList(std::vector<OutputId>{1});
  badMagic[0] = std::byte{0};
  Bytes otherVersion = EncodeOutputList(std::vector<OutputId>{1});
  otherVersion[4] = std::byte{9};
  struct Case {
    const char* name;
    std::vector<Bytes> answers;
    std::function<bool(HolderClient&)> ask;  // true when the call failed as it should
  };
  const auto list = [](HolderClient& c) { return !c.ListOutputs().has_value(); };
  // Ramps for output 2 when 1 was asked, or one result for two ramps, are well formed on the wire;
  // the client has to compare the answer with its own request. With an empty script the connection
  // stays open in silence, and the client itself must end the wait.
  const std::vector<Case> cases{
      {"an error", {EncodeError(ErrorCode::Malformed)}, list},
      {"the wrong answer", {EncodeSetResults({true})}, list},
      {"a bad magic", {badMagic}, list},
      {"another version", {otherVersion}, list},
      {"ramps of other outputs",
       {EncodeRamps(std::vector<RampEntry>{{2, ramp}})},
       [](HolderClient& c) { return !c.GetRamps(std::vector<OutputId>{1}).has_value(); }},
      {"fewer ramps than asked",
       {EncodeRamps(std::vector<RampEntry>{{1, std::nullopt}})},
       [](HolderClient& c) {
         return !c.GetRamps(std::vector<OutputId>{1, 2}).has_value();
       }},
      {"fewer results than ramps",
       {EncodeSetResults({true})},
       [&ramp](HolderClient& c) {
         return !c.SetRamps(std::vector<SetEntry>{{1, ramp}, {2, ramp}}).has_value();
       }},
      {"no answer at all", {}, list},
  };
  for (const Case& c : cases) {
    ScriptedHolder holder(paths_.socket, c.answers);
    std::optional<HolderClient> client = HolderClient::Connect(paths_.socket);
    ASSERT_TRUE(client.has_value()) << c.name;
    // Remembered before the failure, to show afterwards that the number has not changed.
    const int fd = client->Descriptor();
    EXPECT_TRUE(c.ask(*client)) << c.name;
    EXPECT_FALSE(client->Connected()) << c.name;
    EXPECT_TRUE(client->TakeChanges()) << c.name << ": the screen's outputs are gone";
    // The descriptor a window watches stays open and quiet: no busy loop on a dead holder.
    EXPECT_EQ(client->Descriptor(), fd) << c.name;
    // F_GETFD gives -1 on a closed descriptor, so this shows that it is still open and also that
    // it is not passed on to executed programs.
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << c.name;
    EXPECT_FALSE(Readable(fd, 50ms)) << c.name;
    EXPECT_FALSE(client->ListOutputs().has_value()) << c.name << ": broken for good";
  }
}

TEST_F(SessionTest, AChangeThatArrivesBeforeTheAnswerIsKeptForLater) {
  ScriptedHolder holder(paths_.socket,
                        {EncodeChanged(), EncodeOutputList(std::vector<OutputId>{5, 6})});
  std::optional<HolderClient> client = HolderClient::Connect(paths_.socket);
  ASSERT_TRUE(client.has_value());
  // The client has to get past the Changed packet to find the list behind it.
  EXPECT_EQ(client->ListOutputs(), (std::vector<OutputId>{5, 6}));
  EXPECT_TRUE(client->Connected());
  // The news was read off the socket while waiting; the window must still be woken for it.
  EXPECT_TRUE(Readable(client->Descriptor(), 0ms));
  EXPECT_TRUE(client->TakeChanges());
  // Taking the change also clears the wakeup; a descriptor left readable would keep waking the
  // window for nothing.
  EXPECT_FALSE(Readable(client->Descriptor(), 50ms));
  EXPECT_FALSE(client->TakeChanges());
}

TEST_F(SessionTest, AClientTalksOnlyToAHolderOfItsOwnUser) {
  ASSERT_EQ(geteuid(), 0U) << "switching to another user needs root; run the tests as root";
  // The other user has to create a socket file in here, which needs write permission on the
  // directory.
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0777), 0);
  int readyFds[2];
  ASSERT_EQ(pipe(readyFds), 0);
  posix::FileDescriptor readyRead(readyFds[0]);
  posix::FileDescriptor readyWrite(readyFds[1]);
  const std::string socket = paths_.socket;
  // Another user's process listens where the holder would.
  const pid_t child = fork();
  if (child == 0) {
    readyRead.reset();
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(100);
    }
    std::optional<posix::FileDescriptor> listener = ListenAt(socket);
    // Opens the socket to others, so that the refusal below rests on who listens and not on the
    // file's mode.
    chmod(socket.c_str(), 0666);
    // Sent after ListenAt and chmod, so the parent does not try to connect before both are done.
    static_cast<void>(posix::WriteRetrying(readyWrite.get(), "R", 1));
    if (listener) {
      const int fd = accept(listener->get(), nullptr, nullptr);
      static_cast<void>(Receive(fd, 5s));
    }
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read return
  // 0 instead of blocking forever.
  readyWrite.reset();
  char byte = 0;
  ASSERT_EQ(read(readyRead.get(), &byte, 1), 1);
  readyRead.reset();
  EXPECT_FALSE(HolderClient::Connect(socket).has_value());
  // The child may still be waiting in accept or Receive. The waitpid after the signal keeps it
  // from staying behind as a zombie.
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

// Starting holders as the program does, with a test holder over an in-memory display.
class StartTest : public SessionTest {
 protected:
  ~StartTest() override {
    // Holders outlive their clients, so the ones a test started are stopped here. This runs before
    // the base class removes the runtime directory, while the file that Starts reads still exists.
    for (const pid_t pid : Starts()) {
      kill(pid, SIGTERM);
    }
  }

  // Process ids of the holders started so far, read from holder-starts in the runtime directory.
  // If that file does not exist, the stream fails at the first read and the list is empty.
  [[nodiscard]] std::vector<pid_t> Starts() const {
    std::vector<pid_t> pids;
    std::ifstream in(runtime_.Path() + "/holder-starts");
    for (pid_t pid = 0; in >> pid;) {
      pids.push_back(pid);
    }
    return pids;
  }

  [[nodiscard]] static HolderLaunch Launch(const char* mode) {
    // DCA_TEST_GAMMA_HOLDER is a macro that names the program to launch; mode is its one argument.
    return HolderLaunch{DCA_TEST_GAMMA_HOLDER, {mode}};
  }
};

TEST_F(StartTest, TheFirstRunStartsTheHolderAndTheNextOnesFindIt) {
  HolderConnection first = ConnectOrStart(paths_, Launch("serve"));
  ASSERT_EQ(first.start, HolderStart::Ready);
  ASSERT_TRUE(first.client.has_value());
  ASSERT_EQ(Starts().size(), 1U);
  const std::optional<std::vector<OutputId>> outputs = first.client->ListOutputs();
  ASSERT_TRUE(outputs.has_value());
  ASSERT_EQ(outputs->size(), 2U);
  const GammaRamp ramp = test::SpreadRamp(5);
  EXPECT_EQ(first.client->SetRamps(std::vector<SetEntry>{{outputs->back(), ramp}}),
            std::vector<bool>{true});
  first.client.reset();  // the window closes

  // Gets the same launch as the first run and so could start a holder too; finding the ramp set
  // earlier requires reaching the one already running.
  HolderDisplayGamma service(paths_, Launch("serve"));
  const std::unique_ptr<ScreenGamma> next = service.OpenScreen().value_or(nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Outputs(), *outputs);
  EXPECT_EQ(next->Capture(outputs->back()), ramp) << "the holder kept the ramp for the next run";
  EXPECT_EQ(Starts().size(), 1U) << "a second holder started";
}

TEST_F(StartTest, RunsThatStartAtOnceShareOneHolder) {
  constexpr int kRuns = 4;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    // The loop forks all children before the first one is waited for, so their ConnectOrStart
    // calls compete.
    const pid_t child = fork();
    if (child == 0) {
      HolderConnection connection = ConnectOrStart(paths_, Launch("serve"));
      const bool served = connection.client && connection.client->ListOutputs().has_value();
      // _exit keeps the child from running ~StartTest, which would send SIGTERM to the holder the
      // others are using.
      _exit(served ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Starts().size(), 1U);
}

TEST_F(StartTest, AStartThatCannotServeSaysWhy) {
  struct Case {
    const char* name;
    HolderLaunch launch;
    NoScreenReason reason;
  };
  // The first two run the test holder in modes that do not serve, the third names a path with no
  // program behind it. A compositor without gamma control gets a reason of its own, while the
  // other two failures share NoDisplay.
  const std::vector<Case> cases{
      {"compositor without gamma control", Launch("no-protocol"),
       NoScreenReason::DesktopGivesNoGamma},
      {"holder that fails", Launch("no-such-mode"), NoScreenReason::NoDisplay},
      {"program that is not there", HolderLaunch{runtime_.Path() + "/missing", {}},
       NoScreenReason::NoDisplay},
  };
  for (const Case& c : cases) {
    HolderDisplayGamma service(paths_, c.launch);
    const OpenedScreen opened = service.OpenScreen();
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().reason, c.reason) << c.name;
    EXPECT_FALSE(opened.error().detail.empty()) << c.name;
  }
  // Without paths there is no place for a socket, so opening must fail although the launch itself
  // is a working one.
  HolderDisplayGamma withoutRuntime(std::nullopt, Launch("serve"));
  EXPECT_FALSE(withoutRuntime.OpenScreen().has_value());
  // Neither the program that is not there nor the service without paths can add a process id,
  // which leaves the first two cases.
  EXPECT_TRUE(Starts().size() <= 2U) << "only the two test holders ran";
}

}  // namespace
}  // namespace dca::holder
