/*
 * Derives catalog create and update rights from a role and a JSON permissions text, first through
 * the plain function catalogPermissionsFrom, then through a notifier that follows the signed-in
 * user. The notifier tests store user rows in a database in a temporary directory, change the
 * sign-in through a shared AuthNotifier, and await the notifier's future after each change. A
 * user's row has to be stored before the sign-in that looks it up, because a missing row yields no
 * rights at all.
 */
#include "app/providers/catalog/catalog_permissions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "database/tables/users_table.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

TEST(CatalogPermissionsFromTest, RolesAndPermissionTexts) {
  struct Case {
    const char* permissions;
    const char* role;
    bool canCreate;
    bool canUpdate;
  };
  // Owner, manager and admin get both rights whatever the text says, even an explicit false or
  // text that doesn't parse. Other roles need a JSON true for each right: the string "true" and
  // the number 1 grant nothing.
  const Case cases[] = {
      {"", "owner", true, true},
      {R"({"catalog":{"create":false}})", "manager", true, true},
      {"not json", "admin", true, true},
      {R"({"catalog":{"create":true}})", "cashier", true, false},
      {R"({"catalog":{"create":true,"update":true}})", "cashier", true, true},
      {R"({"catalog":{"create":"true","update":1}})", "cashier", false, false},
      {"true", "cashier", false, false},
      {"  ", "cashier", false, false},
      {"{not json", "cashier", false, false},
      {R"({"catalog":true})", "cashier", false, false},
      {R"(["catalog"])", "cashier", false, false},
      {R"({"catalog":{"update":true}})", "Owner", false, true},  // roles match exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " / " + c.permissions);
    const CatalogPermissions p = catalogPermissionsFrom(c.permissions, c.role);
    EXPECT_EQ(p.canCreate, c.canCreate);
    EXPECT_EQ(p.canUpdate, c.canUpdate);
  }
}

class CatalogPermissionsNotifierTest : public ::testing::Test {
 protected:
  CatalogPermissionsNotifierTest()
      : db_(std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()))),
        auth_(std::make_shared<AuthNotifier>()) {}

  void addUser(std::string id, std::string role, std::string permissions) {
    // Waits for the insert to finish, so the row is there before a notifier looks for it.
    runUntilDone(db_->run([this, id, role, permissions](Connection& c) {
      auto user = UsersTableCompanion::insert(id, "b1", "Staff", role);
      user.permissions = permissions;
      c.insert(db_->usersTable(), user);
    }));
  }
  CatalogPermissions settled(CatalogPermissionsNotifier& n) { return runUntilDone(n.future()); }

  // Declared before db_, which is built from its path; members are destroyed in reverse, so the
  // database goes before its directory.
  testing::TempDir dir_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<AuthNotifier> auth_;
};

TEST_F(CatalogPermissionsNotifierTest, FollowsTheSignedInUserRowAndFallsBackToTheSignInRole) {
  addUser("u1", "", "{}");
  addUser("u2", "cashier", R"({"catalog":{"update":true}})");
  CatalogPermissionsNotifier notifier(auth_, *db_);
  EXPECT_EQ(settled(notifier), CatalogPermissions{});  // nobody signed in

  auth_->setAuthenticated("b1", "Cafe", "cafe", "u1", "Mina", "owner", "fnb");
  EXPECT_EQ(settled(notifier), (CatalogPermissions{true, true}));  // empty row role: "owner"

  auth_->setAuthenticated("b1", "Cafe", "cafe", "u2", "Ko", "owner", "fnb");
  EXPECT_EQ(settled(notifier), (CatalogPermissions{false, true}));  // the row's role holds

  auth_->setAuthenticated("b1", "Cafe", "cafe", "nobody", "X", "owner", "fnb");
  EXPECT_EQ(settled(notifier), CatalogPermissions{});  // no local row
}

}  // namespace
}  // namespace morvane
