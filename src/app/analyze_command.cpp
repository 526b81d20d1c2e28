#include "app/analyze_command.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "analysis/cancel.hpp"
#include "analysis/memory_shortage.hpp"
#include "app/argument_error.hpp"
#include "app/progress_events.hpp"

namespace kestrune::app {

namespace {

std::atomic<int> running_count{0};

// Counted from before the thread exists until the worker is done with the call.
class RunningMark {
 public:
  RunningMark() { running_count.fetch_add(1); }
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;
  ~RunningMark() { running_count.fetch_sub(1); }
};

// The worker's whole life: run, answer, and turn anything thrown into an answer.
void analysis_task(const RouterDeps& deps, analysis::Params params,
                   const std::shared_ptr<shell::CommandCall>& call,
                   const std::shared_ptr<RunningMark>& /*running*/) {
  try {
    shell::EventSink& app = *call->app;
    const analysis::ProgressSink sink = [&app](std::string_view stage, std::optional<double> pct,
                                               std::string msg) {
      emit_progress(app, stage, pct, std::move(msg));
    };
    auto outcome = deps.run_analysis(std::move(params), sink);
    if (!outcome) return call->responder->reject(std::move(outcome.error()));
    call->responder->resolve(deps.report_to_json(*outcome));
  } catch (const std::bad_alloc&) {
    // The run's memory is back by now, so the answer itself can be made.
    call->responder->reject(analysis::memory_shortage_text(analysis::k_whole_run));
  } catch (const std::exception& e) {
    call->responder->reject(fmt::format("a tarefa analysis_task falhou: \"{}\"", e.what()));
  } catch (...) {
    call->responder->reject("a tarefa analysis_task falhou");
  }
}

}  // namespace

void start_analyze(const RouterDeps& deps, shell::CommandCall call) {
  const auto found = call.args.find("params");
  if (found == call.args.end()) {
    return call.responder->reject(argument_error("analyze", "params", "ausente"));
  }
  auto params = deps.params_from_json(*found);
  if (!params) return call.responder->reject(argument_error("analyze", "params", params.error()));

  // The worker owns copies of everything it touches, so it may outlive the
  // router's caller and the window. The call stays shared so that it can still
  // be answered here when no thread can be started.
  auto shared_call = std::make_shared<shell::CommandCall>(std::move(call));
  try {
    std::thread(analysis_task, deps, std::move(*params), shared_call, std::make_shared<RunningMark>())
        .detach();
  } catch (const std::system_error& e) {
    shared_call->responder->reject(fmt::format("não foi possível iniciar a análise: {}", e.what()));
  }
}

void cancel_running_analysis() { analysis::request_cancellation(); }

int analyses_running() { return running_count.load(); }

}  // namespace kestrune::app
