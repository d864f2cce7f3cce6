#include "app/printing/device_file.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

// O_NONBLOCK only for the open itself: a serial line waiting for a carrier, or a FIFO with no
// reader, must fail at once rather than hang the printer thread.
int openNode(const std::string& path, int access) {
  return ::open(path.c_str(), access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

bool makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool writeDeviceFile(const std::string& path, const PrintBytes& bytes) {
  Fd fd(openNode(path, O_WRONLY));
  if (!fd.valid() || !makeBlocking(fd.get())) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // write(2) keeps nothing in user space; closing a terminal waits for its output to drain.
  return true;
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
