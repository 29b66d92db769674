/*
 * Keeps a file system in a map from normalised path text to entry, and an environment in plain
 * fields a test can set. An operation that takes faults asks `fault` before it looks at the
 * entries, so an injected failure leaves them as they were, while a `before` action can change
 * them under the call. Calls that could change something are counted in `mutations` even when they
 * fail. Reading, listing and `exists` resolve a link; status, rename and remove act on the link
 * itself.
 */
#include "fakes.h"

#include <algorithm>
#include <system_error>

#include "platform/files/read_error.h"

namespace keyloom::testing {

// `nanos` is cut to whole ticks of 100 ns: 517003200 becomes 5170032 ticks.
WallTime utc(int year, unsigned month, unsigned day, int hour, int minute, int second, long nanos) {
  using namespace std::chrono;
  const sys_days d = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
  // In the clock's own ticks: a nanosecond count would overflow after 2262.
  return WallTime(d) + hours(hour) + minutes(minute) + seconds(second) +
         WallTime::duration(nanos / 100);
}

std::string native_text(std::string_view posix) {
#ifdef _WIN32
  // "/home/ann/x" becomes "C:\Users\ann\x" and "/srv/cfg" becomes "D:\srv\cfg"; a relative text or
  // one starting with "~" only gets its slashes turned.
  std::string out(posix);
  constexpr std::string_view kPosixHome = "/home/ann";
  if (out.rfind(kPosixHome, 0) == 0) {
    out.replace(0, kPosixHome.size(), "C:\\Users\\ann");
  } else if (!out.empty() && out[0] == '/') {
    out.insert(0, "D:");  // another absolute path: on a drive of its own
  }
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
#else
  return std::string(posix);
#endif
}

Result<path> FakeEnvironment::home_directory() {
  if (!home) return Err(home_reason);
  return *home;
}

std::optional<Environment::NativeString> FakeEnvironment::variable(std::string_view name) {
  auto it = variables.find(std::string(name));
  // Only a missing name gives nullopt; a variable set to an empty text comes back as an empty
  // string.
  if (it == variables.end()) return std::nullopt;
  // The test's text is UTF-8; the native string is UTF-16 on Windows.
  return path(std::u8string(it->second.begin(), it->second.end())).native();
}

WallTime FakeEnvironment::now() {
  // Returns the time before the step is added: with a step of one second, a clock at 09:30:05
  // reads 09:30:05, then 09:30:06. With a step of zero all readings are equal.
  WallTime t = clock;
  clock += step;
  return t;
}

namespace {

std::error_code err(std::errc e) { return std::make_error_code(e); }

// Holds a path, not the entry, and looks it up at each write. Once the file is renamed or removed,
// a write through this object finds nothing at the path and fails. It keeps a reference to the
// file system, which has to outlive it.
class FakeWritableFile : public WritableFile {
 public:
  FakeWritableFile(FakeFileSystem& fs, path p) : fs_(fs), path_(std::move(p)) {}
  std::error_code write(std::string_view bytes) override {
    // Asked before anything is appended, so a failed write adds no bytes.
    if (auto ec = fs_.fault(FakeFileSystem::Op::kWrite, path_)) return ec;
    auto it = fs_.entries.find(path_.lexically_normal().string());
    if (it == fs_.entries.end()) return err(std::errc::bad_file_descriptor);
    it->second.bytes.append(bytes);
    return {};
  }
  // Syncing and closing change nothing in the fake; they exist so that a test can make them fail.
  std::error_code sync() override { return fs_.fault(FakeFileSystem::Op::kSync, path_); }
  std::error_code close() override { return fs_.fault(FakeFileSystem::Op::kClose, path_); }

