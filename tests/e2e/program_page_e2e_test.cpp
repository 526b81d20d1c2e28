// The program as a user starts it, `kestrune DATABASE`: the real page, the
// real analysis of a test database, and what the window shows of it. Each
// screen is kept as a picture under the artifact folder.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "analysis/cancel.hpp"
#include "app/analyze_command.hpp"
#include "app/small_commands.hpp"
#include "build_settings.hpp"
#include "platform/process_args.hpp"
#include "program_window.hpp"
#include "test_env.hpp"
#include "window_driver.hpp"

namespace {

using kestrune::e2e::click;
using kestrune::e2e::page_error_text;
using kestrune::e2e::page_phase;
using kestrune::e2e::page_value;
using kestrune::e2e::pump_until;
using kestrune::e2e::RunPause;
using kestrune::e2e::save_screenshot;
using kestrune::e2e::wait_for_outcome;
using kestrune::e2e::wait_for_page;
using kestrune::e2e::window_app;
using namespace std::chrono_literals;

// The report head shows this file name, and show_report compares against it to tell whether the
// test database's report is on screen.
constexpr const char* k_database = "sample_8k.fdb";
// A table name with quotes and an accent, used to check that such a name reaches the grid and the
// detail as plain text.
constexpr const char* k_hostile_table = "Preço \"Especial\"";

// The database this process was started with, as the program reads it.
std::string startup_path() {
  // An empty string when the process arguments name no database.
  return kestrune::app::startup_database(kestrune::platform::process_arguments()).value_or("");
}

// Turns a C++ string into a JavaScript string literal through JSON, so selectors and names
// containing quotes or backslashes can be placed inside page expressions.
std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

std::string text_of(const std::string& selector) {
  const auto text =
      page_value(fmt::format("document.querySelector({})?.textContent ?? null", js(selector)));
  // Returns a readable placeholder instead of null when no element matches, so a failed
  // expectation shows which selector was missing.
  return text.is_string() ? text.get<std::string>() : "(nada em " + selector + ")";
}

// 1234567 as the page writes it: "1.234.567".
std::string grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes before each digit whose remaining digit count is a multiple of three. For 1234567
    // (7 digits) this is i=1 and i=4, giving 1.234.567. The i > 0 test stops 123456 from starting
    // with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return text;
}

void expect_screenshot(const std::string& name) {
  // An empty path counts as no picture saved. EXPECT records the failure but lets the test go on.
  EXPECT_FALSE(save_screenshot(name).empty()) << "no picture for " << name;
}

// Runs the form with the test database, as a user would, and waits for the end.
std::string run_from_form(const std::string& database) {
  // Either button opens the form, because the screen decides which one exists; the failed-run test
  // shows #btn-open2 on the error screen.
  EXPECT_TRUE(click("#btn-open") || click("#btn-open2"));
  EXPECT_TRUE(wait_for_page("!document.getElementById('overlay').hidden"));
  // The field is set directly in the page, with js() quoting, rather than typed.
  page_value(fmt::format("document.getElementById('f-db').value = {}", js(database)));
  EXPECT_TRUE(click("#f-run"));
  // The phase when the run ends ("ready" or "error"), or the last phase seen if the wait ran out.
  return wait_for_outcome();
}

// The report of the test database on screen, whatever ran before.
void show_report() {
  KESTRUNE_REQUIRE_DB(k_database);
  window_app();
  // The start-up run is waited for first, because it uses the same page as any run started here.
  auto phase = wait_for_outcome();
  // An earlier test may have left an error, an empty page or another database's report; in any of
  // those cases the start-up database is analysed again from the form.
  if (phase != "ready" || text_of("#head .name") != k_database)
    phase = run_from_form(startup_path());
  ASSERT_EQ(phase, "ready") << page_error_text();
}

