/*
 * Offers restart and exit to the page, both on the main thread, where request_restart must be
 * called.
 */
#include "shell/process.h"

#include <cstdlib>

namespace keyloom::shell {

void ProcessFacility::register_operations(OperationRegistry& registry) {
  registry.add("process.restart", {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                                     call.shell->request_restart();
                                     return Json(nullptr);
                                   }});
  registry.add("process.exit", {Runs::kMainThread, [](const Call& call) -> Result<Json> {
                                  int code = 0;
                                  // A missing code, or one that is not an integer, exits with 0.
                                  if (auto it = call.args.find("code");
                                      it != call.args.end() && it->is_number_integer()) {
                                    code = it->get<int>();
                                  }
                                  // Does not return, so the page gets no answer to this call.
                                  std::exit(code);
                                }});
}

}  // namespace keyloom::shell
