// Fakes of the small platform ports the screens use: the NFC reader, the link opener, the
// installed app's version and the still camera.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define MORVANE_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <coroutine>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/package_info.h"
#include "app/core/url_launcher.h"
#include "app/services/platform/image_picker.h"
#include "app/services/platform/nfc_service.h"

namespace morvane::testing {

// A reader that is there or not; a read waits until the test finishes it.
class FakeNfcService : public NfcService {
 public:
  bool available = false;
  int reads = 0;
  bool cancelled = false;

  Task<bool> isAvailable() override { co_return available; }
  Task<NfcReadOutcome> readTag(std::chrono::milliseconds timeout) override;
  void cancel() override;

  bool reading() const { return static_cast<bool>(waiter_); }
  // Completes the read under way with `outcome`.
  void finish(NfcReadOutcome outcome);

 private:
  std::optional<NfcReadOutcome> outcome_;
  std::coroutine_handle<> waiter_;
};

class FakeUrlLauncher : public UrlLauncher {
 public:
  bool canOpen = true;
  std::vector<std::string> launched;
  Task<bool> canLaunch(std::string) override { co_return canOpen; }
  Task<bool> launch(std::string url) override {
    launched.push_back(url);
    co_return true;
  }
};

class FakePackageInfo : public PackageInfo {
 public:
  PackageVersion version{"1.9.9", "42"};
  bool fail = false;
  Task<PackageVersion> read() override {
    if (fail) throw std::runtime_error("package metadata unreadable");
    co_return version;
  }
};

// Answers each request with the next queued answer, or with `next` (cancelled until a test sets
// it) once the queue is empty, and keeps the requests.
class FakeImagePicker : public ImagePicker {
 public:
  bool camera = true;
  ImagePickResult next = ImagePickResult::cancelled();
  std::deque<ImagePickResult> answers;
  std::vector<ImagePickRequest> requests;

  void willPick(std::string path) { answers.push_back(ImagePickResult::picked(std::move(path))); }
  void willCancel() { answers.push_back(ImagePickResult::cancelled()); }
  void willFail() { answers.push_back(ImagePickResult::unavailable("The camera gave no picture")); }

  bool hasCamera() const override { return camera; }
  Task<ImagePickResult> pick(ImagePickRequest request) override {
    requests.push_back(request);
    if (answers.empty()) co_return next;
    ImagePickResult answer = answers.front();
    answers.pop_front();
    co_return answer;
  }
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_PLATFORM_H_