TEST(Program, DatabaseOnTheCommandLineIsAnalysedAtOnce) {
  KESTRUNE_REQUIRE_DB(k_database);
  const auto path = startup_path();
  ASSERT_EQ(std::filesystem::path(path).filename(), k_database) << "started with the test database";
  window_app();
  const auto phase = wait_for_outcome();
  ASSERT_EQ(phase, "ready") << page_error_text();
  // A database given on the command line is analysed without the form, so the overlay stays
  // hidden.
  EXPECT_EQ(page_value("document.getElementById('overlay').hidden"), true) << "no form on the way";

  const auto size = std::filesystem::file_size(path);
  EXPECT_EQ(text_of("#head .name"), k_database);
  // The grouped file size is searched for, not compared whole, because the subtitle starts with
  // other text.
  EXPECT_NE(text_of("#head .sub")
                .find(fmt::format(" · {} bytes · censo exato de páginas", grouped(size))),
            std::string::npos)
      << text_of("#head .sub");
  EXPECT_EQ(text_of("#st-ready"), "Pronto");
  EXPECT_EQ(text_of("#st-ps"), "Página de 8.192 bytes");
  // Pages are the file size over the 8,192-byte page size: a 65,536-byte file gives "8 páginas".
  EXPECT_EQ(text_of("#st-pages"), grouped(size / 8192) + " páginas");
  // The page keeps its settings as JSON in localStorage, and their db field must hold the start-up
  // path.
  EXPECT_EQ(page_value("JSON.parse(localStorage.getItem('kestrune.settings')).db"), path)
      << "the start-up database is remembered for the form";
}

// What each tab must show of the test database, checked in the page.
struct TabCase {
  // The data-tab value of the tab's button in the .seg bar.
  const char* key;
  const char* probe;     // page expression
  const char* expected;  // its JSON value
};

// Each probe is an immediately invoked function. Its result is compared with the parsed expected
// value; object keys may come in any order, but arrays must match element by element. The tab
// probe sorts ids by UTF-16 code unit, which places Preço "Especial" after PEDIDOS. An oddMarkup
// of 0 means the name has no child elements. In the blob probe, emptyLeftOut requires
// RASCUNHOS.CORPO to have no row.
constexpr TabCase k_tabs[] = {
    {"comp", R"((() => {
       const ids = [...document.querySelectorAll('#scroller .g.r')].map((r) => r.dataset.id);
       return {data: ids.includes('data'), index: ids.includes('index'), blob: ids.includes('blob'),
               total: [...document.querySelectorAll('#scroller .g.tot .c')].map((c) => c.textContent).at(-1)};
     })())",
     R"({"data": true, "index": true, "blob": true, "total": "100%"})"},
    {"tab", R"((() => {
       const rows = [...document.querySelectorAll('#scroller .g.r')];
       const ids = rows.map((r) => r.dataset.id).sort();
       const odd = rows.find((r) => r.dataset.id === 'Preço "Especial"')?.querySelector('.c.first');
       return {ids, oddText: odd?.textContent, oddMarkup: odd?.childElementCount};
     })())",
     R"({"ids": ["ARQUIVO_MORTO", "CONTRATOS", "DOCUMENTOS", "PEDIDOS", "Preço \"Especial\"", "RASCUNHOS"],
         "oddText": "Preço \"Especial\"", "oddMarkup": 0})"},
    {"idx", R"((() => {
       const row = [...document.querySelectorAll('#scroller .g.r')]
         .find((r) => r.dataset.id === JSON.stringify(['PEDIDOS', 'IDX_PEDIDOS_SITUACAO']));
       const cells = row ? [...row.querySelectorAll('.c')].map((c) => c.textContent) : [];
       return {name: cells[0], table: cells[1], nodes: cells[4], dup: cells[5]};
     })())",
     R"({"name": "IDX_PEDIDOS_SITUACAO", "table": "PEDIDOS", "nodes": "20.000", "dup": "100%"})"},
    {"blob", R"((() => {
       const rows = [...document.querySelectorAll('#scroller .g.r')];
       const cells = (id) => [...(rows.find((r) => r.dataset.id === id)?.querySelectorAll('.c') ?? [])]
         .map((c) => c.textContent);
       const texto = cells('CONTRATOS.TEXTO');
       return {texto: [texto[0], texto[2], texto[3]], odd: cells('Preço "Especial".Observação "longa"')[0],
               emptyLeftOut: !rows.some((r) => r.dataset.id === 'RASCUNHOS.CORPO')};
     })())",
     R"({"texto": ["CONTRATOS.TEXTO", "1,3 MiB", "30"], "odd": "Preço \"Especial\".Observação \"longa\"",
         "emptyLeftOut": true})"},
    {"obs", R"((() => {
       const label = document.querySelector('.seg [data-tab="obs"]').textContent;
       const items = document.querySelectorAll('.notes li').length;
       const pageSize = [...document.querySelectorAll('.notes .kv > div')]
         .find((d) => d.firstElementChild?.textContent === 'Page size')?.lastElementChild?.textContent;
       return {countInLabel: label === `Observações (${items})`, pageSize};
     })())",
     R"({"countInLabel": true, "pageSize": "8192"})"},
};

