// The table generator refuses definitions that would not give the declared schema, with a message
// naming the file and the problem.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/database/database_test_support.h"
#include "tests/support/source_tool.h"

namespace morvane {
namespace {

// Runs the table generator script on small definition files and checks what comes back. The
// refusal tests write a bad definition into the fixture's directory, pass its path on and look at
// the exit status and the printed message; the last test lets a good definition through and reads
// the C++ source it produced. The arguments are joined with spaces into one command line, so one
// definitions string can carry several paths.
testing::ToolRun generate(const std::string& mode, const std::string& definitions,
                          const std::string& out) {
  return testing::runSourceTool("tools/table_generator/generate_tables.py",
                                mode + " " + definitions + " --out " + out);
}

class TableGeneratorTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

TEST_F(TableGeneratorTest, RefusesBrokenDefinitions) {
  // A valid definition that stops inside its column list, so a case can append one more column
  // line as its only mistake. Appending "  id text" declares id twice. Cases about the settings
  // above the columns spell out the whole text instead.
  const std::string head = "table things\nrow Thing\nposition 3\ncolumns\n  id text\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {head + "  size number\n", "unknown kind 'number'"},
      {head + "  map text\n", "member name 'map' is reserved"},
      {head + "  delete text\n", "member name 'delete' is reserved"},
      {head + "  note text? default=x\n", "no nullable column has a default"},
      {head + "  ok bool constraint=\"CHECK (1)\"\n", "a bool column carries the bool check only"},
      {head + "  count integer default=many\n", "integer default expected"},
      {head + "  at datetime default=0\n", "a datetime column cannot have a default"},
      {head + "  id text\n", "a column is declared twice"},
      {head + "  Name text\n", "column names are lower snake case"},
      {"table things\nposition 3\ncolumns\n  id text\n", "missing setting 'row'"},
      {"table things\nrow Thing\nposition 3\nkey code\ncolumns\n  id text\n",
       "key column 'code' is not declared"},
      {"table things\nrow Thing\nposition 3\nno_companion\ninsert\ncolumns\n  id text\n",
       "no_companion excludes"},
      {"table things\nrow Thing\nposition 3\nrules strict\ncolumns\n  id text\n",
       "rules are core or area"},
      {"table things\nrow Thing\nposition 3\nfancy\ncolumns\n  id text\n", "unknown setting"},
  };
  for (const Case& c : cases) {
    const testing::ToolRun run =
        generate("table", dir.write("things.table", c.text), dir.file("out"));
    // Python also exits with 1 on an uncaught exception, so the status alone does not prove a
    // refusal; the message checks below do.
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("things.table"), std::string::npos) << run.output;
  }
}

TEST_F(TableGeneratorTest, RefusesTwoTablesAtOnePlace) {
  const auto a = dir.write("a.table", "table a\nrow A\nposition 3\ncolumns\n  id text\n");
  const auto b = dir.write("b.table", "table b\nrow B\nposition 3\ncolumns\n  id text\n");
  // Each file is valid alone; the clash on position 3 shows only when both are given in one run.
  const testing::ToolRun run = generate("database", a + " " + b, dir.file("out"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("position 3 is also used by"), std::string::npos) << run.output;
}

TEST_F(TableGeneratorTest, WritesTheDeclaredDefaultsAsSqlLiterals) {
  const auto path = dir.write("things.table",
                          "table things\nrow Thing\nposition 3\ncolumns\n  id text\n"
                          "  note text default=\"it's\"\n  ratio real default=1\n"
                          "  flag bool default=false\n");
  // An assertion that stops the test, because the checks below read the file this run writes.
  ASSERT_EQ(generate("table", path, dir.path()).status, 0);
  std::ifstream in(dir.file("things.cc"));
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The search includes the C++ quotes around the SQL literal: it's becomes 'it''s', the
  // apostrophe doubled as SQL requires.
  EXPECT_NE(source.find("\"'it''s'\""), std::string::npos);
  // A whole number given for a real column gains a decimal part: 1 is written as 1.0.
  EXPECT_NE(source.find("\"1.0\""), std::string::npos);
  // Unescaped once, this looks for backslashes before the quotes around flag, as the generated C++
  // string needs them to yield CHECK ("flag" IN (0, 1)).
  EXPECT_NE(source.find("\"CHECK (\\\"flag\\\" IN (0, 1))\""), std::string::npos);
}

}  // namespace
}  // namespace morvane
