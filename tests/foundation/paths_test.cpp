/*
 * Tests of PortableDataDir and resolve_app_data_dir. A "portable" file beside the executable makes
 * the cell hold a Data folder there, and initialising creates that folder. Without the marker,
 * resolving falls back to the paths' own data dir and passes its errors through unchanged.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fake/temp_paths.h"

using murmel::platform::PortableDataDir;
using murmel::platform::resolve_app_data_dir;
using murmel::platform::fake::TempPaths;

TEST(PortableDataDir, MarkerBesideExecutableSelectsDataFolderOnce) {
  TempPaths paths;
  PortableDataDir cell;
  EXPECT_FALSE(cell.get()) << "an uninitialised cell counts as none";
  // With an empty cell the resolver answers the paths' data dir, which TempPaths puts at
  // root/data.
  EXPECT_EQ(resolve_app_data_dir(paths, cell).value(), paths.root() / "data");

  std::ofstream(paths.executable_dir() / "portable").put('\n');
  cell.initialise(paths.executable_dir());
  ASSERT_TRUE(cell.get());
  EXPECT_EQ(*cell.get(), paths.executable_dir() / "Data");
  EXPECT_TRUE(std::filesystem::is_directory(paths.executable_dir() / "Data")) << "created by the determination";
  std::filesystem::remove(paths.executable_dir() / "Data");
  EXPECT_EQ(resolve_app_data_dir(paths, cell).value(), paths.executable_dir() / "Data");
  EXPECT_FALSE(std::filesystem::exists(paths.executable_dir() / "Data")) << "resolving creates nothing";

  std::filesystem::remove(paths.executable_dir() / "portable");
  cell.initialise(paths.executable_dir());
  EXPECT_TRUE(cell.get()) << "the cell never changes after its first initialisation";
}

TEST(PortableDataDir, NoMarkerMeansResolverErrorsPassThrough) {
  TempPaths paths;
  PortableDataDir cell;
  cell.initialise(paths.executable_dir());
  EXPECT_FALSE(cell.get());
  // With the data dir lookup made to fail, the cell's emptiness lets that failure reach the
  // caller.
  paths.fail_data_dir(true);
  auto dir = resolve_app_data_dir(paths, cell);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "unknown path");
}