TEST(Program, EachTabShowsItsPartOfTheReport) {
  show_report();
  for (const auto& tab : k_tabs) {
    SCOPED_TRACE(tab.key);
    const auto selector = fmt::format(".seg [data-tab=\"{}\"]", tab.key);
    ASSERT_TRUE(click(selector));
    ASSERT_TRUE(wait_for_page(
        fmt::format("document.querySelector({})?.classList.contains('on')", js(selector))));
    EXPECT_EQ(page_value(tab.probe), nlohmann::json::parse(tab.expected));
    // Pictures are named tab- followed by the key, one per tab.
    expect_screenshot(fmt::format("tab-{}", tab.key));
  }
}

TEST(Program, QuotesAndAccentsInANameAreTextInTheGridAndTheDetail) {
  show_report();
  ASSERT_TRUE(click(".seg [data-tab=\"tab\"]"));
  // The row is found by comparing dataset.id inside the page, which keeps the quoted name out of a
  // CSS selector. The doubled braces are fmt's literal braces.
  const auto select = fmt::format(R"((() => {{
    const row = [...document.querySelectorAll('#scroller .g.r')].find((r) => r.dataset.id === {});
    row?.click();
    return Boolean(row);
  }})())",
                                  js(k_hostile_table));
  ASSERT_EQ(page_value(select), true);
  ASSERT_TRUE(wait_for_page("document.querySelector('#scroller .g.r.sel')"));
  EXPECT_EQ(page_value("document.querySelector('#scroller .g.r.sel').dataset.id"), k_hostile_table);
  EXPECT_EQ(text_of(".detail .tt"), k_hostile_table);
  // Zero child elements means the name was set as text, not parsed as HTML.
  EXPECT_EQ(page_value("document.querySelector('.detail .tt').childElementCount"), 0);
  expect_screenshot("detail-hostile-name");
}

TEST(Program, FormOpensOverTheReportWithTheStartupDatabase) {
  show_report();
  ASSERT_TRUE(click("#btn-open"));
  ASSERT_TRUE(wait_for_page("!document.getElementById('overlay').hidden"));
  EXPECT_EQ(page_value("document.getElementById('f-db').value"), startup_path());
  // The database field has focus when the form opens.
  EXPECT_EQ(page_value("document.activeElement?.id"), "f-db");
  EXPECT_EQ(page_value("document.getElementById('f-user').value"), "SYSDBA");
  EXPECT_EQ(page_value("document.getElementById('f-pass').value"),
            kestrune::build::k_default_password);
  expect_screenshot("form");
  // Cancelling closes the form and leaves the earlier report, so the phase is still ready.
  ASSERT_TRUE(click("#f-cancel"));
  EXPECT_TRUE(wait_for_page("document.getElementById('overlay').hidden"));
  EXPECT_EQ(page_phase(), "ready");
}

// What the process's descriptors point at.
std::multiset<std::string> open_files(int pid) {
  std::multiset<std::string> files;
  std::error_code error;
  // The error_code overloads avoid throwing. An unreadable /proc directory gives an empty set, and
  // a link that can't be read adds an empty string. A multiset is used because several descriptors
  // can point at the same file.
  for (const auto& fd : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
    files.insert(std::filesystem::read_symlink(fd.path(), error).string());
  }
  return files;
}

// Runs the window's loop until everything posted to it so far (events and
// answers from a run's thread) has been handled.
bool handle_all_posted() {
  bool reached = false;
  // The callback sets the flag and returns G_SOURCE_REMOVE, so it runs only once. Its data is
  // &reached, and no destroy function is given.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &reached, nullptr);
  return pump_until([&] { return reached; });
}

