#include "app/providers/startup/startup_sequence.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"

namespace morvane {
namespace {

// Steps that really wait (on a worker thread) and record when they started and ended, so that
// overlapping steps would show.
struct Journal {
  std::vector<std::string> events;
  static Task<void> step(Journal* j, std::string name, bool fail) {
    j->events.push_back("start " + name);
    co_await background([] {});
    j->events.push_back("end " + name);
    if (fail) throw std::runtime_error("Cannot read the key store");
  }
};

StartupSequence sequenceOf(Journal* j, const std::string& failing) {
  StartupSequence s;
  s.beforeContainer("configure",
                    [j, failing] { return Journal::step(j, "configure", failing == "configure"); });
  for (std::string name : {"shift", "printer"}) {
    s.withContainer(name, [j, name, failing](ProviderContainer* c) {
      if (c == nullptr) throw std::logic_error("no container");
      return Journal::step(j, name, failing == name);
    });
  }
  return s;
}

TEST(StartupSequenceTest, StepsRunOneAfterAnotherInOrder) {
  Journal j;
  auto container = runUntilDone(StartupSequence::run(sequenceOf(&j, "")));
  EXPECT_NE(container, nullptr);
  EXPECT_EQ(j.events, (std::vector<std::string>{"start configure", "end configure", "start shift",
                                                "end shift", "start printer", "end printer"}));
}

TEST(StartupSequenceTest, AFailingStepEndsTheSequenceAndIsNamed) {
  Journal j;
  try {
    runUntilDone(StartupSequence::run(sequenceOf(&j, "shift")));
    FAIL() << "start-up went on after a failed step";
  } catch (const StartupError& e) {
    EXPECT_EQ(e.step(), "shift");
    EXPECT_STREQ(e.what(), "Cannot read the key store");
    // The error itself travels along, for a caller that shows some failures its own way.
    EXPECT_THROW(std::rethrow_exception(e.cause()), std::runtime_error);
  }
  EXPECT_EQ(j.events.back(), "end shift");  // the printer step never began
}

}  // namespace
}  // namespace morvane
