// The embedded page set: what the generator stores and how it is served.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/assets.h"
#include "support/run_command.h"

namespace murmel::generated {
// Defined outside this file; the tests compare its entries with the files under kFixture.
platform::EmbeddedAssetTable fixture_pages();
}

namespace murmel::platform {
namespace {

namespace fs = std::filesystem;
// MURMEL_SOURCE_DIR comes from the build; the files in this folder are the reference bytes the
// served assets must match.
const fs::path kFixture = fs::path(MURMEL_SOURCE_DIR) / "tests/frontend/fixture_pages";

// Reads in binary mode so the comparison below is byte for byte, with no newline translation.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Both "/" and "/index.html" serve index.html; each case checks the mime type and the exact bytes.
TEST(EmbeddedAssets, EveryFileIsServedWithItsExactTypeAndBytes) {
  EmbeddedAssets assets(generated::fixture_pages());
  struct Case {
    const char* path;
    const char* mime;
    const char* file;
  } cases[] = {
      {"/", "text/html", "index.html"},
      {"/index.html", "text/html", "index.html"},
      {"/assets/app.js", "text/javascript", "assets/app.js"},
      {"/assets/style.css", "text/css", "assets/style.css"},
      {"/assets/logo.png", "image/png", "assets/logo.png"},
      {"/src/overlay/index.html", "text/html", "src/overlay/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // find gives an empty optional for an unknown path. For a known path it gives a result that
    // may still hold an error, as the damaged-stream test shows.
    auto found = assets.find(c.path);
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->ok()) << found->error();
    EXPECT_EQ(found->value().mime, c.mime);
    EXPECT_EQ(*found->value().bytes, file_bytes(kFixture / c.file));
  }
}

TEST(EmbeddedAssets, UnknownPathsAreNotFound) {
  EmbeddedAssets assets(generated::fixture_pages());
  // Lookup is exact: no case folding, no trailing slash, no bare folder, no relative path and no
  // resolving of "..".
  for (const char* path : {"/nope", "/INDEX.HTML", "/index.htm", "/assets", "/assets/", "index.html",
                           "/assets/../index.html", "/assets/app.js/"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(assets.find(path).has_value());
  }
}

TEST(EmbeddedAssets, AFileIsDecompressedOnceAndKept) {
  EmbeddedAssets assets(generated::fixture_pages());
  auto first = assets.find("/assets/app.js");
  auto second = assets.find("/assets/app.js");
  ASSERT_TRUE(first && *first && second && *second);
  // Both finds share one bytes object, so equal pointers show the stream was decompressed only
  // once and then kept.
  EXPECT_EQ(first->value().bytes.get(), second->value().bytes.get());
  EXPECT_LT(assets.compressed_size(), 2000u);  // the fixture is small; brotli makes it smaller still
}

TEST(EmbeddedAssets, ADamagedStreamIsAnErrorNotACrash) {
  static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  // A one-entry table whose bytes are not a valid stream; "/" still finds it, so the failure must
  // come from decompression.
  const EmbeddedAsset table[] = {{"/index.html", "text/html", garbage, sizeof garbage, 100}};
  EmbeddedAssets assets(table);
  auto found = assets.find("/");
  ASSERT_TRUE(found.has_value());
  ASSERT_FALSE(found->ok());
  EXPECT_NE(found->error().find("damaged"), std::string::npos);
}

TEST(MimeTypes, ByExtensionIgnoringCase) {
  struct Case {
    const char* name;
    const char* mime;
  } cases[] = {{"a.HTML", "text/html"},        {"x/y.mjs", "text/javascript"}, {"f.woff2", "font/woff2"},
               {"i.svg", "image/svg+xml"},     {"m.js.map", "application/json"}, {"README", "application/octet-stream"},
               {"dir.d/noext", "application/octet-stream"}, {"s.webmanifest", "application/manifest+json"}};
  // The type follows the last extension, compared without case, so "m.js.map" is JSON. A name
  // whose file part has no dot, even inside a dotted folder, gets application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.name), c.mime) << c.name;
}

// The generator's output is the same for the same folder, and an unchanged
// page set leaves the file untouched so nothing is rebuilt.
TEST(AssetEmbedder, OutputIsDeterministicAndRewrittenOnlyOnChange) {
  // A folder named after the process id keeps parallel test runs apart.
  fs::path out = fs::temp_directory_path() / ("embed-" + std::to_string(::getpid()));
  fs::create_directories(out);
  fs::path pages = out / "pages";
  fs::copy(kFixture, pages, fs::copy_options::recursive);
  auto run = [&](const fs::path& target) {
    // Runs the embedder with the page folder, the target file and the table name; a command that
    // cannot be run counts as exit code -1.
    auto result = test_support::run_command({MURMEL_EMBEDDER, pages.string(), target.string(), "pages"});
    return result ? result->exit_code : -1;
  };
  ASSERT_EQ(run(out / "a.cpp"), 0);
  ASSERT_EQ(run(out / "b.cpp"), 0);
  EXPECT_EQ(file_bytes(out / "a.cpp"), file_bytes(out / "b.cpp"));

  // Moving the timestamp back an hour makes any rewrite visible as a changed time.
  fs::last_write_time(out / "a.cpp", fs::last_write_time(out / "a.cpp") - std::chrono::hours(1));
  auto aged = fs::last_write_time(out / "a.cpp");
  ASSERT_EQ(run(out / "a.cpp"), 0);
  EXPECT_EQ(fs::last_write_time(out / "a.cpp"), aged);

  // Appending to one page must change the output, so a.cpp now differs from b.cpp.
  std::ofstream(pages / "assets/app.js", std::ios::app) << "// changed\n";
  ASSERT_EQ(run(out / "a.cpp"), 0);
  EXPECT_NE(file_bytes(out / "a.cpp"), file_bytes(out / "b.cpp"));

  // A missing input folder makes the embedder exit nonzero and leave no output file behind.
  auto missing =
      test_support::run_command({MURMEL_EMBEDDER, (out / "missing").string(), (out / "d.cpp").string(), "pages"});
  ASSERT_TRUE(missing.ok());
  EXPECT_NE(missing->exit_code, 0);
  EXPECT_FALSE(fs::exists(out / "d.cpp"));
  fs::remove_all(out);
}

}  // namespace
}  // namespace murmel::platform
