#include "platform/files/path_rules.h"

#include <string>
#include <vector>

namespace keyloom {
namespace {

using std::filesystem::path;

// The components of `p` with "." dropped and ".." taking one back, the
// empty one of a trailing separator dropped too.
std::vector<path> lexical_components(const path& p) {
  std::vector<path> out;
  for (const path& c : p) {
    if (c.empty() || c == ".") continue;
    if (c == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return out;
}

path resolved(FileSystem& fs, const path& p) {
  path out;
  if (fs.final_path(p, &out)) return p;
  return out;
}

}  // namespace

bool same_location(FileSystem& fs, const path& a, const path& b) {
  const std::vector<path> x = lexical_components(resolved(fs, a));
  const std::vector<path> y = lexical_components(resolved(fs, b));
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!same_name(x[i], y[i])) return false;
  }
  return true;
}

}  // namespace keyloom