 private:
  FakeFileSystem& fs_;
  path path_;
};

}  // namespace

void FakeFileSystem::fail(Op op, std::errc ec, std::function<bool(const path&)> match, int nth) {
  faults_.push_back(Fault{op, ec, {}, std::move(match), nth});
}

void FakeFileSystem::before(Op op, std::function<void(const path&)> action,
                            std::function<bool(const path&)> match, int nth) {
  // A set `action` is what tells this from a failure; the empty error code is not used.
  faults_.push_back(Fault{op, std::errc{}, std::move(action), std::move(match), nth});
}

std::function<bool(const path&)> FakeFileSystem::at(const path& p) {
  // Both sides are compared as keys, so "/a/b/" and "/a/./b" match "/a/b".
  return [k = key(p)](const path& q) { return key(q) == k; };
}

std::function<bool(const path&)> FakeFileSystem::name_starts_with(std::string prefix) {
  return [prefix](const path& q) { return q.filename().string().rfind(prefix, 0) == 0; };
}

// Goes through the faults in the order they were added. An action runs and the loop goes on, so a
// later fault can still fail the same call; a failure returns at once, and the faults after it do
// not count that call. An action must not add faults, because the loop is walking the vector that
// would grow.
std::error_code FakeFileSystem::fault(Op op, const path& p) {
  for (Fault& f : faults_) {
    if (f.op != op || (f.match && !f.match(p))) continue;
    ++f.seen;
    // With `nth` = 2 the first matching call passes, the second is hit and the third passes again.
    // `seen` is raised before an action runs, so an action that repeats the operation does not set
    // itself off again when `nth` is given.
    if (f.nth != 0 && f.seen != f.nth) continue;
    if (!f.action) return err(f.ec);
    f.action(p);
  }
  return {};
}

std::string FakeFileSystem::key(const path& p) {
  // Normalising keeps a trailing separator: "/a/x/../b/" becomes "/a/b/", and the loop makes it
  // "/a/b". The size check leaves a lone "/" as it is.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 &&
         (s.back() == '/' || s.back() == static_cast<char>(path::preferred_separator))) {
    s.pop_back();
  }
  return s;
}

FakeFileSystem::Entry* FakeFileSystem::find(const path& p) {
  auto it = entries.find(key(p));
  return it == entries.end() ? nullptr : &it->second;
}

const FakeFileSystem::Entry* FakeFileSystem::entry(const path& p) const {
  auto it = entries.find(key(p));
  return it == entries.end() ? nullptr : &it->second;
}

// Resolves links in the last component only: an entry below a linked folder is found by its own
// path, not through the link. A dangling link gives null, and so does a loop, once nine links have
// been followed.
FakeFileSystem::Entry* FakeFileSystem::follow(const path& p, int depth) {
  Entry* e = find(p);
  if (e == nullptr || e->kind != Entry::Kind::kLink) return e;
  if (depth > 8) return nullptr;
  // A relative target starts at the link's folder: "/a/link" to "../b" gives "/a/../b", which
  // `key` turns into "/b".
  path target = e->target.is_absolute() ? e->target : p.parent_path() / e->target;
  return follow(target, depth + 1);
}

std::error_code FakeFileSystem::parent_dir(const path& p) {
  path parent = path(key(p)).parent_path();
  // The root has no entry of its own, as `add_dir` stops below it, so it is taken as present.
  if (parent.empty() || parent == "/") return {};
  Entry* e = follow(parent);
  if (e == nullptr) {
    // Missing, unless some ancestor is a file.
    for (path up = parent.parent_path(); !up.empty() && up != up.root_path();
         up = up.parent_path()) {
      // For "/a/f/x/y" with "/a/f" a file, the parent "/a/f/x" is missing and the climb meets the
      // file: the answer is not_a_directory rather than no_such_file.
      if (Entry* a = follow(up); a && a->kind != Entry::Kind::kDir)
        return err(std::errc::not_a_directory);
    }
    return err(std::errc::no_such_file_or_directory);
  }
  if (e->kind != Entry::Kind::kDir) return err(std::errc::not_a_directory);
  return {};
}

void FakeFileSystem::add_dir(const path& p) {
  path k(key(p));
  for (path up = k; !up.empty() && up != up.root_path(); up = up.parent_path()) {
    // `emplace` leaves an existing entry alone, so adding a folder twice keeps the first one's
    // time and owner.
    entries.emplace(up.string(), Entry{Entry::Kind::kDir, {}, clock, {}});
  }
}

void FakeFileSystem::add_file(const path& p, std::string content, WallTime mtime) {
  add_dir(path(key(p)).parent_path());
  // Replaces what was at the path and takes a new inode, so a file added again looks like a
  // different file with the same name.
  entries[key(p)] = Entry{Entry::Kind::kFile, std::move(content), mtime, {}, next_inode_++};
}

