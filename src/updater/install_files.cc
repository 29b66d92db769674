#include "updater/install_files.h"

#include <sodium.h>
#include <zip.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "base/text.h"
#include "platform/files/file_system.h"
#include "platform/files/private_directory.h"
#include "platform/files/utf8_path.h"
#include "secure/sodium_start.h"
#include "updater/size_text.h"

namespace keyloom::updater {
namespace fs = std::filesystem;
namespace {

// The one place where a file-system failure becomes text: path and OS reason.
Error file_error(const char* action, const fs::path& path, const std::error_code& ec) {
  return Err(std::string("failed to ") + action + " " + path_text(path) + ": " + error_text(ec));
}

// Eight characters drawn evenly from 36; the array size counts the terminating NUL, hence the
// minus one. Without a working random source the process aborts, since a guessable name must not
// be used.
std::string random_suffix() {
  if (!secure::start_sodium()) std::abort();
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(8, '\0');
  for (char& c : out) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

// The version comes from the update service; keep it to characters that
// cannot add a separator, a drive or a stream name to the file name.
std::string name_part(std::string_view text) {
  // Works byte by byte and keeps the length, so "My App" becomes "My_App" and a two-byte UTF-8
  // letter becomes two underscores.
  std::string out(text);
  for (char& c : out) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '.' || c == '-' || c == '+' || c == '_';
    if (!plain) c = '_';
  }
  return out;
}

// The result of close is checked as well, because a write error may show up only there, and an
// incomplete installer must not be started.
Status write_new_file(const fs::path& path, std::string_view bytes) {
  std::unique_ptr<WritableFile> file;
  if (auto ec = real_file_system().create_exclusive(path, &file))
    return file_error("create", path, ec);
  if (auto ec = file->write(bytes)) return file_error("write", path, ec);
  if (auto ec = file->close()) return file_error("write", path, ec);
  return OkStatus();
}

// Splits at both separators on every platform and drops empty parts: "a//b\c/" gives a, b and c.
// The parts are views into name, which must outlive them.
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t sep = name.find_first_of("/\\", start);
    std::size_t end = sep == std::string_view::npos ? name.size() : sep;
    if (end > start) parts.push_back(name.substr(start, end - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  return parts;
}

// zip_discard closes the archive without writing changes back, which suits one opened only for
// reading.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Also releases the error, after its text has been copied, so a caller must not use the error
// again.
Error zip_error_text(zip_error_t* error) {
  std::string text = std::string("failed to read the update archive: ") + zip_error_strerror(error);
  zip_error_fini(error);
  return Err(text);
}

// The ending is compared in lower case, so "Setup.EXE" counts. A name with a trailing separator is
// a directory, even "setup.exe/".
bool is_installer_name(std::string_view name) {
  if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
  std::string ext = ascii_lower(path_text(path_from_utf8(name).extension()));
  return ext == ".exe" || ext == ".msi";
}

struct ArchiveEntry {
  std::string name;
  std::uint64_t size = 0;  // uncompressed, as the header says
  bool is_dir = false;
};

// Positions in entries equal the entry indexes in the ZIP itself; extract_installer uses one index
// for both, so no entry may be skipped or reordered.
struct OpenArchive {
  std::unique_ptr<zip_t, ZipCloser> zip;
  std::vector<ArchiveEntry> entries;
  std::size_t installer = 0;  // index into entries
};

// Opens the archive and checks it whole before anything is written, so a
// hostile or ambiguous archive leaves nothing behind.
Result<OpenArchive> open_archive(std::string_view bytes, const ArchiveLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from bytes, which must stay
  // valid as long as the archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return zip_error_text(&error);
  OpenArchive archive;
  archive.zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
  // A successful open takes over the source; only after a failed one is it still ours to free.
  if (!archive.zip) {
    zip_source_free(source);
    return zip_error_text(&error);
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.zip.get(), 0);
  std::uint64_t total = 0;
  std::vector<std::size_t> installers;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // A successful call may still leave fields unset, and the checks below depend on both the name
    // and the size.
    if (zip_stat_index(archive.zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_NAME) == 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
      return Err(std::string("failed to read the update archive: ") +
                 zip_strerror(archive.zip.get()));
    }
    ArchiveEntry entry{st.name, st.size, false};
    // This check comes first because it also refuses an empty name, on which the back() below
    // would be undefined.
    if (!is_safe_entry_name(entry.name)) {
      return Err("the update archive holds the entry " + entry.name +
                 ", which would be written outside its extraction directory");
    }
    entry.is_dir = entry.name.back() == '/' || entry.name.back() == '\\';
    if (entry.size > limits.max_entry_bytes) {
      return Err("the update archive holds the entry " + entry.name + " of " +
                 std::to_string(entry.size) + " bytes, more than the " +
                 size_text(limits.max_entry_bytes) + " an entry may have");
    }
    // The entry limit has already been applied, so with the default limits the sum stays below 1.5
    // GiB and cannot wrap around.
    total += entry.size;
    if (total > limits.max_total_bytes) {
      return Err("the update archive unpacks to more than " + size_text(limits.max_total_bytes) +
                 ", more than any update");
    }
    // The size before the push is the index this entry is about to get.
    if (is_installer_name(entry.name)) installers.push_back(archive.entries.size());
    archive.entries.push_back(std::move(entry));
  }
  // Installers at any depth are counted, so "setup.exe" beside "tools/helper.exe" is refused as
  // ambiguous rather than settled by position.
  if (installers.size() > 1) {
    std::string names;
    for (std::size_t i : installers) names += (names.empty() ? "" : ", ") + archive.entries[i].name;
    return Err("the update archive holds more than one installer (" + names +
               "); it must hold exactly one");
  }
  // The installer is taken from the top level only.
  if (installers.empty() || components(archive.entries[installers[0]].name).size() != 1) {
    return Err("binary for the current target not found in the archive");
  }
  archive.installer = installers[0];
  return archive;
}

// Unpacks one entry into a new file, never more than its header says.
Status extract_entry(zip_t* zip, zip_uint64_t index, const ArchiveEntry& entry,
                     const fs::path& target) {
  const std::string where = "failed to read " + entry.name + " from the update archive: ";
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip, index, 0));
  if (!file) return Err(where + zip_strerror(zip));
  std::unique_ptr<WritableFile> out;
  if (auto ec = real_file_system().create_exclusive(target, &out))
    return file_error("create", target, ec);
  std::vector<char> buffer(std::size_t{64} * 1024);
  std::uint64_t written = 0;
  while (true) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return Err(where + zip_file_strerror(file.get()));
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // Tested before the write, so the file on disk never grows past the size that open_archive
    // held to the limits.
    if (written > entry.size) return Err(where + "it holds more than its header says");
    if (auto ec = out->write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      return file_error("write", target, ec);
    }
  }
  if (written != entry.size) return Err(where + "it holds less than its header says");
  if (auto ec = out->close()) return file_error("write", target, ec);
  return OkStatus();
}

}  // namespace

