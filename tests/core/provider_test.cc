/*
 * Pins down how a provider container builds, shares, invalidates and disposes of objects, and how
 * a state notifier tells its listeners. A recipe runs on the first read and the container keeps
 * the result; an object that watched another goes away with it, one that only read it stays. Two
 * tests let dispose hooks append to a log, so the order of the entries is what they check.
 */
#include "app/core/provider.h"

#include <gtest/gtest.h>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"

namespace morvane {
namespace {

// set() makes a new state object even for an equal value; keep() hands back the object already
// held. The notifier compares objects, not values.
struct Counter : StateNotifier<int> {
  Counter() : StateNotifier<int>(0) {}
  void set(int v) { setState(v); }
  void keep() { setStateObject(stateObject()); }
};

TEST(ProviderTest, CreatesLazilyOnceAndSharesTheObject) {
  int built = 0;
  Provider<int> number("number", [&](Ref&) {
    ++built;
    return std::make_shared<int>(42);
  });
  ProviderContainer container;
  EXPECT_EQ(built, 0);
  auto a = container.read(number);
  auto b = container.read(number);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(a.get(), b.get());
}

TEST(ProviderTest, InvalidationCascadesToWatchersButNotToReaders) {
  // Declared before the container, because hooks that are still pending write to it when the
  // container is destroyed.
  std::vector<std::string> log;
  Provider<int> base("base", [&](Ref& ref) {
    ref.onDispose([&] { log.push_back("base"); });
    return std::make_shared<int>(1);
  });
  Provider<int> watcher("watcher", [&](Ref& ref) {
    ref.onDispose([&] { log.push_back("watcher"); });
    return std::make_shared<int>(*ref.watch(base) + 1);
  });
  Provider<int> reader("reader", [&](Ref& ref) {
    ref.onDispose([&] { log.push_back("reader"); });
    return std::make_shared<int>(*ref.read(base) + 2);
  });
  ProviderContainer container;
  container.read(watcher);
  container.read(reader);
  container.invalidate(base);
  // The watcher goes before the base it was built from. The reader is missing here because it
  // survives, still holding 1 + 2 = 3 from the old base.
  EXPECT_EQ(log, (std::vector<std::string>{"watcher", "base"}));
  EXPECT_FALSE(container.exists(watcher));
  EXPECT_TRUE(container.exists(reader));
  EXPECT_EQ(*container.read(watcher), 2);  // rebuilt on demand
}

TEST(ProviderTest, DisposalRunsNewestFirstWithHooksInReverse) {
  std::vector<std::string> log;
  Provider<int> db("db", [&](Ref& ref) {
    ref.onDispose([&] { log.push_back("db:first-hook"); });
    ref.onDispose([&] { log.push_back("db:second-hook"); });
    return std::make_shared<int>(0);
  });
  Provider<int> sync("sync", [&](Ref& ref) {
    // This read builds db before sync is finished, so db is the older object and is disposed of
    // last.
    ref.read(db);
    ref.onDispose([&] { log.push_back("sync"); });
    return std::make_shared<int>(0);
  });
  {
    // The inner scope destroys the container, which runs the hooks before the log is compared.
    ProviderContainer container;
    container.read(sync);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"sync", "db:second-hook", "db:first-hook"}));
}

TEST(ProviderTest, OverridesFamiliesAndCycles) {
  Provider<std::string> name("name", [](Ref&) { return std::make_shared<std::string>("real"); });
  ProviderFamily<std::string, int> room("room", [&name](Ref& ref, const int& n) {
    return std::make_shared<std::string>(*ref.read(name) + "-" + std::to_string(n));
  });
  ProviderContainer container;
  container.overrideWithValue(name, std::make_shared<std::string>("fake"));
  EXPECT_EQ(*container.read(room(7)), "fake-7");
  EXPECT_NE(container.read(room(7)).get(), container.read(room(8)).get());
  EXPECT_EQ(room(7).name(), "room(7)");
  // Reading room(7) above has already built name, and an override is refused after that.
  EXPECT_THROW(container.overrideWithValue(name, std::make_shared<std::string>("late")),
               std::logic_error);

  // The recipe must name the provider it belongs to, so it is assigned once the provider exists.
  // The cycle then ends in an exception, not in endless recursion.
  std::function<std::shared_ptr<int>(Ref&)> selfRecipe;
  Provider<int> self("self", [&](Ref& ref) { return selfRecipe(ref); });
  selfRecipe = [&](Ref& ref) { return ref.read(self); };
  EXPECT_THROW(container.read(self), std::logic_error);
}

TEST(StateNotifierTest, NotifiesOnEveryReplacementButNotForTheSameObject) {
  Counter counter;
  std::vector<int> seen;
  auto sub = counter.listen([&](const int& v) { seen.push_back(v); });
  counter.set(1);
  counter.set(1);  // an equal value in a new object is a replacement
  counter.keep();  // the very same object is not
  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  sub.cancel();
  counter.set(2);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(StateNotifierTest, ListenerMayCancelAnotherDuringNotification) {
  Counter counter;
  int second = 0;
  // Declared first so that the earlier listener can refer to it. That listener cancels b while the
  // value 5 is being delivered, and b is skipped in that same round.
  Subscription b;
  auto a = counter.listen([&](const int&) { b.cancel(); });
  b = counter.listen([&](const int&) { ++second; });
  counter.set(5);
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace morvane
