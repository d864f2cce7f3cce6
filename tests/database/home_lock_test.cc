// One process per home: the lock beside the database file keeps a second terminal process out of
// it, with words for staff, while the objects of one process share it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/database/app_database.h"
#include "app/providers/startup/database_problem.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;

int countSales(AppDatabase& db) {
  return onWorker(db, [](Connection& c) {
    return static_cast<int>(c.selectFirst("SELECT COUNT(*) FROM \"transactions\"")->at(0).integer());
  });
}

// Another process holding the lock: flock belongs to the open file, so a descriptor of this test's
// own conflicts exactly as one of another process does.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::string& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldElsewhere() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

TEST(HomeLockTest, AnotherHolderKeepsTheDatabaseClosedAndStaffAreTold) {
  testing::TempDir home;
  auto folder = std::make_shared<FixedDocumentsDir>(home.path());
  {
    HeldElsewhere other(home.file(AppDatabase::kLockFileName));
    ASSERT_TRUE(other.held());
    AppDatabase refused(folder);
    try {
      runUntilDone(refused.open());
      FAIL() << "the database opened while another process held its lock";
    } catch (const DatabaseOpenError& error) {
      EXPECT_EQ(error.kind(), DatabaseOpenError::Kind::inUse);
      const auto problem = databaseProblemOf(std::current_exception());
      ASSERT_TRUE(problem.has_value());
      EXPECT_EQ(problem->reason,
                "This terminal's data is open in another window of the app on this computer. Two "
                "windows on one terminal's data would give the same sale numbers twice.");
      EXPECT_EQ(problem->whatToDo,
                "Use the window that is already open, or close it and then start the app again.");
    }
    // Nothing was made or written by the refused opening.
    EXPECT_FALSE(std::filesystem::exists(home.file(AppDatabase::kFileName)));
  }
  // Once the other lets go, the terminal opens its data.
  AppDatabase opened(folder);
  EXPECT_EQ(countSales(opened), 0);
}

TEST(HomeLockTest, ObjectsOfOneProcessShareTheLockAndLetGoOfItTogether) {
  testing::TempDir home;
  auto folder = std::make_shared<FixedDocumentsDir>(home.path());
  {
    AppDatabase first(folder);
    AppDatabase second(folder);
    EXPECT_EQ(countSales(first), 0);
    EXPECT_EQ(countSales(second), 0);
    // Held: another process would be refused.
    EXPECT_FALSE(HeldElsewhere(home.file(AppDatabase::kLockFileName)).held());
  }
  EXPECT_TRUE(HeldElsewhere(home.file(AppDatabase::kLockFileName)).held());
}

}  // namespace
}  // namespace morvane
