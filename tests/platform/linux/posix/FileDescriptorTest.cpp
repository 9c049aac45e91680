/*
 * Checks the owner of a file descriptor and the two calls that read and write through one, against
 * real pipes and an eventfd. Ownership is followed by noting the raw numbers first and asking the
 * kernel afterwards whether they are still open. The calls are checked for answering true only
 * when the whole count went through, and for going on after a signal. The signal test changes the
 * process's SIGUSR1 handler for a while and puts the old one back before it judges the result.
 */
#include "platform/linux/posix/FileDescriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

namespace dca::posix {
namespace {

using namespace std::chrono_literals;

// Asks for the descriptor's flags, which fails on a closed number and changes nothing on an open
// one. The kernel hands numbers out again, so the answer is only good while nothing else has been
// opened since.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// Both ends have owners, so they are closed even when an assertion leaves a test early.
struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

// Gives two empty owners when the pipe cannot be made.
Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return {};
  }
  return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

TEST(FileDescriptorTest, ClosesOnceWhenDroppedOrReplacedAndNotAfterRelease) {
  Pipe p = MakePipe();
  // Noted while the owners still hold them, since an owner that has been moved from or released no
  // longer knows its number.
  const int readFd = p.read.get();
  const int writeFd = p.write.get();
  {
    const FileDescriptor moved(std::move(p.read));
    EXPECT_FALSE(p.read);
    EXPECT_TRUE(IsOpen(readFd));
  }
  EXPECT_FALSE(IsOpen(readFd)) << "the last holder closes it";

  const int released = p.write.release();
  EXPECT_EQ(released, writeFd);
  EXPECT_FALSE(p.write);
  EXPECT_TRUE(IsOpen(writeFd)) << "released means handed over, not closed";
  // Takes the released number back into an owner, so that it is closed here by reset() and does
  // not leak.
  FileDescriptor again(released);
  again.reset();
  EXPECT_FALSE(IsOpen(writeFd));
}

TEST(FileDescriptorTest, ReadAndWriteSayWhetherTheWholeCountWent) {
  // An eventfd adds up what is written and hands over the sum in one read, so 2 and 2 give 4. It
  // is non-blocking, so reading it at zero fails at once instead of waiting.
  const FileDescriptor counter(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  ASSERT_TRUE(counter);
  std::uint64_t count = 0;
  EXPECT_FALSE(ReadRetrying(counter.get(), &count, sizeof count)) << "nothing to read yet";
  const std::uint64_t two = 2;
  EXPECT_TRUE(WriteRetrying(counter.get(), &two, sizeof two));
  EXPECT_TRUE(WriteRetrying(counter.get(), &two, sizeof two));
  EXPECT_TRUE(ReadRetrying(counter.get(), &count, sizeof count));
  EXPECT_EQ(count, 4U);

  Pipe p = MakePipe();
  ASSERT_TRUE(p.read && p.write);
  const std::array<char, 2> twoBytes{'a', 'b'};
  EXPECT_TRUE(WriteRetrying(p.write.get(), twoBytes.data(), twoBytes.size()));
  std::array<char, 4> four{};
  // Four bytes are asked for and two are there. The answer is false, yet the two have been read
  // into the buffer. Waiting for the rest would hang, as the write end stays open.
  EXPECT_FALSE(ReadRetrying(p.read.get(), four.data(), four.size())) << "a short read";
  EXPECT_EQ(four[0], 'a');
  EXPECT_FALSE(WriteRetrying(p.read.get(), twoBytes.data(), twoBytes.size()))
      << "the read end takes no writes";
}

// Signal handlers can only reach plain globals.
volatile std::sig_atomic_t interruptions = 0;
void CountInterruption(int /*signal*/) {
  // Written out because C++20 deprecates ++ on a volatile variable.
  interruptions = interruptions + 1;
}

TEST(FileDescriptorTest, AReadInterruptedByASignalIsTriedAgain) {
  struct sigaction action {};
  action.sa_handler = CountInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked read returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  interruptions = 0;

  Pipe p = MakePipe();
  ASSERT_TRUE(p.read && p.write);
  // The signal is aimed at this very thread. One sent to the whole process could be taken by the
  // writer and leave the read undisturbed.
  const pthread_t reader = pthread_self();
  // The signal comes at about 100 ms, when the read is already blocked on the empty pipe, and the
  // byte at about 200 ms. The first try can therefore only end by the signal, and only a second
  // one can get the byte.
  std::thread writer([&] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(100ms);
    const char byte = 'x';
    EXPECT_TRUE(WriteRetrying(p.write.get(), &byte, 1));
  });
  char got = 0;
  const bool read = ReadRetrying(p.read.get(), &got, 1);
  // Joined before the old handler returns, so the signal cannot arrive when SIGUSR1 has its
  // default action, which would end the process.
  writer.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(interruptions, 1) << "the read was not interrupted, so nothing was retried";
  EXPECT_TRUE(read);
  EXPECT_EQ(got, 'x');
}

}  // namespace
}  // namespace dca::posix
