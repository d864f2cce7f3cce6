// The disk's own floor for a durable write: one 4 KiB write into a file followed by fdatasync,
// on the file system of the benchmarks' temporary files. A commit that must be on disk when it
// returns cannot cost less, so the storage benchmarks are judged against it.
#ifndef MORVANE_BENCH_DISK_FLOOR_H_
#define MORVANE_BENCH_DISK_FLOOR_H_

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::bench {

// One timed write and sync of a 4 KiB page, rewritten in place, as a commit rewrites its log.
class DiskFloor {
 public:
  explicit DiskFloor(const std::string& file)
      : fd_(::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600)),
        page_(4096, 'x') {
    if (fd_ < 0) throw std::runtime_error("cannot create " + file);
    syncPage();  // the file's size and blocks exist before the timed syncs
  }
  ~DiskFloor() { ::close(fd_); }
  DiskFloor(const DiskFloor&) = delete;
  DiskFloor& operator=(const DiskFloor&) = delete;

  void syncPage() {
    ++page_[0];
    if (::pwrite(fd_, page_.data(), page_.size(), 0) != static_cast<ssize_t>(page_.size()) ||
        ::fdatasync(fd_) != 0) {
      throw std::runtime_error("write or sync failed");
    }
  }

  // The median time of `count` syncs, in milliseconds.
  double medianMs(int count) {
    std::vector<double> times;
    times.reserve(count);
    for (int i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      syncPage();
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[count / 2];
  }

 private:
  int fd_;
  std::vector<char> page_;
};

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_DISK_FLOOR_H_
