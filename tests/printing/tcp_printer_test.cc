/*
 * Covers the path from a printer address typed as text to bytes arriving over TCP. Parsing splits
 * the text into host and port without rejecting anything; an unusable port is reported by
 * validPort(), and sending to one yields false. The network cases talk to a loopback printer that
 * records what each closed connection received.
 */
#include "app/printing/tcp_printer.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/printing/printer_address.h"
#include "tests/support/printing_doubles.h"

namespace morvane {
namespace {

using testing::LoopbackPrinter;

// The port is wider than 16 bits so that an out-of-range value such as 70000 can be expected
// unchanged.
struct AddressCase {
  const char* text;
  const char* host;
  long long port;
};

TEST(PrinterAddressTest, SplitsHostAndPort) {
  // A missing or non-numeric port becomes 9100, and whatever follows a second colon is ignored:
  // "printer:9200:extra:x" gives 9200.
  const AddressCase cases[] = {
      {"192.0.2.7", "192.0.2.7", 9100},          {"printer.local:9101", "printer.local", 9101},
      {"printer:abc", "printer", 9100},          {"printer:", "printer", 9100},
      {"printer:9200:extra:x", "printer", 9200}, {":9100", "", 9100},
      {"printer:70000", "printer", 70000},      {"printer.local", "printer.local", 9100},
      {"printer.local:abc", "printer.local", 9100}, {"a:9101:x", "a", 9101},
  };
  for (const auto& c : cases) {
    const PrinterAddress parsed = PrinterAddress::parse(c.text);
    EXPECT_EQ(parsed.host, c.host) << c.text;
    EXPECT_EQ(parsed.port, c.port) << c.text;
  }
  EXPECT_FALSE(PrinterAddress::parse("printer:70000").validPort());
  EXPECT_FALSE(PrinterAddress::parse("printer:0").validPort());
  EXPECT_TRUE(PrinterAddress::parse("printer").validPort());
}

TEST(TcpPrinterTest, SendsEveryByteOnOneConnectionAndClosesIt) {
  LoopbackPrinter printer;
  PrintBytes bytes(200'000);  // more than one socket write
  // The values run 0, 7, 14 up to 252, then wrap to 3; since 7 is odd, all 256 byte values occur.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);

  TcpPrinter tcp(printer.address());
  EXPECT_TRUE(runUntilDone(tcp.send(bytes)));
  // The sender can finish before the printer has read everything, so the recorded bytes are
  // complete only once the close has been seen.
  ASSERT_TRUE(pumpUntil([&] { return printer.closedConnections().size() == 1; }));
  EXPECT_EQ(printer.accepted(), 1);
  EXPECT_TRUE(printer.closedConnections()[0] == bytes);
}

TEST(TcpPrinterTest, RefusedConnectionOrImpossiblePortIsFalse) {
  EXPECT_FALSE(runUntilDone(TcpPrinter("127.0.0.1:" + std::to_string(testing::closedPort()))
                                .send(PrintBytes{0x1B, 0x40})));
  // 75636 would wrap to port 10100 if narrowed to 16 bits.
  EXPECT_FALSE(runUntilDone(TcpPrinter("127.0.0.1:75636").send(PrintBytes{0x1B, 0x40})));
  // This address parses to an empty host with a valid port, so the host alone makes it fail.
  EXPECT_FALSE(runUntilDone(TcpPrinter(":9100").send(PrintBytes{0x1B, 0x40})));
}

TEST(TcpPrinterTest, IsConnectedOpensAndClosesWithoutSending) {
  LoopbackPrinter printer;
  EXPECT_TRUE(runUntilDone(TcpPrinter(printer.address()).isConnected()));
  ASSERT_TRUE(pumpUntil([&] { return printer.closedConnections().size() == 1; }));
  EXPECT_TRUE(printer.closedConnections()[0].empty());

  EXPECT_FALSE(
      runUntilDone(TcpPrinter("127.0.0.1:" + std::to_string(testing::closedPort())).isConnected()));
}

}  // namespace
}  // namespace morvane
