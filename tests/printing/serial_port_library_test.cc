/*
 * Checks how the serial port library is located, loaded and done without. An environment value is
 * turned into a list of file names, load() tries such a list and throws when nothing in it can be
 * used, and printer discovery must still work after such a failure. The files involved live in a
 * temporary directory, except for the test that needs the real library installed on the machine.
 */
#include "app/printing/serial_port_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/core/event_loop.h"
#include "app/printing/linux_usb_printer_backend.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using Names = std::vector<std::string>;

// An existing file is the sole candidate, and a directory is searched for the two standard names.
// An unset, empty or nonexistent path falls back to those names without a directory.
TEST(SerialPortLibraryTest, CandidatesFollowTheEnvironmentVariable) {
  testing::TempDir tmp;
  const std::string file = tmp.file("custom.so");
  // The file stays empty: candidates() looks at what exists, not at whether it can be loaded.
  std::ofstream(file).close();
  const Names standard{"libserialport.so", "libserialport.so.0"};
  EXPECT_EQ(SerialPortLibrary::candidates(nullptr), standard);
  EXPECT_EQ(SerialPortLibrary::candidates(""), standard);
  EXPECT_EQ(SerialPortLibrary::candidates(file.c_str()), Names{file});
  EXPECT_EQ(SerialPortLibrary::candidates(tmp.path().c_str()),
            (Names{tmp.file("libserialport.so"), tmp.file("libserialport.so.0")}));
  EXPECT_EQ(SerialPortLibrary::candidates(tmp.file("missing.so").c_str()), standard);
}

TEST(SerialPortLibraryTest, AFileThatIsNotTheLibraryFailsToLoad) {
  testing::TempDir tmp;
  // It bears the library's real name, so its content alone makes loading fail.
  const std::string bogus = tmp.file("libserialport.so");
  std::ofstream(bogus) << "not a shared object";
  EXPECT_THROW(SerialPortLibrary::load({bogus}), std::runtime_error);
  EXPECT_THROW(SerialPortLibrary::load({tmp.file("absent.so")}), std::runtime_error);
}

TEST(SerialPortLibraryTest, TheInstalledLibraryLoadsByItsSonameAndLists) {
  // Listing reads the system's description of its ports; nothing is opened or written.
  auto library = SerialPortLibrary::load({"libserialport.so.0"});
  EXPECT_NO_THROW(library->listPorts());
  // An unknown port is an empty result, not an exception.
  EXPECT_FALSE(library->readPort("/dev/no-such-port-here").has_value());
}

TEST(SerialPortLibraryTest, WithoutTheLibraryDiscoveryStillFindsPrinterNodes) {
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp.file("dev/usb"));
  std::ofstream(tmp.file("dev/usb/lp0")).close();
  std::filesystem::create_directories(tmp.file("lib"));
  std::ofstream(tmp.file("lib/libserialport.so")) << "not a shared object";

  const char* before = std::getenv(SerialPortLibrary::kPathVariable);
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = before ? before : "";
  // A directory holding something that is not the library; a file that does not exist.
  for (const std::string& path : {tmp.file("lib"), tmp.file("missing/libserialport.so")}) {
    ::setenv(SerialPortLibrary::kPathVariable, path.c_str(), 1);
    LinuxUsbPrinterBackend::Options options;  // the default, library-backed serial operations
    options.deviceRoot = tmp.file("dev");
    // This directory is never created, so discovery also has to cope without it.
    options.classRoot = tmp.file("sys/class");
    LinuxUsbPrinterBackend backend(options);
    const auto found = runUntilDone(backend.discoverPrinters());
    ASSERT_FALSE(found.empty()) << path;
    EXPECT_EQ(found[0].name, "USB Printer (lp0)") << path;
  }
  // A variable that was unset is removed again, not left behind as an empty string.
  if (before) {
    ::setenv(SerialPortLibrary::kPathVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(SerialPortLibrary::kPathVariable);
  }
}

}  // namespace
}  // namespace morvane
