#include "models/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace murmel::models {

namespace fs = std::filesystem;

namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string reader_error(archive* a, std::string_view fallback) {
  const char* text = archive_error_string(a);
  return text ? std::string(text) : std::string(fallback);
}

// Splits a relative archive path into its components, dropping "." and empty
// ones. None for an absolute path, a "..", or nothing left.
std::optional<std::vector<std::string>> inside_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

fs::path join(const std::vector<std::string>& parts) {
  fs::path out;
  for (const auto& p : parts) out /= p;
  return out;
}

// A symbolic link at `link` (components inside the folder) whose target,
// read from the link's own folder, stays inside the folder.
bool link_target_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::vector<std::string> resolved(link.begin(), link.end() - 1);
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      if (resolved.empty()) return false;
      resolved.pop_back();
    } else if (!part.empty() && part != ".") {
      resolved.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

// Links met one by one can still chain out of the folder ("a -> .." in a
// subfolder, then "b -> a/.."); the tree on disk settles it.
util::Status check_links_on_disk(const fs::path& target) {
  std::error_code ec;
  fs::path root = fs::canonical(target, ec);
  if (ec) return util::fail(ec.message());
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    fs::path link_target = fs::read_symlink(it->path(), ec);
    fs::path resolved;
    if (!ec) resolved = fs::weakly_canonical(it->path().parent_path() / link_target, ec);
    if (ec || !is_within(resolved, root)) {
      return util::fail("Link " + it->path().lexically_relative(root).string() + " points outside the model folder");
    }
  }
  if (ec) return util::fail(ec.message());
  return util::ok();
}

}  // namespace

util::Status extract_tar_gz(const fs::path& archive_path, const fs::path& target_dir) {
  // The secure flags refuse a link anywhere in an entry's absolute name, so
  // a models folder reached through a link (a linked home or data folder)
  // would refuse every entry: name entries below the folder's real path.
  std::error_code canonical_ec;
  const fs::path target = fs::canonical(target_dir, canonical_ec);
  if (canonical_ec) return util::fail(canonical_ec.message());

  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return util::fail("Out of memory");
  archive* in = reader.get();
  archive* out = writer.get();

  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  // Times kept, existing files replaced; no owners, modes or attributes.
  // The secure flags are a second line behind the checks below.
  // (Entries are written under their absolute target path, so the reader's
  // own refusal of absolute names cannot be used; the checks below do it.)
  archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  if (archive_read_open_filename(in, archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return util::fail(reader_error(in, "Failed to open archive"));
  }
  if (archive_filter_code(in, 0) != ARCHIVE_FILTER_GZIP) return util::fail("invalid gzip header");

  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_read_next_header(in, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return util::fail(reader_error(in, "Failed to read archive entry"));

    const char* raw_name = archive_entry_pathname(entry);
    std::string name = raw_name ? raw_name : "";
    auto parts = inside_components(name);
    if (!parts) {
      // A bare "./" entry names the folder itself.
      if (!name.empty() && name.front() != '/' && name.find("..") == std::string::npos) continue;
      return util::fail("Entry \"" + name + "\" points outside the model folder");
    }

    const char* hardlink = archive_entry_hardlink(entry);
    auto type = archive_entry_filetype(entry);
    if (hardlink) {
      auto link_parts = inside_components(hardlink);
      if (!link_parts) return util::fail("Hard link \"" + name + "\" points outside the model folder");
      archive_entry_set_hardlink(entry, (target / join(*link_parts)).c_str());
    } else if (type == AE_IFLNK) {
      const char* link_target = archive_entry_symlink(entry);
      if (!link_target || !link_target_inside(*parts, link_target)) {
        return util::fail("Link \"" + name + "\" points outside the model folder");
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return util::fail("Entry \"" + name + "\" is not a file, folder or link");
    }
    archive_entry_set_pathname(entry, (target / join(*parts)).c_str());

    r = archive_write_header(out, entry);
    if (r < ARCHIVE_WARN) return util::fail(reader_error(out, "Failed to write archive entry"));
    if (archive_entry_size(entry) > 0 && !hardlink) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
          return util::fail(reader_error(out, "Failed to write archive data"));
        }
      }
      if (r != ARCHIVE_EOF) return util::fail(reader_error(in, "Failed to read archive data"));
    }
    if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
      return util::fail(reader_error(out, "Failed to finish archive entry"));
    }
  }
  if (archive_write_close(out) != ARCHIVE_OK) return util::fail(reader_error(out, "Failed to close extraction"));
  return check_links_on_disk(target);
}

}  // namespace murmel::models
