#pragma once
// Paths inside a fresh temporary folder, removed when the object goes.
// resource_dir points at the built resources unless told otherwise.
#include <filesystem>

#include "platform/paths.h"

namespace murmel::platform::fake {

class TempPaths final : public Paths {
 public:
  explicit TempPaths(std::filesystem::path resources = {});
  ~TempPaths() override;
  TempPaths(const TempPaths&) = delete;
  TempPaths& operator=(const TempPaths&) = delete;

  util::Result<std::filesystem::path> app_data_dir() const override;
  util::Result<std::filesystem::path> app_log_dir() const override;
  util::Result<std::filesystem::path> resource_dir() const override;
  std::filesystem::path executable_dir() const override;

  // The temporary root (holds data/, logs/, exe/).
  const std::filesystem::path& root() const { return root_; }
  // Make the data folder lookup fail, as a path resolver can.
  void fail_data_dir(bool fail) { fail_data_dir_ = fail; }

 private:
  std::filesystem::path root_;
  std::filesystem::path resources_;
  bool fail_data_dir_ = false;
};

}  // namespace murmel::platform::fake
