// The engine's two commands in-process, on the real file system: a fresh
// temporary home per benchmark (under TMPDIR, or /tmp), XDG_CONFIG_HOME unset.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "opencode/engine.h"
#include "platform/system/environment.h"
#include "platform/files/file_system.h"

namespace {

namespace fs = std::filesystem;
using keyloom::opencode::Keys;

// The real environment with the home directory pointed at a temporary one.
class HomeEnvironment : public keyloom::Environment {
 public:
  explicit HomeEnvironment(fs::path home) : home_(std::move(home)) {}
  keyloom::Result<fs::path> home_directory() override { return home_; }
  std::optional<NativeString> variable(std::string_view name) override {
    // The variable is reported as unset even when the calling shell sets it, so the caller's value
    // can't reach the engine through this object; every other name is answered by the real
    // environment.
    if (name == "XDG_CONFIG_HOME") return std::nullopt;
    return keyloom::real_environment().variable(name);
  }
  std::optional<fs::path> working_directory() override {
    return keyloom::real_environment().working_directory();
  }
  std::uint32_t process_id() override { return keyloom::real_environment().process_id(); }
  bool process_running(std::uint32_t pid) override {
    return keyloom::real_environment().process_running(pid);
  }
  keyloom::WallTime now() override { return keyloom::real_environment().now(); }
  std::optional<std::uint32_t> effective_user() override {
    return keyloom::real_environment().effective_user();
  }

 private:
  fs::path home_;
};

// Owns one temporary directory and the environment that names it as home. Each benchmark declares
// it before the context, so the context is destroyed first and the directory outlives the whole
// loop.
class TempHome {
 public:
  TempHome() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the created directory.
    std::string pattern = (fs::temp_directory_path() / "keyloom-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
    env_ = std::make_unique<HomeEnvironment>(path_);
  }
  ~TempHome() {
    // The error_code overload reports a failed removal here instead of throwing from the
    // destructor; the code is ignored, so leftovers then stay on disk.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  keyloom::opencode::Context context() { return {keyloom::real_file_system(), *env_}; }

 private:
  fs::path path_;
  std::unique_ptr<HomeEnvironment> env_;
};

const Keys kThreeKeys = {{"gemini", "sk-bench-gemini-0001"},
                         {"openai", "sk-bench-openai-0001"},
                         {"claude", "sk-bench-claude-0001"}};

// Prepares the home before the timed loop; aborting on failure keeps a benchmark from measuring a
// home without the saved keys.
void apply_or_abort(const keyloom::opencode::Context& ctx, const Keys& keys) {
  auto r = keyloom::opencode::apply_config(ctx, keys);
  if (!r.ok()) {
    std::fprintf(stderr, "apply_config: %s\n", r.error().c_str());
    std::abort();
  }
}

void BM_LoadState_NoFile(benchmark::State& state) {
  TempHome home;
  auto ctx = home.context();
  for (auto _ : state) {
    auto r = keyloom::opencode::load_state(ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LoadState_NoFile);

void BM_LoadState_SavedKeys(benchmark::State& state) {
  TempHome home;
  auto ctx = home.context();
  apply_or_abort(ctx, kThreeKeys);
  for (auto _ : state) {
    auto r = keyloom::opencode::load_state(ctx);
    // r is tested before it is dereferenced, and index 2 is the third slot. SkipWithError doesn't
    // leave the loop body; it marks the run as failed and the loop ends at its next step.
    if (!r.ok() || !r->slots[2].saved_key) state.SkipWithError("load_state lost the saved keys");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LoadState_SavedKeys);

// The second press of the button: template, keys, serialise, read, compare.
void BM_ApplyConfig_Unchanged(benchmark::State& state) {
  TempHome home;
  auto ctx = home.context();
  // Writes the file once up front, so even the first timed call finds its own output.
  apply_or_abort(ctx, kThreeKeys);
  for (auto _ : state) {
    auto r = keyloom::opencode::apply_config(ctx, kThreeKeys);
    if (!r.ok() || !r->unchanged) state.SkipWithError("expected the unchanged path");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ApplyConfig_Unchanged);

// Alternating keys: every call backs up, prunes and replaces (two full syncs).
void BM_ApplyConfig_Changed(benchmark::State& state) {
  TempHome home;
  auto ctx = home.context();
  Keys other = kThreeKeys;
  other["claude"] = "sk-bench-claude-0002";
  apply_or_abort(ctx, kThreeKeys);
  bool flip = false;
  for (auto _ : state) {
    // Setup saved the keys ending in 0001, so the first pass applies "claude" 0002, the second
    // 0001 again, and so on: no call repeats the keys saved just before it.
    flip = !flip;
    auto r = keyloom::opencode::apply_config(ctx, flip ? other : kThreeKeys);
    if (!r.ok() || !r->backup) state.SkipWithError("expected a backup and a write");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ApplyConfig_Changed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
