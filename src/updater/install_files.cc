#include "updater/install_files.h"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace keyloom::updater {
namespace fs = std::filesystem;
namespace {

std::string path_text(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The one place where a file-system failure becomes text: path and OS reason.
Error file_error(const char* action, const fs::path& path, const std::error_code& ec) {
  return Err(std::string("failed to ") + action + " " + path_text(path) + ": " + ec.message());
}

std::string random_suffix() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(8, '\0');
  for (char& c : out) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

// The version comes from the update service; keep it to characters that
// cannot add a separator, a drive or a stream name to the file name.
std::string name_part(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                 c == '-' || c == '+' || c == '_';
    if (!plain) c = '_';
  }
  return out;
}

fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

Status write_new_file(const fs::path& path, std::string_view bytes) {
  std::unique_ptr<WritableFile> file;
  if (auto ec = real_file_system().create_exclusive(path, &file)) return file_error("create", path, ec);
  if (auto ec = file->write(bytes)) return file_error("write", path, ec);
  if (auto ec = file->close()) return file_error("write", path, ec);
  return OkStatus();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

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

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Error zip_error_text(zip_error_t* error) {
  std::string text = std::string("failed to read the update archive: ") + zip_error_strerror(error);
  zip_error_fini(error);
  return Err(text);
}

Result<std::string> read_entry(zip_t* archive, zip_uint64_t index, std::string_view name) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) {
    return Err("failed to read " + std::string(name) + " from the update archive: " + zip_strerror(archive));
  }
  std::string out;
  char buffer[64 * 1024];
  while (true) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      return Err("failed to read " + std::string(name) + " from the update archive: " +
                 zip_file_strerror(file.get()));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

Result<fs::path> make_update_directory(const fs::path& temp_dir, std::string_view product,
                                       std::string_view version) {
  std::string stem = name_part(product) + "-" + name_part(version) + "-updater-";
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path dir = temp_dir / utf8_path(stem + random_suffix());
    // create_directory reports false for an existing entry: never reuse one.
    if (fs::create_directory(dir, ec)) {
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (ec) return file_error("restrict access to", dir, ec);
      return dir;
    }
    if (ec) return file_error("create", dir, ec);
  }
  return Err("failed to create a new directory in " + path_text(temp_dir));
}

Result<fs::path> write_installer(std::string_view bytes, InstallerKind kind, const fs::path& dir,
                                 std::string_view product, std::string_view version) {
  std::string name = name_part(product) + "-" + name_part(version) + "-installer-" +
                     random_suffix() +
                     (kind == InstallerKind::msi   ? ".msi"
                      : kind == InstallerKind::deb ? ".deb"
                                                   : ".exe");
  fs::path path = dir / utf8_path(name);
  if (auto s = write_new_file(path, bytes); !s) return Err(s.error());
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
    if (end == std::string_view::npos && part.find("..") != std::string_view::npos) return false;
    if (part.find(':') != std::string_view::npos) return false;  // drive or stream syntax
  }
  return true;
}

Result<ExtractedInstaller> extract_installer(std::string_view bytes, const fs::path& dir) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return zip_error_text(&error);
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    return zip_error_text(&error);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Every name is checked before anything is written, so a hostile entry
  // leaves no partial extraction behind.
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) {
      return Err(std::string("failed to read the update archive: ") + zip_strerror(archive.get()));
    }
    if (!is_safe_entry_name(name)) {
      return Err("the update archive holds the entry " + std::string(name) +
                 ", which would be written outside its extraction directory");
    }
    names.emplace_back(name);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    fs::path target = dir;
    for (std::string_view part : components(name)) target /= utf8_path(part);
    bool is_dir = name.back() == '/' || name.back() == '\\';
    std::error_code ec;
    fs::create_directories(is_dir ? target : target.parent_path(), ec);
    if (ec) return file_error("create", is_dir ? target : target.parent_path(), ec);
    if (is_dir) continue;
    auto content = read_entry(archive.get(), i, name);
    if (!content) return Err(content.error());
    if (auto s = write_new_file(target, *content); !s) return Err(s.error());
  }

  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = lower(path_text(it->path().extension()));
    if (ext == ".exe") return ExtractedInstaller{it->path(), InstallerKind::nsis};
    if (ext == ".msi") return ExtractedInstaller{it->path(), InstallerKind::msi};
  }
  if (ec) return file_error("list", dir, ec);
  return Err("binary for the current target not found in the archive");
}

}  // namespace keyloom::updater
