#include "app/printing/device_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace morvane {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

using SteadyClock = std::chrono::steady_clock;

// Non-blocking throughout: a serial line waiting for a carrier, or a FIFO with no reader, fails
// the open at once, and a printer that stops taking bytes is waited for only until the deadline.
int openNode(const std::string& path, int access) {
  return ::open(path.c_str(), access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

int millisecondsLeft(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the node takes more bytes; false when the deadline passes or the node fails.
bool waitWritable(int fd, SteadyClock::time_point deadline) {
  while (true) {
    const int wait = millisecondsLeft(deadline);
    if (wait == 0) return false;
    pollfd ready{fd, POLLOUT, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    return (ready.revents & (POLLERR | POLLNVAL)) == 0;
  }
}

// A terminal keeps written bytes in its driver until the line sends them, and closing it waits
// for them: a printer that holds the line (flow control, out of paper) is waited for only until
// the deadline, and what it did not take is dropped so the close returns.
bool drainTerminal(int fd, SteadyClock::time_point deadline) {
  while (true) {
    int pending = 0;
    if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending == 0) return true;
    if (millisecondsLeft(deadline) == 0) {
      ::tcflush(fd, TCOFLUSH);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool writeDeviceFile(const std::string& path, const PrintBytes& bytes,
                     std::chrono::milliseconds timeLimit) {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeLimit;
  Fd fd(openNode(path, O_WRONLY));
  if (!fd.valid()) return false;
  const bool terminal = ::isatty(fd.get()) == 1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitWritable(fd.get(), deadline)) {
      if (terminal) ::tcflush(fd.get(), TCOFLUSH);
      return false;
    }
  }
  return !terminal || drainTerminal(fd.get(), deadline);
}

bool setUpSerialLine(const std::string& path) {
  Fd fd(openNode(path, O_RDONLY));
  if (!fd.valid()) return false;
  termios line{};
  if (::tcgetattr(fd.get(), &line) != 0) return false;
  ::cfmakeraw(&line);  // raw: no input or output processing, no echo, 8 bits, no parity
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
  line.c_cflag |= CS8;
  line.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  if (::cfsetispeed(&line, B9600) != 0 || ::cfsetospeed(&line, B9600) != 0) return false;
  return ::tcsetattr(fd.get(), TCSANOW, &line) == 0;
}

}  // namespace morvane
