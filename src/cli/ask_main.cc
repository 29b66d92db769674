// keyloom-cli-ask: `doctor` starts it, in the folder it judges and with the
// user's environment, to ask the OpenCode it found (its path is the one
// argument) what that OpenCode resolved. It prints one JSON record, the
// summary of answer_summary.h without any key, and exits 0; when OpenCode
// could not be asked it prints {"why": reason} and exits 1.
#include <exception>

#include "ask/answer_summary.h"
#include "ask/ask_server.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/terminal.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/slots.h"
#include "platform/files/utf8_path.h"
#include "platform/processes/command_line.h"

namespace {

int ask(const std::vector<std::string>& args) {
  using keyloom::ask::Json;
  if (args.size() != 1) {
    keyloom::cli::write_err(keyloom::cli::messages::ask_usage());
    return keyloom::cli::kExitUsage;
  }
  auto why = [](const std::string& reason) {
    keyloom::cli::print_json(Json{{"why", reason}});
    return keyloom::cli::kExitFailure;
  };
  std::optional<keyloom::opencode::Document> ours;
  keyloom::Result<keyloom::opencode::ConfigState> state =
      keyloom::opencode::load_state(keyloom::opencode::system_context(), &ours);
  if (!state) return why(state.error());
  keyloom::Result<keyloom::ask::ServerAnswer> answer =
      keyloom::ask::ask_server(keyloom::path_from_utf8(args[0]), std::nullopt);
  if (!answer) return why(answer.error());
  std::map<std::string, std::string> saved;
  for (const auto& slot : keyloom::opencode::slots()) {
    for (const auto& s : state->slots) {
      if (s.id == slot.id && s.saved_key) saved[std::string(slot.provider_id)] = *s.saved_key;
    }
  }
  keyloom::cli::print_json(keyloom::ask::summarize(*answer, ours ? *ours : Json::object(), saved));
  return keyloom::cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  keyloom::cli::prepare_console_output();
  try {
    return ask(keyloom::command_line_arguments(argc, argv));
  } catch (const std::exception&) {
    // Only allocation and the JSON writer throw here; doctor then reads no record.
    keyloom::cli::write_err(keyloom::cli::command_out_of_memory() + "\n");
    return keyloom::cli::kExitFailure;
  }
}