void FakeFileSystem::add_link(const path& p, const path& target, WallTime mtime) {
  add_dir(path(key(p)).parent_path());
  entries[key(p)] = Entry{Entry::Kind::kLink, {}, mtime, target, next_inode_++};
}

void FakeFileSystem::add_fifo(const path& p) {
  add_dir(path(key(p)).parent_path());
  entries[key(p)] = Entry{Entry::Kind::kFifo, {}, clock, {}};
}

std::optional<std::string> FakeFileSystem::bytes(const path& p) const {
  const Entry* e = entry(p);
  if (e == nullptr || e->kind != Entry::Kind::kFile) return std::nullopt;
  return e->bytes;
}

std::vector<std::string> FakeFileSystem::names(const path& dir) const {
  std::vector<std::string> out;
  const std::string k = key(dir);
  for (const auto& [name, e] : entries) {
    // The second test keeps out a root, whose parent path is itself.
    if (path(name).parent_path() == path(k) && name != k)
      out.push_back(path(name).filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

FileStatus FakeFileSystem::status_of(const Entry& e) const {
  FileStatus st;
  switch (e.kind) {
    case Entry::Kind::kFile:
      st.kind = FileStatus::Kind::kFile;
      break;
    case Entry::Kind::kDir:
      st.kind = FileStatus::Kind::kDirectory;
      break;
    case Entry::Kind::kLink:
      st.kind = FileStatus::Kind::kSymlink;
      break;
    case Entry::Kind::kFifo:
      st.kind = FileStatus::Kind::kOther;
      break;
  }
  st.device = 1;
  st.owner = e.owner;
  st.inode = e.inode;
  st.size = e.bytes.size();
  // The time is split into whole seconds and the rest: 5.5170032 s gives 5 and 517003200 ns.
  const auto since = e.mtime.time_since_epoch();
  st.mtime_s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  st.mtime_ns = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since % std::chrono::seconds(1))
          .count());
  st.links = e.links;
  return st;
}

std::error_code FakeFileSystem::read(const path& p, std::size_t max_bytes, std::string* out,
                                     FileStatus* status) {
  if (auto ec = fault(Op::kRead, p)) return ec;
  if (auto ec = parent_dir(p)) return ec;
  Entry* e = follow(p);
  if (e == nullptr) return err(std::errc::no_such_file_or_directory);
  if (e->kind == Entry::Kind::kDir) return err(std::errc::is_a_directory);
  if (e->kind == Entry::Kind::kFifo) return ReadError::kFifo;
  // A file of exactly `max_bytes` is still read. The checks come before `out` is written, so a
  // failed read leaves it alone.
  if (e->bytes.size() > max_bytes) return err(std::errc::file_too_large);
  *out = e->bytes;
  if (status != nullptr) *status = status_of(*e);
  return {};
}

std::error_code FakeFileSystem::exchange(const path& a, const path& b) {
  ++mutations;
  // A swap is a rename too: the faults of renames apply to it as well.
  if (auto ec = fault(Op::kExchange, b)) return ec;
  if (auto ec = fault(Op::kRename, b)) return ec;
  Entry* ea = find(a);
  Entry* eb = find(b);
  if (ea == nullptr || eb == nullptr) return err(std::errc::no_such_file_or_directory);
  // Whole entries change places, so inode, time and owner travel with the bytes.
  std::swap(*ea, *eb);
  return {};
}

std::error_code FakeFileSystem::status(const path& p, FileStatus* out) {
  if (auto ec = fault(Op::kStatus, p)) return ec;
  if (auto ec = parent_dir(p)) return ec;
  const Entry* e = find(p);
  if (e == nullptr) return err(std::errc::no_such_file_or_directory);
  *out = status_of(*e);
  return {};
}

std::error_code FakeFileSystem::read_link(const path& p, path* out) {
  const Entry* e = find(p);
  if (e == nullptr) return err(std::errc::no_such_file_or_directory);
  if (e->kind != Entry::Kind::kLink) return err(std::errc::invalid_argument);
  *out = e->target;
  return {};
}

std::error_code FakeFileSystem::create_directories(const path& dir) {
  ++mutations;
  if (auto ec = fault(Op::kCreateDirs, dir)) return ec;
  std::vector<path> chain;
  for (path up(key(dir)); !up.empty() && up != up.root_path(); up = up.parent_path())
    chain.push_back(up);
  // The chain was gathered from the deepest folder up, so it is walked backwards to create parents
  // first. A link to a folder counts as a folder; a file on the way ends the call.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Entry* e = follow(*it);
    if (e == nullptr) {
      entries[key(*it)] = Entry{Entry::Kind::kDir, {}, clock, {}};
    } else if (e->kind != Entry::Kind::kDir) {
      return err(std::errc::file_exists);
    }
  }
  return {};
}

