// The modifiers the sale screen offers with a product, read over the real schema.
#include "app/providers/catalog/sale_catalog_providers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class ModifierGroupsOfTest : public ::testing::Test {
 protected:
  // Nothing but the JSON in customData ties a product to its groups, through a modifier_group_ids
  // array; the tables get no linking row.
  void addProduct(const std::string& id, const std::string& customData) {
    s.exec(
        "INSERT INTO products (id, business_id, name, price, custom_data) "
        "VALUES (?, 'b1', ?, 1000, ?)",
        {id, "P " + id, customData});
  }
  void addGroup(const std::string& id, bool active = true) {
    s.exec("INSERT INTO modifier_groups (id, business_id, name, is_active) VALUES (?, 'b1', ?, ?)",
           {id, "G " + id, active});
  }
  void addModifier(const std::string& id, const std::string& group, bool active = true) {
    s.exec(
        "INSERT INTO modifiers (id, business_id, modifier_group_id, name, is_active) "
        "VALUES (?, 'b1', ?, ?, ?)",
        {id, group, "M " + id, active});
  }
  // Group id to the ids of its modifiers.
  std::map<std::string, std::vector<std::string>> groupsOf(const std::string& productId) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& g : runUntilDone(modifierGroupsOf(s.db, productId))) {
      // Taking the reference creates the map entry before any modifier is added, so a group with
      // none still appears, with an empty list. Creating it inside the loop would hide such a
      // group.
      auto& ids = out[g.group.id];
      for (const Modifier& m : g.modifiers) ids.push_back(m.id);
    }
    return out;
  }

  testing::SalesDatabase s;
};

TEST_F(ModifierGroupsOfTest, EachActiveGroupTheProductNamesComesWithItsActiveModifiers) {
  addGroup("size");
  addGroup("old", /*active=*/false);
  addGroup("extras");
  addModifier("small", "size");
  addModifier("large", "size");
  addModifier("gone", "size", /*active=*/false);
  addModifier("stale", "old");
  addProduct("tea", R"({"modifier_group_ids":["size","old","extras"]})");
  addProduct("cake", "{}");

  const auto tea = groupsOf("tea");
  // "old" is dropped because the group itself is inactive, even though its modifier "stale" is
  // active.
  ASSERT_EQ(tea.size(), 2u);
  EXPECT_THAT(tea.at("size"), UnorderedElementsAre("small", "large"));
  EXPECT_THAT(tea.at("extras"), ElementsAre());  // a group without modifiers is still offered
  // A product that names no groups and an id with no product both give an empty result rather than
  // a failure.
  EXPECT_TRUE(groupsOf("cake").empty());
  EXPECT_TRUE(groupsOf("no-such-product").empty());
}

}  // namespace
}  // namespace morvane
