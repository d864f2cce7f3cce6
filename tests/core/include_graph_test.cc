// The layers of app/ as its #include lines draw them. A layer reaching up, or a screen reaching
// into the database, compiles fine and is only found here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;


// One forbidden include. Equality is there so that a test can compare whole lists of faults.
struct Fault {
  std::string file;
  std::string include;
  bool operator==(const Fault&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and prints a fault as
// "app/utils/b.cc includes app/database/b.h".
std::ostream& operator<<(std::ostream& out, const Fault& fault) {
  return out << fault.file << " includes " << fault.include;
}

// A plain prefix test, so `folder` needs its closing slash: "app/ui" would also take in
// "app/uix/".
bool under(std::string_view path, std::string_view folder) { return path.starts_with(folder); }

// The layer rule: app/ui never includes app/database (screens and widgets go through services and
// providers); app/core includes nothing of app/ but app/core, app/utils only app/core and
// app/utils, and app/models only app/core, app/utils and app/models.
bool allowed(std::string_view file, std::string_view include) {
  if (under(file, "app/ui/")) return !under(include, "app/database/");
  // The layers below work by a list of what they may include, so a new folder under app/ is
  // refused to them until it is named here. The rule for app/ui above is the reverse, a ban on one
  // folder.
  const auto onlyFrom = [&](std::initializer_list<std::string_view> folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](std::string_view folder) { return under(include, folder); });
  };
  if (under(file, "app/core/")) return onlyFrom({"app/core/"});
  if (under(file, "app/utils/")) return onlyFrom({"app/core/", "app/utils/"});
  if (under(file, "app/models/")) return onlyFrom({"app/core/", "app/utils/", "app/models/"});
  // Files elsewhere, such as those in app/services, have no rule.
  return true;
}

// The faults of one file, `file` being its path from the top of the source tree.
std::vector<Fault> faultsOf(const std::string& file, const std::string& text) {
  // Group 1 is the included path. Anchoring to the line's start leaves out commented-out includes,
  // and the fixed app/ leaves out paths such as "database/tables/products.h". The backslash before
  // the last quote must stay: a parenthesis directly followed by a quote would end the raw string
  // there.
  static const std::regex kInclude(R"(^\s*#\s*include\s*"(app/[^"]+)\")");
  std::vector<Fault> faults;
  std::istringstream lines(text);
  std::string line;
  std::smatch match;
  // Matched line by line, so that `^` stands for the start of each line.
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, kInclude) && !allowed(file, match[1].str())) {
      faults.push_back({file, match[1].str()});
    }
  }
  return faults;
}

// The faults of every source and header under `root`/app, in path order.
std::vector<Fault> faultsUnder(const fs::path& root) {
  std::vector<fs::path> files;
  // Throws when `root` has no app folder, so a wrong source path fails the test instead of passing
  // with nothing checked.
  for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".cc" || extension == ".h")) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order; sorting gives the faults one that a test can compare.
  std::sort(files.begin(), files.end());
  std::vector<Fault> faults;
  for (const auto& path : files) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // allowed() compares prefixes from the top of the tree with forward slashes: with root /src,
    // /src/app/ui/x.cc must become app/ui/x.cc.
    auto found = faultsOf(fs::relative(path, root).generic_string(), text.str());
    faults.insert(faults.end(), found.begin(), found.end());
  }
  return faults;
}

TEST(IncludeGraphTest, NamesEachIncludeThatCrossesALayer) {
  struct Case {
    const char* file;
    const char* line;
    bool fault;
  };
  // The pairs show the direction of each rule: app/models may include app/utils, but app/utils may
  // not include app/models. Blanks before and after the # still count as an include.
  const Case cases[] = {
      {"app/ui/screens/stock/x_screen.cc", "#include \"app/database/daos/stock_dao.h\"", true},
      {"app/ui/widgets/x.h", "  #  include \"app/database/app_database.h\"", true},
      {"app/ui/widgets/x.cc", "#include \"app/providers/stock/stock_providers.h\"", false},
      {"app/ui/widgets/x.cc", "#include \"database/tables/products.h\"", false},
      {"app/ui/widgets/x.cc", "// #include \"app/database/app_database.h\" once", false},
      {"app/utils/x.cc", "#include \"app/database/relational/value_text.h\"", true},
      {"app/utils/x.cc", "#include \"app/services/api/bounded_json.h\"", true},
      {"app/utils/x.cc", "#include \"app/models/cart_item.h\"", true},
      {"app/utils/x.cc", "#include \"app/core/log.h\"", false},
      {"app/core/x.cc", "#include \"app/utils/text.h\"", true},
      {"app/core/x.h", "#include \"app/core/task.h\"", false},
      {"app/models/x.cc", "#include \"app/providers/x.h\"", true},
      {"app/models/x.cc", "#include \"app/ui/x.h\"", true},
      {"app/models/x.cc", "#include \"app/utils/number_text.h\"", false},
      {"app/services/x.cc", "#include \"app/database/app_database.h\"", false},
  };
  for (const Case& c : cases) {
    const auto faults = faultsOf(c.file, std::string("#pragma once\n") + c.line + "\n");
    EXPECT_EQ(faults.size(), c.fault ? 1u : 0u) << c.file << ": " << c.line;
  }
}

TEST(IncludeGraphTest, WalksTheTreeAndNamesFileAndInclude) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  // The temporary stream closes at the end of its statement, so each file is written out before
  // the walk reads it.
  const auto plant = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  plant("app/ui/screens/a/a_screen.cc",
        "#include \"app/ui/screens/a/a_screen.h\"\n#include \"app/database/daos/a_dao.h\"\n");
  plant("app/ui/screens/a/a_screen.h", "#include \"app/providers/a/a.h\"\n");
  plant("app/utils/b.cc", "#include \"app/utils/b.h\"\n\n#include \"app/database/b.h\"\n");
  // Would break the app/models rule, but its extension keeps it out of the walk, so it is missing
  // from the expected list.
  plant("app/models/c.txt", "#include \"app/database/c.h\"\n");

  EXPECT_EQ(faultsUnder(root),
            (std::vector<Fault>{{"app/ui/screens/a/a_screen.cc", "app/database/daos/a_dao.h"},
                                {"app/utils/b.cc", "app/database/b.h"}}));
}

TEST(IncludeGraphTest, TheAppKeepsItsLayers) {
  // ADD_FAILURE records a failure and carries on, so one run names every fault found.
  for (const Fault& fault : faultsUnder(testing::sourceDir())) {
    ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace morvane
