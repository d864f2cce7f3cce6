// Writing to device nodes: a regular file and FIFOs stand in for /dev/usb/lp*, and a pseudo-
// terminal pair for a serial printer. No real port is ever opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/core/event_loop.h"
#include "app/printing/device_file.h"
#include "app/printing/linux_usb_printer_backend.h"
#include "tests/support/printing_doubles.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

const PrintBytes kSample{0x1B, 0x40, 'H',  'i',  0x0A, 0x0D, 0x03,
                         0x11, 0x13, 0xFF, 0x00, 0x1D, 0x56, 0x01};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string asText(const PrintBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

UsbPrinterDevice deviceAt(const std::string& path, LinuxUsbDeviceKind kind) {
  return UsbPrinterDevice{"Test", 0, 0, LinuxUsbHandle{path, kind}};
}

// Reads what has arrived on `fd` until `size` bytes are in or 2 s pass without any.
std::string drain(int fd, std::size_t size) {
  std::string got;
  char buffer[256];
  while (got.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(DeviceFileTest, WritesEveryByteToAnExistingNode) {
  testing::TempDir tmp;
  const std::string node = tmp.file("lp0");
  std::ofstream(node).close();
  EXPECT_TRUE(writeDeviceFile(node, kSample));
  EXPECT_EQ(readAll(node), asText(kSample));
}

TEST(DeviceFileTest, AMissingNodeFailsAndIsNotCreated) {
  testing::TempDir tmp;
  const std::string node = tmp.file("lp0");
  EXPECT_FALSE(writeDeviceFile(node, kSample));
  EXPECT_FALSE(std::filesystem::exists(node));
  EXPECT_FALSE(writeDeviceFile(tmp.path(), kSample));  // a directory
}

TEST(DeviceFileTest, FifoWithAReaderGetsTheBytesWithoutOneFailsAtOnce) {
  testing::TempDir tmp;
  const std::string fifo = tmp.file("lp1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody reading: a printer that is not there. The open must not hang.
  EXPECT_FALSE(writeDeviceFile(fifo, kSample));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(writeDeviceFile(fifo, kSample));
  EXPECT_EQ(drain(reader, kSample.size()), asText(kSample));
  ::close(reader);
}

TEST(LinuxUsbSendTest, PrinterClassNodeIsWrittenOffTheMainLoop) {
  testing::TempDir tmp;
  const std::string node = tmp.file("lp0");
  std::ofstream(node).close();
  LinuxUsbPrinterBackend backend;
  EXPECT_TRUE(runUntilDone(backend.sendBytes(deviceAt(node, LinuxUsbDeviceKind::usblp), kSample)));
  EXPECT_EQ(readAll(node), asText(kSample));
  EXPECT_FALSE(runUntilDone(
      backend.sendBytes(deviceAt(tmp.file("gone"), LinuxUsbDeviceKind::usblp), kSample)));
}

// A pseudo-terminal in its default, cooked state: output processing would turn LF into CR LF and
// the line would echo, as on a serial port nobody has set up.
class SerialPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    slavePath = name;
    termios cooked{};
    ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON;
    ::cfsetospeed(&cooked, B38400);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &cooked), 0);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;  // held open so the pair outlives each open and close of the send
  std::string slavePath;
};

TEST_F(SerialPair, LineIsSetUpRawAt9600AndBytesArriveUnchanged) {
  LinuxUsbPrinterBackend backend;  // the real termios set-up
  EXPECT_TRUE(
      runUntilDone(backend.sendBytes(deviceAt(slavePath, LinuxUsbDeviceKind::tty), kSample)));
  EXPECT_EQ(drain(master, kSample.size()), asText(kSample));

  termios line{};
  ASSERT_EQ(::tcgetattr(slave, &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetispeed(&line), static_cast<speed_t>(B9600));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (CSTOPB | PARENB), 0u);
  EXPECT_EQ(line.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

TEST_F(SerialPair, FailedLineSetUpWritesNothing) {
  LinuxUsbPrinterBackend::Options options;
  options.setUpSerialLine = [](const std::string&) { return false; };
  LinuxUsbPrinterBackend backend(options);
  EXPECT_FALSE(
      runUntilDone(backend.sendBytes(deviceAt(slavePath, LinuxUsbDeviceKind::tty), kSample)));
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// A printer that never takes its bytes (offline, out of paper, holding the line): nothing reads
// the other end of the pair, so the line's buffers fill and stay full.
TEST_F(SerialPair, ADeviceThatNeverDrainsFailsTheSendAtItsTimeLimitWhileTheLoopRuns) {
  LinuxUsbPrinterBackend::Options options;
  options.writeLimit = std::chrono::milliseconds(300);
  LinuxUsbPrinterBackend backend(options);
  const PrintBytes receipt(4 * 1024 * 1024, 'x');
  int ticks = 0;
  const guint timer = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  const auto started = std::chrono::steady_clock::now();
  testing::StartedTask<bool> send(
      backend.sendBytes(deviceAt(slavePath, LinuxUsbDeviceKind::tty), receipt));
  const bool ended = pumpUntil([&] { return send.done(); });
  const auto took = std::chrono::steady_clock::now() - started;
  g_source_remove(timer);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(send.get());
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_GT(ticks, 0);  // the main loop went on meanwhile

  // The printer thread is free again: the next send to a node that takes bytes goes through.
  testing::TempDir tmp;
  const std::string node = tmp.file("lp0");
  std::ofstream(node).close();
  EXPECT_TRUE(runUntilDone(backend.sendBytes(deviceAt(node, LinuxUsbDeviceKind::usblp), kSample)));
}

TEST(SerialLineTest, ANodeThatIsNoTerminalCannotBeSetUpAndIsNotWritten) {
  testing::TempDir tmp;
  const std::string node = tmp.file("ttyUSB0");
  std::ofstream(node).close();
  EXPECT_FALSE(setUpSerialLine(node));
  EXPECT_FALSE(setUpSerialLine(tmp.file("missing")));
  LinuxUsbPrinterBackend backend;
  EXPECT_FALSE(runUntilDone(backend.sendBytes(deviceAt(node, LinuxUsbDeviceKind::tty), kSample)));
  EXPECT_EQ(readAll(node), "");
}

}  // namespace
}  // namespace morvane
