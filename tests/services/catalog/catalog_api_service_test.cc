/*
 * Checks the catalog client's requests as a fake server receives them. An image upload has two
 * steps: a POST announces size, checksum and type and gets back an address, headers and a signed
 * id, then a PUT sends the bytes to that address and the signed id is returned. The remaining
 * tests cover the optional parts of lookup and reorder requests and how the server root is
 * derived.
 */
#include "app/services/catalog/catalog_api_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::CatalogFixture;

class CatalogApiServiceTest : public CatalogFixture {
 protected:
  // Each call overwrites the same file, so only the latest bytes exist. The stream is a temporary
  // that closes at the end of its statement, which writes the bytes out before the path is used.
  std::string file(const std::string& bytes) {
    const std::string path = dir.file("upload.bin");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  CatalogApiService& api() { return service; }

  // The base class constructor has filled clientOptions by the time this member is built.
  CatalogApiService service{ApiClient(clientOptions)};
};

TEST_F(CatalogApiServiceTest, AnUploadAnnouncesTheFileAtTheServerRootThenPutsItsBytes) {
  const std::string signedId = run(api().uploadImageBlob(file("")));
  const auto announced = server.received("POST", "/rails/active_storage/direct_uploads");
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].header("authorization"), "Bearer tok");
  const json blob = announced[0].json()["blob"];
  EXPECT_EQ(blob["byte_size"], 0);
  EXPECT_EQ(blob["checksum"], "1B2M2Y8AsgTpgAmY7PhCfg==");  // MD5 of no bytes
  EXPECT_EQ(blob["content_type"], "image/jpeg");
  ASSERT_EQ(server.blobs().size(), 1u);
  EXPECT_EQ(server.blobs().begin()->second.signedId, signedId);
  EXPECT_EQ(server.blobs().begin()->second.data, "");
}

TEST_F(CatalogApiServiceTest, TheBytesGoWithExactlyTheReturnedHeadersAndNoToken) {
  server.route("PUT", "/sink", [](dev::DevRequest&) { return DevReply::empty(); });
  // X-Size is the number 12 while the file has 3 bytes, so the "12" seen below can only be the
  // returned header, turned into text and not worked out from the file.
  server.script(
      "POST", "/rails/active_storage/direct_uploads",
      {DevReply::json({{"signed_id", "sig-1"},
                       {"direct_upload",
                        {{"url", server.rootUrl() + "/sink"},
                         {"headers", {{"X-Size", 12}, {"Content-Type", "image/jpeg"}}}}}})});
  EXPECT_EQ(run(api().uploadImageBlob(file("abc"))), "sig-1");
  const auto put = server.received("PUT", "/sink");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, "abc");
  EXPECT_EQ(put[0].header("x-size"), "12");
  EXPECT_EQ(put[0].header("content-type"), "image/jpeg");
  // The announcement carries the token, but this address comes from a reply and gets none.
  EXPECT_EQ(put[0].header("authorization"), std::nullopt);
}

TEST_F(CatalogApiServiceTest, AnUploadFailsWithAnErrorForEachBrokenStep) {
  struct Case {
    const char* name;
    std::vector<DevReply> announceReplies;
    bool missingFile = false;
  };
  const std::vector<Case> cases = {
      {"unreadable file", {}, true},
      {"announcement refused", {DevReply::error(422, "bad")}},
      {"reply without an address", {DevReply::json({{"signed_id", "s"}})}},
      {"signed id not a text",
       {DevReply::json(
           {{"signed_id", 5}, {"direct_upload", {{"url", "x"}, {"headers", json::object()}}}})}},
      {"bytes refused",
       {DevReply::json({{"signed_id", "s"},
                        {"direct_upload",
                         {{"url", server.rootUrl() + "/rails/active_storage/disk/nope"},
                          {"headers", json::object()}}}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops replies the previous case left unused, so they cannot answer this one.
    server.clearScripts();
    if (!c.announceReplies.empty()) {
      server.script("POST", "/rails/active_storage/direct_uploads", c.announceReplies);
    }
    const std::string path = c.missingFile ? dir.file("nothing.jpg") : file("abc");
    EXPECT_THROW(run(api().uploadImageBlob(path)), std::runtime_error);
  }
}

TEST_F(CatalogApiServiceTest, LookupAndReorderSendOnlyWhatTheyAreGiven) {
  server.api("GET", "/products/lookup", [](dev::DevRequest&) { return DevReply::json({}); });
  server.api("PUT", "/categories/{id}/reorder", [](dev::DevRequest&) { return DevReply::empty(); });
  EXPECT_EQ(run(api().lookupProduct("")).statusCode, 200);
  EXPECT_EQ(run(api().lookupProduct("4006")).statusCode, 200);
  const auto lookups = received("GET", "/products/lookup");
  ASSERT_EQ(lookups.size(), 2u);
  // An empty barcode adds no query at all, not an empty barcode parameter.
  EXPECT_TRUE(lookups[0].query.empty());
  EXPECT_EQ(lookups[1].query, (std::map<std::string, std::string>{{"barcode", "4006"}}));

  EXPECT_TRUE(run(api().reorderCategory("c1", 3, std::nullopt)).isSuccess());
  EXPECT_TRUE(run(api().reorderCategory("c1", 4, 7)).isSuccess());
  const auto reorders = received("PUT", "/categories/c1/reorder");
  // Whole bodies are compared, so a missing base version means that its key is left out, not sent
  // as null.
  EXPECT_EQ(reorders[0].json(), json({{"position", 3}}));
  EXPECT_EQ(reorders[1].json(), json({{"position", 4}, {"base_data_version", 7}}));
}

TEST_F(CatalogApiServiceTest, TheServerRootIsTheBaseUrlWithoutItsApiPart) {
  EXPECT_EQ(api().serverRoot(), server.rootUrl());
  ApiClientOptions options;
  options.baseUrl = "https://pos.example.test/api/v1";
  EXPECT_EQ(CatalogApiService(ApiClient(options)).serverRoot(), "https://pos.example.test");
}

}  // namespace
}  // namespace morvane
