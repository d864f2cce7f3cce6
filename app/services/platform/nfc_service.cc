#include "app/services/platform/nfc_service.h"

#include <nfc/nfc.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/core/runtime_symbol.h"

namespace morvane {

std::string NfcResult::toString() const { return uid; }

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
    static Libnfc lib;
    std::string error;
    const bool bound = openResident("libnfc.so.6", "libnfc", error, [](void* library) {
      return bindSymbol(library, "nfc_init", &lib.init) &&
             bindSymbol(library, "nfc_exit", &lib.exit) &&
             bindSymbol(library, "nfc_open", &lib.open) &&
             bindSymbol(library, "nfc_close", &lib.close) &&
             bindSymbol(library, "nfc_initiator_init", &lib.initiatorInit) &&
             bindSymbol(library, "nfc_initiator_poll_target", &lib.poll);
    });
    if (!bound) {
      logf("NFC", "libnfc not loaded: {}", error);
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

// One opened libnfc device, closed with the session.
class LibnfcSession : public NfcReaderSession {
 public:
  explicit LibnfcSession(const Libnfc& lib) : lib_(lib) {
    lib_.init(&context_);
    if (context_ != nullptr) device_ = lib_.open(context_, nullptr);
    if (device_ != nullptr) started_ = lib_.initiatorInit(device_) >= 0;
  }
  ~LibnfcSession() override {
    if (device_ != nullptr) lib_.close(device_);
    if (context_ != nullptr) lib_.exit(context_);
  }
  bool open() const { return device_ != nullptr; }

  NfcPoll poll() override {
    if (!started_)
      return {NfcPoll::Kind::failed, std::nullopt, "The NFC reader could not be started"};
    const nfc_modulation modulation{NMT_ISO14443A, NBR_106};
    // A short poll (2 x 150 ms) so that a cancel or the deadline is noticed soon.
    nfc_target target{};
    const int found = lib_.poll(device_, &modulation, 1, 2, 1, &target);
    if (found > 0) {
      const auto& a = target.nti.nai;
      return {NfcPoll::Kind::tag, NfcResult{hexOf(a.abtUid, a.szUidLen), "ISO14443A"}, ""};
    }
    if (found < 0 && found != NFC_ETIMEOUT) {
      return {NfcPoll::Kind::failed, std::nullopt, "The NFC reader stopped answering"};
    }
    return {};
  }

 private:
  const Libnfc& lib_;
  nfc_context* context_ = nullptr;
  nfc_device* device_ = nullptr;
  bool started_ = false;
};

// Every read has a cancel flag of its own, so that a read started just after a Cancel cannot
// revive the cancelled one; and a read waits for the one before it to let go of the reader.
class PollingNfcService : public NfcService {
 public:
  explicit PollingNfcService(NfcReaderOpener open)
      : open_(std::make_shared<NfcReaderOpener>(std::move(open))) {}

  Task<bool> isAvailable() override {
    // A named local: see the coroutine rules in task.h.
    auto ask = background([open = open_, device = device_] {
      std::lock_guard<std::mutex> hold(*device);
      return (*open)() != nullptr;
    });
    co_return co_await std::move(ask);
  }

  Task<NfcReadOutcome> readTag(std::chrono::milliseconds timeout) override {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    running_.push_back(cancelled);
    auto read = background([timeout, cancelled, open = open_, device = device_] {
      std::lock_guard<std::mutex> hold(*device);
      return readWhileHeld(*open, timeout, *cancelled);
    });
    NfcReadOutcome outcome = co_await std::move(read);
    std::erase(running_, cancelled);
    co_return outcome;
  }

  void cancel() override {
    for (const auto& read : running_) read->store(true);
  }

 private:
  static NfcReadOutcome readWhileHeld(const NfcReaderOpener& open,
                                      std::chrono::milliseconds timeout,
                                      const std::atomic<bool>& cancelled) {
    const NfcReadOutcome kCancelled{NfcReadStatus::cancelled, std::nullopt, ""};
    if (cancelled) return kCancelled;
    std::unique_ptr<NfcReaderSession> session = open();
    if (!session) return {NfcReadStatus::noReader, std::nullopt, kNoReader};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (cancelled) return kCancelled;
      NfcPoll poll = session->poll();
      if (poll.kind == NfcPoll::Kind::tag) return {NfcReadStatus::read, poll.tag, ""};
      if (poll.kind == NfcPoll::Kind::failed)
        return {NfcReadStatus::failed, std::nullopt, poll.message};
    }
    return {NfcReadStatus::timedOut, std::nullopt, "No tag was presented in time"};
  }

  // Shared with the workers, which may still be polling when the service goes.
  std::shared_ptr<NfcReaderOpener> open_;
  std::shared_ptr<std::mutex> device_ = std::make_shared<std::mutex>();
  // The cancel flags of the reads under way (main loop only).
  std::vector<std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace

std::shared_ptr<NfcService> makePollingNfcService(NfcReaderOpener open) {
  return std::make_shared<PollingNfcService>(std::move(open));
}

std::shared_ptr<NfcService> makeLibnfcService() {
  return makePollingNfcService([]() -> std::unique_ptr<NfcReaderSession> {
    const Libnfc* lib = Libnfc::get();
    if (lib == nullptr) return nullptr;
    auto session = std::make_unique<LibnfcSession>(*lib);
    if (!session->open()) return nullptr;
    return session;
  });
}

}  // namespace morvane