// Holds the real run while it measures its second BLOB column, so the
// running screen shows a message and a partly filled strip.
RunPause::When during_blob_measurement() {
  // Accepts only a blobs event that carries a positive share, so the hold comes after BLOB
  // measurement has begun and the strip is partly filled.
  return [](std::string_view stage, std::optional<double> pct) {
    return stage == "blobs" && pct && *pct > 0;
  };
}

TEST(Program, RunningScreenFollowsTheRunAndGivesWayToTheNewReport) {
  show_report();
  // The predicate is set before the run starts, so hold_if_asked sees it from the first event
  // onward.
  RunPause pause(during_blob_measurement());
  ASSERT_TRUE(click("#btn-open"));
  ASSERT_TRUE(click("#f-run"));
  // The window loop is pumped while waiting, so the page keeps receiving the run's events until
  // the hold begins.
  ASSERT_TRUE(pump_until([&] { return pause.holding(); }, 60s))
      << "the run reached its BLOB measurement";
  ASSERT_TRUE(wait_for_page("document.getElementById('run-msg')?.textContent.startsWith('BLOBs ')"))
      << text_of("#main");
  EXPECT_EQ(text_of("#main h2"), "Analisando a base…");
  EXPECT_EQ(text_of("#st-ready"), "Analisando…");
  EXPECT_EQ(text_of("#st-right"), text_of("#run-msg"));
  // The open button is removed during a run; getElementById then gives null, which page_value
  // returns as JSON null.
  EXPECT_EQ(page_value("document.getElementById('btn-open')"), nullptr)
      << "no second run while one goes on";
  // A known share makes the strip determinate: no indet class, and a width above zero.
  EXPECT_EQ(page_value("document.getElementById('prog').classList.contains('indet')"), false);
  EXPECT_EQ(page_value("parseFloat(document.getElementById('prog-bar').style.width) > 0"), true);
  expect_screenshot("running");

  // Releasing the pause lets the run finish, and the new report then replaces the running screen.
  pause.release();
  EXPECT_EQ(wait_for_outcome(), "ready") << page_error_text();
  EXPECT_EQ(text_of("#head .name"), k_database);
  EXPECT_EQ(page_value("document.getElementById('prog-bar').style.width"), "0px")
      << "the strip is emptied";
}

TEST(Program, CancelFromTheHeadShowsThePreviousReportAgain) {
  show_report();
  ASSERT_TRUE(click(".seg [data-tab=\"idx\"]"));
  RunPause pause(during_blob_measurement());
  ASSERT_TRUE(click("#btn-open"));
  ASSERT_TRUE(click("#f-run"));
  ASSERT_TRUE(pump_until([&] { return pause.holding(); }, 60s));
  // Waits until the abort has set the cancel flag while the run is still held, so the run meets a
  // pending cancellation once released.
  ASSERT_TRUE(click("#btn-abort"));
  ASSERT_TRUE(pump_until([] { return kestrune::analysis::cancellation_pending(); }, 10s))
      << "the cancellation reached the run";
  pause.release();
  // A cancelled run goes back to the previous report, so the outcome is ready, not error.
  EXPECT_EQ(wait_for_outcome(), "ready") << page_error_text();
  EXPECT_EQ(text_of("#head .name"), k_database);
  EXPECT_EQ(page_value("document.querySelector('.seg .on')?.dataset.tab"), "idx")
      << "on the tab it had";
  EXPECT_EQ(text_of("#st-ready"), "Pronto");
}

TEST(Program, FailedRunShowsItsErrorUnderTheEarlierReportsHead) {
  show_report();
  const auto missing =
      (std::filesystem::temp_directory_path() / "kestrune-e2e-nao-existe.fdb").string();
  // The file is removed first so the path surely does not exist; remove simply returns false when
  // it is already missing.
  std::filesystem::remove(missing);
  ASSERT_EQ(run_from_form(missing), "error");
  EXPECT_EQ(text_of("#main h2"), "Não foi possível analisar");
  EXPECT_FALSE(page_error_text().empty());
  EXPECT_EQ(text_of("#head .name"), k_database) << "the head still names the earlier report";
  EXPECT_EQ(page_value("document.getElementById('btn-open2')?.textContent"), "Tentar novamente");
  expect_screenshot("error");
}

