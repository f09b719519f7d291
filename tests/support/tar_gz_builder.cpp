/*
 * Collects archive entries in order through chainable calls; build then writes them with
 * libarchive as a gzip-compressed tar into an in-memory string. Each entry kind maps to one file
 * type with a permission fixed in build. Link targets travel in the same data field as file
 * contents, and only regular files with non-empty data get a body.
 */
#include "support/tar_gz_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <stdexcept>

namespace murmel::test_support {

// The same as file, but with mode 0755.
TarGzBuilder& TarGzBuilder::program(std::string name, std::string content) {
  entries_.push_back({Kind::File, std::move(name), std::move(content), 0755});
  return *this;
}

TarGzBuilder& TarGzBuilder::file(std::string name, std::string content) {
  entries_.push_back({Kind::File, std::move(name), std::move(content)});
  return *this;
}
TarGzBuilder& TarGzBuilder::folder(std::string name) {
  entries_.push_back({Kind::Folder, std::move(name), {}});
  return *this;
}
TarGzBuilder& TarGzBuilder::symlink(std::string name, std::string target) {
  entries_.push_back({Kind::Symlink, std::move(name), std::move(target)});
  return *this;
}
TarGzBuilder& TarGzBuilder::hardlink(std::string name, std::string target) {
  entries_.push_back({Kind::Hardlink, std::move(name), std::move(target)});
  return *this;
}
TarGzBuilder& TarGzBuilder::char_device(std::string name) {
  entries_.push_back({Kind::CharDevice, std::move(name), {}});
  return *this;
}
TarGzBuilder& TarGzBuilder::fifo(std::string name) {
  entries_.push_back({Kind::Fifo, std::move(name), {}});
  return *this;
}

namespace {
// Write callback: appends each compressed chunk to the std::string passed as user data and reports
// every byte as written.
la_ssize_t append(archive*, void* user, const void* buffer, size_t length) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}
}  // namespace

std::string TarGzBuilder::build() const {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // The last block is not padded out to a full block size, so the string ends where the compressed
  // data does.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("archive_write_open failed");
  }
  for (const auto& e : entries_) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    // Every entry gets the same fixed modification time rather than the build time.
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    switch (e.kind) {
      case Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.mode);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      // A hard link is a regular-file header with a link target and no size or data; its target
      // names another entry.
      case Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
      case Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_perm(entry, 0666);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        archive_entry_set_perm(entry, 0644);
        break;
    }
    archive_write_header(a, entry);
    // Only files with content get a data write, so an empty file is a header alone.
    if (e.kind == Kind::File && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream through append, so out holds the whole archive only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace murmel::test_support
