#include "app/services/platform/nfc_service.h"

#include <nfc/nfc.h>

#include <atomic>
#include <mutex>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/core/runtime_symbol.h"

namespace morvane {

std::string NfcResult::toString() const { return type.empty() ? uid : type + " " + uid; }

namespace {

constexpr const char* kNoReader = "No NFC reader found";

// The calls of libnfc, found in the library at run time so that the terminal starts (and reports
// "no reader") on machines without it.
struct Libnfc {
  decltype(&nfc_init) init = nullptr;
  decltype(&nfc_exit) exit = nullptr;
  decltype(&nfc_open) open = nullptr;
  decltype(&nfc_close) close = nullptr;
  decltype(&nfc_initiator_init) initiatorInit = nullptr;
  decltype(&nfc_initiator_poll_target) poll = nullptr;

  static const Libnfc* get() {
    static const Libnfc* loaded = load();
    return loaded;
  }

 private:
  static const Libnfc* load() {
    // Intrusive scanning (probing serial ports) stays off: only configured readers are opened.
    GModule* module = g_module_open("libnfc.so.6", G_MODULE_BIND_LOCAL);
    if (module == nullptr) {
      logf("NFC", "libnfc not loaded: {}", g_module_error());
      return nullptr;
    }
    static Libnfc lib;
    if (!bindSymbol(module, "nfc_init", &lib.init) || !bindSymbol(module, "nfc_exit", &lib.exit) ||
        !bindSymbol(module, "nfc_open", &lib.open) ||
        !bindSymbol(module, "nfc_close", &lib.close) ||
        !bindSymbol(module, "nfc_initiator_init", &lib.initiatorInit) ||
        !bindSymbol(module, "nfc_initiator_poll_target", &lib.poll)) {
      logLine("NFC", "libnfc lacks a function the reader needs");
      g_module_close(module);
      return nullptr;
    }
    return &lib;
  }
};

std::string hexOf(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

// The blocking part: one device session, opened and closed within one call on a worker thread.
class LibnfcSession {
 public:
  explicit LibnfcSession(const Libnfc& lib) : lib_(lib) {
    lib_.init(&context_);
    if (context_ != nullptr) device_ = lib_.open(context_, nullptr);
  }
  ~LibnfcSession() {
    if (device_ != nullptr) lib_.close(device_);
    if (context_ != nullptr) lib_.exit(context_);
  }
  bool open() const { return device_ != nullptr; }

  NfcReadOutcome read(std::chrono::milliseconds timeout, const std::atomic<bool>& cancelled) {
    if (lib_.initiatorInit(device_) < 0) {
      return {NfcReadStatus::failed, std::nullopt, "The NFC reader could not be started"};
    }
    const nfc_modulation modulation{NMT_ISO14443A, NBR_106};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Short polls (2 x 150 ms) so that a cancel or the deadline is noticed soon.
    while (std::chrono::steady_clock::now() < deadline) {
      if (cancelled) return {NfcReadStatus::cancelled, std::nullopt, ""};
      nfc_target target{};
      const int found = lib_.poll(device_, &modulation, 1, 2, 1, &target);
      if (found > 0) {
        const auto& a = target.nti.nai;
        return {NfcReadStatus::read, NfcResult{hexOf(a.abtUid, a.szUidLen), "ISO14443A"}, ""};
      }
      if (found < 0 && found != NFC_ETIMEOUT) {
        return {NfcReadStatus::failed, std::nullopt, "The NFC reader stopped answering"};
      }
    }
    return {NfcReadStatus::timedOut, std::nullopt, "No tag was presented in time"};
  }

 private:
  const Libnfc& lib_;
  nfc_context* context_ = nullptr;
  nfc_device* device_ = nullptr;
};

class LibnfcService : public NfcService {
 public:
  Task<bool> isAvailable() override {
    co_return co_await background([] {
      const Libnfc* lib = Libnfc::get();
      if (lib == nullptr) return false;
      LibnfcSession session(*lib);
      return session.open();
    });
  }

  Task<NfcReadOutcome> readTag(std::chrono::milliseconds timeout) override {
    auto cancelled = cancelled_;
    cancelled->store(false);
    co_return co_await background([timeout, cancelled] {
      const Libnfc* lib = Libnfc::get();
      if (lib == nullptr) return NfcReadOutcome{NfcReadStatus::noReader, std::nullopt, kNoReader};
      LibnfcSession session(*lib);
      if (!session.open()) {
        return NfcReadOutcome{NfcReadStatus::noReader, std::nullopt, kNoReader};
      }
      return session.read(timeout, *cancelled);
    });
  }

  void cancel() override { cancelled_->store(true); }

 private:
  // Shared with the worker, which may still be polling when the service goes.
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::shared_ptr<NfcService> makeLibnfcService() { return std::make_shared<LibnfcService>(); }

}  // namespace morvane
