/*
 * Tests extract_tar_gz against archives built in memory with TarGzBuilder. The cases cover files,
 * folders and links that stay inside the target, a target reached through a symlink, hostile
 * entries that must fail without writing outside, and streams that are not gzip or are cut short.
 * Each test works in a work folder that holds the target and an outside folder. The outside folder
 * keeps a sentinel file, secret, whose content must stay "keep".
 */
#include "models/archive_extractor.h"

#include <gtest/gtest.h>

#include <functional>

#include "models_fixture.h"
#include "platform/fake/temp_paths.h"
#include "support/tar_gz_builder.h"

namespace murmel::models::testing {

using test_support::TarGzBuilder;

namespace {

class ArchiveExtractorTest : public ::testing::Test {
 protected:
  // The sentinel outside the target is what the hostile cases check is never touched.
  ArchiveExtractorTest() {
    fs::create_directories(target());
    write_file(outside() / "secret", "keep");
  }
  fs::path work() const { return paths.root() / "work"; }
  fs::path target() const { return work() / "target"; }
  fs::path outside() const { return work() / "outside"; }

  // The archive is written beside the target, so it counts among the work folder's entries.
  util::Status extract(const TarGzBuilder& archive) {
    write_file(work() / "archive.tar.gz", archive.build());
    return extract_tar_gz(work() / "archive.tar.gz", target());
  }

  platform::fake::TempPaths paths;
};

TEST_F(ArchiveExtractorTest, UnpacksFilesFoldersAndLinksThatStayInside) {
  // Both symlinks resolve inside: current points next to itself at encoder.onnx, and sub/up climbs
  // from sub back to model; the hard link names its target from the archive root.
  auto status = extract(TarGzBuilder()
                            .folder("model")
                            .file("model/encoder.onnx", "weights")
                            .file("model/sub/vocab.txt", "a b c")
                            .symlink("model/current", "encoder.onnx")
                            .symlink("model/sub/up", "../encoder.onnx")
                            .hardlink("model/copy.onnx", "model/encoder.onnx"));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(read_file(target() / "model/encoder.onnx"), "weights");
  EXPECT_EQ(read_file(target() / "model/sub/vocab.txt"), "a b c");
  EXPECT_EQ(read_file(target() / "model/current"), "weights");
  EXPECT_EQ(read_file(target() / "model/sub/up"), "weights");
  EXPECT_EQ(read_file(target() / "model/copy.onnx"), "weights");
  // The symlink stays a link with its relative target, not a copy.
  EXPECT_EQ(fs::read_symlink(target() / "model/current"), "encoder.onnx");
}

TEST_F(ArchiveExtractorTest, ATargetReachedThroughALinkUnpacksNormally) {
  // A data folder under a linked home or disk.
  fs::create_directory_symlink(work(), paths.root() / "linked-work");
  write_file(work() / "archive.tar.gz",
             TarGzBuilder().file("model/encoder.onnx", "weights").symlink("model/current", "encoder.onnx").build());
  // Both paths go through linked-work, so a target whose path contains a symlink must be accepted.
  auto status = extract_tar_gz(paths.root() / "linked-work/archive.tar.gz", paths.root() / "linked-work/target");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(read_file(target() / "model/encoder.onnx"), "weights");
  EXPECT_EQ(read_file(target() / "model/current"), "weights");
}

TEST_F(ArchiveExtractorTest, HostileEntriesFailWithNothingWrittenOutside) {
  const std::string absolute = (outside() / "absolute").string();
  // In the chain case, d/up/../.. read lexically from model ends at model, but d/up is a link to
  // model, so resolved it reaches the work folder.
  const struct {
    const char* what;
    std::function<void(TarGzBuilder&)> add;
  } cases[] = {
      {"parent folder", [](TarGzBuilder& b) { b.file("../escaped", "x"); }},
      {"parent folder inside the path", [](TarGzBuilder& b) { b.file("model/../../escaped", "x"); }},
      {"absolute path", [&](TarGzBuilder& b) { b.file(absolute, "x"); }},
      {"symlink out, then a file through it",
       [](TarGzBuilder& b) { b.symlink("model/link", "../../outside").file("model/link/through", "x"); }},
      {"absolute symlink", [&](TarGzBuilder& b) { b.symlink("model/link", outside().string()); }},
      {"hard link out", [](TarGzBuilder& b) { b.hardlink("model/hl", "../outside/secret"); }},
      {"absolute hard link", [&](TarGzBuilder& b) { b.hardlink("model/hl", (outside() / "secret").string()); }},
      {"chain of links that each look inside",
       [](TarGzBuilder& b) { b.folder("model/d").symlink("model/d/up", "..").symlink("model/esc", "d/up/../.."); }},
      {"hard link through a chain of links",
       [](TarGzBuilder& b) {
         // up points at the target folder and esc, through up/.., at the work folder, so the hard
         // link would reach outside/secret.
         b.symlink("model/up", "..").symlink("model/esc", "up/..").hardlink("model/hl", "model/esc/outside/secret");
       }},
      {"device node", [](TarGzBuilder& b) { b.char_device("model/null"); }},
      {"fifo", [](TarGzBuilder& b) { b.fifo("model/pipe"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty target.
    fs::remove_all(target());
    fs::create_directories(target());
    TarGzBuilder archive;
    // A harmless folder and file come first, so the failure must come from the hostile entry.
    archive.folder("model").file("model/encoder.onnx", "weights");
    c.add(archive);
    auto status = extract(archive);
    EXPECT_FALSE(status);
    // Outside the target only the archive and the untouched sentinel remain.
    EXPECT_EQ(tree(work()).size(), tree(target()).size() + 4u) << ::testing::PrintToString(tree(work()));
    EXPECT_EQ(tree(outside()), std::vector<std::string>{"secret"});
    EXPECT_EQ(read_file(outside() / "secret"), "keep");
    EXPECT_FALSE(fs::exists(work() / "escaped"));
    // Both parent-folder cases would land "escaped" in the work folder; the check one level higher
    // covers a deeper climb.
    EXPECT_FALSE(fs::exists(work().parent_path() / "escaped"));
  }
}

TEST_F(ArchiveExtractorTest, NonGzipAndDamagedStreamsFail) {
  write_file(work() / "plain.tar.gz", "this is not a gzip stream");
  auto status = extract_tar_gz(work() / "plain.tar.gz", target());
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());

  // An archive cut at half its size must fail rather than install a short file.
  std::string whole = TarGzBuilder().file("model/a", pattern_bytes(100000)).build();
  write_file(work() / "truncated.tar.gz", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(extract_tar_gz(work() / "truncated.tar.gz", target()));
}

}  // namespace
}  // namespace murmel::models::testing