std::error_code FakeFileSystem::create_exclusive(const path& p,
                                                 std::unique_ptr<WritableFile>* out) {
  ++mutations;
  if (auto ec = fault(Op::kCreate, p)) return ec;
  if (auto ec = parent_dir(p)) return ec;
  // `find` does not resolve links, so a dangling link also counts as taken.
  if (find(p) != nullptr) return err(std::errc::file_exists);
  entries[key(p)] = Entry{Entry::Kind::kFile, {}, clock, {}, next_inode_++};
  *out = std::make_unique<FakeWritableFile>(*this, path(key(p)));
  return {};
}

std::error_code FakeFileSystem::rename(const path& from, const path& to) {
  ++mutations;
  if (auto ec = fault(Op::kRename, to)) return ec;
  Entry* src = find(from);
  if (src == nullptr) return err(std::errc::no_such_file_or_directory);
  if (auto ec = parent_dir(to)) return ec;
  if (Entry* dst = find(to); dst && dst->kind == Entry::Kind::kDir)
    return err(std::errc::is_a_directory);
  // Copied before the erase, which would leave `src` pointing at nothing. The copy carries the
  // inode along, and a file renamed to its own name survives.
  Entry moved = *src;
  entries.erase(key(from));
  entries[key(to)] = std::move(moved);
  return {};
}

std::error_code FakeFileSystem::rename_no_replace(const path& from, const path& to) {
  ++mutations;
  // Only faults of this operation apply; a fault set for kRename does not reach it.
  if (auto ec = fault(Op::kRenameNoReplace, to)) return ec;
  if (find(from) == nullptr) return err(std::errc::no_such_file_or_directory);
  if (auto ec = parent_dir(to)) return ec;
  if (find(to) != nullptr) return err(std::errc::file_exists);  // links, dangling ones too
  Entry moved = *find(from);
  entries.erase(key(from));
  entries[key(to)] = std::move(moved);
  return {};
}

std::error_code FakeFileSystem::remove(const path& p) {
  ++mutations;
  if (auto ec = fault(Op::kRemove, p)) return ec;
  Entry* e = find(p);
  if (e == nullptr) return err(std::errc::no_such_file_or_directory);
  if (e->kind == Entry::Kind::kDir) return err(std::errc::is_a_directory);
  entries.erase(key(p));
  return {};
}

// A dangling link does not exist by this measure, though `status` reports it. No faults are asked
// here.
bool FakeFileSystem::exists(const path& p) { return follow(p) != nullptr; }

std::error_code FakeFileSystem::final_path(const path& p, path* out) {
  path at(key(p));
  // Another name is looked up only for the path as given, not for those met while following links.
  if (auto it = final_names.find(key(p)); it != final_names.end()) at = it->second;
  for (int depth = 0;; ++depth) {
    Entry* e = find(at);
    if (e == nullptr) return err(std::errc::no_such_file_or_directory);
    if (e->kind != Entry::Kind::kLink) break;
    // Unlike `follow`, this tells a loop from a missing target.
    if (depth > 8) return err(std::errc::too_many_symbolic_link_levels);
    at = path(key(e->target.is_absolute() ? e->target : at.parent_path() / e->target));
  }
  *out = at;
  return {};
}

std::error_code FakeFileSystem::list_directory(const path& dir, std::vector<DirEntry>* out) {
  if (auto ec = fault(Op::kList, dir)) return ec;
  Entry* d = follow(dir);
  if (d == nullptr) return err(std::errc::no_such_file_or_directory);
  if (d->kind != Entry::Kind::kDir) return err(std::errc::not_a_directory);
  // Cleared only after the checks, so a failed listing leaves the caller's vector as it was.
  out->clear();
  for (const std::string& name : names(dir)) {
    const path p = path(key(dir)) / name;
    if (const Entry* e = find(p)) out->push_back(DirEntry{p, e->mtime});
  }
  return {};
}

}  // namespace keyloom::testing