// A name already taken leads to another try with a new suffix, up to 16 in all. Any other error
// ends the loop at once, as a new name would not cure it.
Result<fs::path> make_update_directory(const fs::path& temp_dir, std::string_view product,
                                       std::string_view version) {
  std::string stem = name_part(product) + "-" + name_part(version) + "-updater-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path dir = temp_dir / path_from_utf8(stem + random_suffix());
    // Created new, never an existing entry reused.
    const std::error_code ec = create_private_directory(dir);
    if (!ec) return dir;
    if (!is_already_exists(ec)) return file_error("create", dir, ec);
  }
  return Err("failed to create a new directory in " + path_text(temp_dir));
}

void remove_update_leftovers(const fs::path& temp_dir, std::string_view product,
                             std::chrono::system_clock::time_point now) {
  // The version is left out of the prefix, so directories left by updates to other versions are
  // found too.
  const std::string prefix = name_part(product) + "-";
  std::vector<DirEntry> entries;
  if (real_file_system().list_directory(temp_dir, &entries)) return;
  for (const DirEntry& entry : entries) {
    const std::optional<std::string> name = exact_text(entry.path.filename());
    if (!name || name->rfind(prefix, 0) != 0 || name->find("-updater-") == std::string::npos)
      continue;
    // A younger one may belong to another Keyloom installing right now.
    if (now - entry.mtime < kLeftoverAge) continue;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is skipped and its target
    // left alone. A failed query also reads as "not a directory".
    if (!fs::is_directory(fs::symlink_status(entry.path, ec))) continue;
    fs::remove_all(entry.path, ec);  // best effort: an installer still running keeps its file
  }
}

Result<fs::path> write_installer(std::string_view bytes, InstallerKind kind, const fs::path& dir,
                                 std::string_view product, std::string_view version) {
  std::string name = name_part(product) + "-" + name_part(version) + "-installer-" +
                     random_suffix() +
                     (kind == InstallerKind::kMsi   ? ".msi"
                      : kind == InstallerKind::kDeb ? ".deb"
                                                    : ".exe");
  fs::path path = dir / path_from_utf8(name);
  TRY(write_new_file(path, bytes));
  return path;
}

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  for (std::string_view part : components(name)) {
    // Windows drops trailing dots and blanks from a name, so "... " is ".." there.
    std::size_t end = part.find_last_not_of(". ");
    // A part made up only of dots and blanks is refused if it holds two dots in a row. "..a" and
    // "a..b" are ordinary names and pass, as does a single ".".
    if (end == std::string_view::npos && part.find("..") != std::string_view::npos) return false;
    if (part.find(':') != std::string_view::npos) return false;  // drive or stream syntax
  }
  return true;
}

// The opened archive is thrown away; extract_installer opens and checks the bytes again, so it
// does not depend on this call having been made.
Status check_archive(std::string_view bytes, const ArchiveLimits& limits) {
  TRY(open_archive(bytes, limits));
  return OkStatus();
}

Result<ExtractedInstaller> extract_installer(std::string_view bytes, const fs::path& dir,
                                             const ArchiveLimits& limits) {
  TRY_ASSIGN(OpenArchive archive, open_archive(bytes, limits));
  fs::path installer;
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const ArchiveEntry& entry = archive.entries[i];
    fs::path target = dir;
    for (std::string_view part : components(entry.name)) target /= path_from_utf8(part);
    std::error_code ec;
    // A file's parent is created here because an archive need not list its directories, or may
    // list them after their files. A directory that already exists is no error.
    fs::create_directories(entry.is_dir ? target : target.parent_path(), ec);
    if (ec) return file_error("create", entry.is_dir ? target : target.parent_path(), ec);
    if (entry.is_dir) continue;
    TRY(extract_entry(archive.zip.get(), i, entry, target));
    if (i == archive.installer) installer = target;
  }
  // open_archive accepted only .exe or .msi as the installer, so whatever is not .msi here is
  // .exe.
  std::string ext = ascii_lower(path_text(installer.extension()));
  return ExtractedInstaller{installer, ext == ".msi" ? InstallerKind::kMsi : InstallerKind::kNsis};
}

}  // namespace keyloom::updater
