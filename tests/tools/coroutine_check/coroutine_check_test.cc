// The coroutine source check finds each shape that keeps a temporary or a lambda's captures alive
// across a suspension, names file and line, and lets the named-local rewrite of each pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/database/database_test_support.h"
#include "tests/support/source_tool.h"

namespace morvane {
namespace {

testing::ToolRun check(const std::string& path) {
  return testing::runSourceTool("tools/coroutine_check/check_coroutines.py", path);
}

class CoroutineCheckTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

TEST_F(CoroutineCheckTest, FindsEachShapeAndPassesItsRewrite) {
  struct Case {
    std::string shape;
    std::string faulty;  // the body of a coroutine; its second line holds the shape
    std::string sound;   // the same step written as named locals awaited on their own line
  };
  const Case cases[] = {
      {"braced-init",
       "  std::vector<Group> out;\n"
       "  out.push_back({group, co_await dao.modifiersOf(group.id)});\n",
       "  std::vector<Group> out;\n"
       "  auto modifiers = co_await dao.modifiersOf(group.id);\n"
       "  out.push_back(Group{group, std::move(modifiers)});\n"},
      {"braced-init",
       "  Pair pair{\n"
       "      co_await first(), 2};\n",
       "  const int one = co_await first();\n"
       "  Pair pair{one, 2};\n"},
      {"capture-list",
       "  auto later = [\n"
       "      value = co_await read()] { use(value); };\n",
       "  auto value = co_await read();\n"
       "  auto later = [value] { use(value); };\n"},
      {"capturing-lambda",
       "  const int total =\n"
       "      co_await db.run([&rows](Connection& c) { return count(c, rows); });\n",
       "  auto job = db.run([&rows](Connection& c) { return count(c, rows); });\n"
       "  const int total = co_await std::move(job);\n"},
      {"braced-argument",
       "  const AuthState auth = current();\n"
       "  co_await readyCartForPayment(db, cart, {auth.businessId, auth.userId});\n",
       "  const SaleSigner signer{auth.businessId, auth.userId};\n"
       "  auto ready = readyCartForPayment(db, cart, signer);\n"
       "  co_await std::move(ready);\n"},
      {"braced-argument",
       "  int unused = 0;\n"
       "  co_await Awaiter{state};\n",
       "  Awaiter settled{state};\n"
       "  co_await settled;\n"},
      {"argument-list",
       "  std::optional<int> value;\n"
       "  value.emplace(co_await std::move(task));\n",
       "  int got = co_await std::move(task);\n"
       "  std::optional<int> value(got);\n"},
      {"argument-list",
       "  int settled = 0;\n"
       "  if (co_await pushOne(op)) ++settled;\n",
       "  int settled = 0;\n"
       "  const bool pushed = co_await pushOne(op);\n"
       "  if (pushed) ++settled;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape + ": " + c.faulty);
    const std::string head = "#include <vector>\nTask<void> step(Db& db) {\n";
    const auto faulty = dir.write("faulty.cc", head + c.faulty + "}\n");
    const testing::ToolRun found = check(faulty);
    EXPECT_EQ(found.status, 1);
    EXPECT_NE(found.output.find(faulty + ":4: " + c.shape + ":"), std::string::npos)
        << found.output;
    const testing::ToolRun rewritten = check(dir.write("sound.cc", head + c.sound + "}\n"));
    EXPECT_EQ(rewritten.status, 0) << rewritten.output;
    EXPECT_EQ(rewritten.output, "");
  }
}

TEST_F(CoroutineCheckTest, ACapturingLambdaThatIsACoroutine) {
  const std::string faulty =
      "auto loader = [](std::shared_ptr<Db> db) {\n"
      "  return [db]() -> Task<int> {\n"
      "    const int n = co_await db->count();\n"
      "    co_return n;\n"
      "  };\n"
      "};\n";
  const testing::ToolRun found = check(dir.write("lambda.cc", faulty));
  EXPECT_EQ(found.status, 1);
  EXPECT_NE(found.output.find("lambda.cc:2: capturing-coroutine:"), std::string::npos)
      << found.output;

  // The same read as a coroutine of its own, called from a lambda that is not one; and a
  // capture-free coroutine lambda.
  const std::string sound =
      "Task<int> countOf(std::shared_ptr<Db> db) {\n"
      "  const int n = co_await db->count();\n"
      "  co_return n;\n"
      "}\n"
      "auto loader = [db] { return countOf(db); };\n"
      "auto check = [](Db* db) -> Task<int> { co_return co_await db->count(); };\n";
  const testing::ToolRun passed = check(dir.write("lambda_sound.cc", sound));
  EXPECT_EQ(passed.status, 0) << passed.output;
}

// Code near the shapes that is sound: brace blocks, lambdas without captures, structured
// bindings, subscripts, a body lambda inside an awaited call, comments and strings.
TEST_F(CoroutineCheckTest, SoundCodeNearTheShapesPasses) {
  const std::string sound =
      "namespace x {\n"
      "struct Box { int a; };\n"
      "Task<void> run(Db& db, std::map<int, Step> steps) {\n"
      "  for (auto& [name, step] : steps) {\n"
      "    co_await step();\n"
      "  }\n"
      "  if (ready) {\n"
      "    const auto rows = co_await db.read(\"{co_await x}\");  // {co_await y}\n"
      "    co_await db.run([](Connection& c) { return Box{c.count()}; });\n"
      "    const int first = values[0];\n"
      "  } else {\n"
      "    co_return;\n"
      "  }\n"
      "  auto body = [](Db* d) -> Task<void> { co_await d->flush(); };\n"
      "  std::vector<int> list{1, 2, 3};\n"
      "  co_return;\n"
      "}\n"
      "}  // namespace x\n";
  const testing::ToolRun run = check(dir.write("sound.cc", sound));
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace morvane
