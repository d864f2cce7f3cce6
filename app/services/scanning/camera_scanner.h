// The camera that reads barcodes and QR codes. Screens speak to it through this port: the real
// one runs the first video device and decodes each frame through the camera library (loaded on
// first use), and says plainly when the machine has no camera; tests script the detections.
#ifndef MORVANE_APP_SERVICES_SCANNING_CAMERA_SCANNER_H_
#define MORVANE_APP_SERVICES_SCANNING_CAMERA_SCANNER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/scanning/scan_settle.h"

namespace morvane {

// One 8-bit grey picture, rows top to bottom without padding.
struct GrayFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The QR and EAN-13 codes in a frame, as text, in the decoder's order.
std::vector<std::string> decodeCodes(const GrayFrame& frame);

enum class CameraStatus { starting, running, noCamera, failed };

class CameraScanner {
 public:
  // Every callback arrives on the main loop, and none after stop().
  struct Callbacks {
    std::function<void(const CameraDetection&)> onDetect;
    std::function<void(std::shared_ptr<const GrayFrame>)> onFrame;  // the live preview
    std::function<void(CameraStatus, const std::string& message)> onStatus;
    std::function<void(bool on)> onTorch;
  };

  virtual ~CameraScanner() = default;
  virtual void start(Callbacks callbacks) = 0;
  // Releases the camera; nothing is reported afterwards.
  virtual void stop() = 0;
  // The next camera of the machine, round the list.
  virtual void switchCamera() = 0;
  // Reports the torch's new state through onTorch (off when the camera has none).
  virtual void setTorch(bool on) = 0;
  virtual bool torchOn() const = 0;
};

// Makes one scanner per camera page, each with the default settings.
class CameraScannerFactory {
 public:
  virtual ~CameraScannerFactory() = default;
  virtual std::unique_ptr<CameraScanner> create() = 0;
};

std::shared_ptr<CameraScannerFactory> makeVideoDeviceScannerFactory();

// Whether the machine has a video device at all (a still photo needs one).
bool hasVideoDevice();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SCANNING_CAMERA_SCANNER_H_