// The page process ends in the middle of a run, by SIGABRT as a failed
// assertion in it ends it. The window loads the page again, which says so,
// and asks the run to stop; a run that goes on anyway reports and answers to
// the page that is gone, never to the new one; the form analyses again.
TEST(Program, WindowOutlivesItsPageProcessAndAnalysesAgain) {
  show_report();
  RunPause pause(during_blob_measurement());
  ASSERT_TRUE(click("#btn-open"));
  ASSERT_TRUE(click("#f-run"));
  ASSERT_TRUE(pump_until([&] { return pause.holding(); }, 60s));

  // 0 means no page process was found to end.
  const int ended = kestrune::e2e::abort_page_process();
  ASSERT_NE(ended, 0) << "the window has a page process";
  // A page process id that is non-zero and different from the ended one shows the page was loaded
  // again.
  ASSERT_TRUE(pump_until(
      [&] {
        const int now = kestrune::e2e::page_process_id();
        return now != 0 && now != ended;
      },
      60s))
      << "a new page process started";
  ASSERT_TRUE(wait_for_page("document.getElementById('notice')", 60s)) << "the page came back";
  // canonical resolves the path the way /proc fd links show it. A count of 0 means the new page
  // process holds no descriptor on the database.
  EXPECT_EQ(open_files(kestrune::e2e::page_process_id()).count(std::filesystem::canonical(startup_path())), 0u)
      << "the new page process keeps the database locked";
  EXPECT_EQ(text_of("#notice"),
            "A visualização foi reiniciada porque o processo da página terminou inesperadamente. "
            "Analise a base novamente.");
  EXPECT_EQ(page_phase(), "empty");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_app().window())));
  // The cancel flag is already set while the old run is still held.
  EXPECT_TRUE(kestrune::analysis::cancellation_pending()) << "the held run was asked to stop";
  expect_screenshot("page-restarted");

  // The run goes on to its end, as when a new run cleared the request in time.
  const auto listening = kestrune::e2e::run_script(window_app().view(), R"(
    await shell.listen('progress', () => { window.lateEvents = (window.lateEvents ?? 0) + 1; });
    return true;)");
  ASSERT_TRUE(listening.ok) << listening.error;
  // Clearing the flag lets the held run go on to its end instead of stopping, so its late events
  // and its answer are still produced.
  kestrune::analysis::clear_cancellation();
  pause.release();
  ASSERT_TRUE(pump_until([] { return kestrune::app::analyses_running() == 0; }, 90s)) << "the run ended";
  // Handles whatever the finished run's thread posted, so any late event would already have
  // reached the page before the count is read.
  ASSERT_TRUE(handle_all_posted());
  EXPECT_EQ(page_value("window.lateEvents ?? 0"), 0) << "no event of the old run reached the new page";
  EXPECT_EQ(page_phase(), "empty");
  // The status line carries no message from the old run.
  EXPECT_EQ(text_of("#st-right"), "");

  ASSERT_EQ(run_from_form(startup_path()), "ready") << page_error_text();
  EXPECT_EQ(text_of("#head .name"), k_database);
  // A new analysis removes the restart notice.
  EXPECT_EQ(page_value("document.getElementById('notice')"), nullptr);
}

// A window left open past the time after which the client library lets an
// idle engine go, then another database from the form: its report on screen.
TEST(Program, AnalysesAnotherDatabaseAfterTheEngineWasIdleForOverAMinute) {
  constexpr const char* k_other = "sample_4k.fdb";
  KESTRUNE_REQUIRE_DB(k_other);
  show_report();
  // Idles for 70 seconds, past the minute in the test's name, while the window keeps being pumped.
  kestrune::e2e::pump_for(70s);
  ASSERT_EQ(run_from_form(kestrune::testing::embedded_db(k_other)), "ready") << page_error_text();
  // A second database, so the head's name must change to it.
  EXPECT_EQ(text_of("#head .name"), k_other);
  expect_screenshot("after_idle");
}

}  // namespace
