#pragma once
// Unpacks a gzip-compressed tar archive below one folder, keeping every
// entry inside it: only regular files, folders and links are written; an
// entry with "..", an absolute path, or a link leading outside fails the
// whole extraction before anything is written outside the folder.
#include <filesystem>

#include "util/result.h"

namespace murmel::models {

// Streams `archive` (read straight from the file, no decompressed copy) into
// `target`, which must exist. The error is the reader's text or the refusal's.
util::Status extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace murmel::models
