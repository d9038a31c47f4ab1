// tpltool: shows what the library does with template and image files. Each command is
// registered by a function of its own, which declares its options and returns what
// runs it.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "files/os_files.h"
#include "cli/commands.h"
#include "inspect/describe.h"
#include "files/input_file.h"
#include "files/standard_output.h"
#include "cli/template_commands.h"
#include "files/input_file.h"
#include "files/interrupt_cleanup.h"
#include "files/tool_error.h"
#include "inspect/describe.h"
#include "inspect/warnings.h"

#ifndef TPLTOOL_VERSION
// Turns the command line into one call of a command function and an exit status. Each Register
// function adds a subcommand to the CLI app and returns a closure over the options that the parser
// will fill in. main registers them all, rejects an unknown first word, parses, runs the closure
// of the chosen subcommand, then prints the warnings and flushes standard output. Failures arrive
// as exceptions and leave as a message on stderr with an exit code.
#define TPLTOOL_VERSION "0"
#endif

namespace {

using tpltool::OutputForm;
// A command's run gives its exit status; a failure it cannot go past is a ToolError.
using Runner = std::function<int()>;

// The report forms of info: --json for one document, --json-lines for an object a line.
struct FormFlags {
  bool json = false;
  bool json_lines = false;
  OutputForm form() const {
    // json_lines is tested first, so it would win if both were set; with neither, the report is
    // text.
    return json_lines ? OutputForm::kJsonLines : json ? OutputForm::kJson : OutputForm::kText;
  }
};

// Edits (insertions, deletions, replacements, swaps of neighbours) from one word to another.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b, so the
  // answer ends up in the last cell.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty word each letter costs one edit, which fills the first column and row that
  // the loops below build on.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Swapped neighbours count as one edit: 'ifno' to 'info' costs 1 here, where replacements
      // alone would make it 2. The test on i and j keeps the indexes two back in range.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// "unknown command 'inf'; did you mean 'info'?": the nearest commands, as git suggests
// them, when a command is a prefix of the word's or within a few edits of it.
std::string UnknownCommand(const CLI::App& app, const std::string& word) {
  std::vector<std::string> nearest;
  // A name exactly at this limit is still accepted: a word of four letters starts with 4 / 2 + 1 =
  // 3.
  std::size_t best = word.size() / 2 + 1;  // more edits than that is another word
  // The empty filter asks for all registered subcommands; without an argument the call would give
  // only the parsed ones, and nothing has been parsed when main asks.
  for (const CLI::App* sub : app.get_subcommands({})) {
    const std::string& name = sub->get_name();
    // A word of two or more letters that begins a command's name costs 1 however much is missing:
    // 'pack' costs 1 for both pack-expression and pack-comic, so both are suggested. A single
    // letter gets no such favour, as it would match too freely.
    const std::size_t distance = name.rfind(word, 0) == 0 && word.size() >= 2 ? 1 : EditDistance(word, name);
    // A strictly closer name drops the ones kept so far; names that tie with best stay together in
    // the order they were registered.
    if (distance < best) nearest.clear(), best = distance;
    if (distance == best) nearest.push_back(name);
  }
  std::string message = "unknown command '" + word + "'";
  // Each separator closes the quote of the name before it and opens the next, and the return
  // closes the last one, so three names read 'a', 'b' or 'c'.
  for (std::size_t i = 0; i < nearest.size(); ++i)
    message += (i == 0 ? "; did you mean '" : i + 1 == nearest.size() ? "' or '" : "', '") + nearest[i];
  return message + (nearest.empty() ? "" : "'?");
}

Runner RegisterInfo(CLI::App& app) {
  struct Options {
    std::vector<std::string> files;
    std::string sib;
    FormFlags flags;
    unsigned jobs = 1;
  };
  // Shared, because CLI11 keeps references to these fields and writes them during the parse, after
  // this function has returned. The closure's copy of the pointer keeps them alive until it runs;
  // a local struct would leave both with dangling references.
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("info", "What each file is: kind, identifiers, counts, duration, images");
  c->add_option("FILE", o->files, "template, package or image files")->required();
  c->add_option("--sib", o->sib, "stamp information for a .cft (else the .sib beside it)");
  // The option pointer is kept so that --json-lines can exclude it: giving both flags is a parse
  // error.
  auto* json = c->add_flag("--json", o->flags.json, "one JSON document: an array, one element per file");
  c->add_flag("--json-lines", o->flags.json_lines, "one JSON object per file, one a line")->excludes(json);
  // A value outside 1 to 256 fails in the parse, before any file is read.
  c->add_option("-j,--jobs", o->jobs, "read N files at once (the output is the same, in the order given)")
      ->check(CLI::Range(1u, 256u));
  return [o] {
    tpltool::RunInfo(o->files, o->sib, o->flags.form(), o->jobs);
    return tpltool::kExitOk;
  };
}

Runner RegisterPlay(CLI::App& app) {
  struct Options {
    std::string file, sib;
    bool json = false;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("play", "The played form of a comic template: keys per track");
  c->add_option("FILE", o->file, "a .cft, .cf4 or comic .pak")->required();
  c->add_option("--sib", o->sib, "stamp information for a .cft (else the .sib beside it)");
  c->add_flag("--json", o->json, "as one JSON object");
  return [o] {
    tpltool::RunPlay(o->file, o->sib, o->json);
    return tpltool::kExitOk;
  };
}

Runner RegisterPreview(CLI::App& app) {
  struct Options {
    std::string file, sib, out;
    int fps = 24;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("preview", "Draw a template as a PNG picture, or play it as an animated GIF");
  c->add_option("FILE", o->file, "a template file")->required();
  c->add_option("--sib", o->sib, "stamp information for a .cft (else the .sib beside it)");
  c->add_option("-o,--output", o->out, "OUT.png (a picture) or OUT.gif (the played sub-images)")->required();
  // Without --fps the initial 24 stands; the range check applies to a value that was given.
  c->add_option("--fps", o->fps, "frames per second of a GIF (1 to 100, default 24)")
      ->check(CLI::Range(1, 100));
  return [o] {
    tpltool::RunPreview(o->file, o->sib, o->out, o->fps);
    return tpltool::kExitOk;
  };
}

Runner RegisterExtract(CLI::App& app) {
  struct Options {
    std::string file, out;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("extract", "Write the thumbnail, stamp and original images as PNG");
  c->add_option("FILE", o->file, "a .pak or .cf4 file")->required();
  c->add_option("-o,--output", o->out, "folder for the PNG files (made if missing)")->required();
  return [o] {
    tpltool::RunExtract(o->file, o->out);
    return tpltool::kExitOk;
  };
}

Runner RegisterPackExpression(CLI::App& app) {
  struct Options {
    std::string file, thumbnail, out;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("pack-expression", "Write an expression template with a thumbnail as a package");
  c->add_option("FILE", o->file, "the .tpl template")->required();
  c->add_option("--thumbnail", o->thumbnail, "image file for the thumbnail")->required();
  c->add_option("-o,--output", o->out, "the package to write (.pak)")->required();
  return [o] {
    tpltool::RunPackExpression(o->file, o->thumbnail, o->out);
    return tpltool::kExitOk;
  };
}

Runner RegisterPackComic(CLI::App& app) {
  struct Options {
    std::string file, sib, stamp, thumbnail, original, out;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("pack-comic", "Write a comic template with its images as a package");
  c->add_option("FILE", o->file, "the .cf4 or .cft template")->required();
  c->add_option("--sib", o->sib, "stamp information for a .cft (else the .sib beside it)");
  // Not marked as required, since only a .cft needs it and the parser does not know the file's
  // kind; RunPackComic makes that check and reports a usage error.
  c->add_option("--stamp", o->stamp, "stamp image file (required for a .cft)");
  c->add_option("--thumbnail", o->thumbnail, "image file for the thumbnail")->required();
  c->add_option("--original", o->original, "original image file (kept for templates with a text style)");
  c->add_option("-o,--output", o->out, "the package to write (.pak)")->required();
  return [o] {
    tpltool::RunPackComic(o->file, o->sib, o->stamp, o->thumbnail, o->original, o->out);
    return tpltool::kExitOk;
  };
}

Runner RegisterResize(CLI::App& app) {
  struct Options {
    std::string file, size, fit, out;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("resize", "An image through the library's loader and resampler, written as PNG");
  c->add_option("IMAGE", o->file, "image file")->required();
  auto* size = c->add_option("--size", o->size, "WIDTHxHEIGHT, each 1 to 65535 (the picture at most 2^31 bytes)");
  // Giving both --size and --fit is a parse error, but giving neither is not: RunResize then
  // receives two empty strings.
  c->add_option("--fit", o->fit, "WIDTHxHEIGHT: the largest size within the box, aspect kept")->excludes(size);
  c->add_option("-o,--output", o->out, "the picture to write (.png)")->required();
  return [o] {
    tpltool::RunResize(o->file, o->size, o->fit, o->out);
    return tpltool::kExitOk;
  };
}

Runner RegisterDump(CLI::App& app) {
  struct Options {
    std::string file, sib, out;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("dump", "A template as text: template.json and its images as PNG");
  c->add_option("FILE", o->file, "a .tpl, .pak, .cf4 or .cft template")->required();
  c->add_option("--sib", o->sib, "stamp information for a .cft (else the .sib beside it)");
  // Not required, so an omitted -o reaches RunDump as an empty string.
  c->add_option("-o,--output", o->out, "folder for template.json and the images (- or none: the JSON on stdout)");
  return [o] {
    tpltool::RunDump(o->file, o->sib, o->out);
    return tpltool::kExitOk;
  };
}

Runner RegisterBuild(CLI::App& app) {
  struct Options {
    std::string input, out;
    tpltool::BuildOptions options;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("build", "A template file from a dump, through the library's writers");
  c->add_option("INPUT", o->input, "a dump folder, its template.json, or - (the JSON on standard input)")->required();
  c->add_option("-o,--output", o->out, "the .tpl, .pak or .cf4 to write")->required();
  // These options write straight into the BuildOptions object that the closure hands to RunBuild.
  c->add_option("--stamp", o->options.images.stamp, "stamp image file in place of the dump's (a .cft has none)");
  c->add_option("--thumbnail", o->options.images.thumbnail, "thumbnail image file in place of the dump's");
  c->add_flag("--strict", o->options.strict, "refuse a template that cannot play as meant, instead of warning");
  return [o] {
    tpltool::RunBuild(o->input, o->out, o->options);
    return tpltool::kExitOk;
  };
}

Runner RegisterDiff(CLI::App& app) {
  struct Options {
    std::string a, b;
    bool json = false;
  };
  auto o = std::make_shared<Options>();
  auto* c = app.add_subcommand("diff", "The fields in which two templates differ (exit 1 when they do)");
  c->add_option("A", o->a, "a template file or dump")->required();
  c->add_option("B", o->b, "a template file or dump")->required();
  c->add_flag("--json", o->json, "the differences as a JSON array");
  // Passes RunDiff's status on unchanged, so a difference can reach the exit code without an
  // exception; the other closures return kExitOk unless something throws.
  return [o] { return tpltool::RunDiff(o->a, o->b, o->json); };
}

// The commands, one line each, as `tpltool help` lists them.
std::string CommandList(const CLI::App& app) {
  std::string out = "Usage: tpltool COMMAND [OPTIONS] [FILE...]\n\n" + app.get_description() + "\n\nCommands:\n";
  for (const CLI::App* sub : app.get_subcommands({})) {
    std::string name = sub->get_name();
    // Pads the name to 18 columns so that the descriptions line up: 'info' gets 14 spaces and
    // 'pack-expression' 3. A name longer than 16 letters still gets two.
    name.resize(std::max<std::size_t>(name.size() + 2, 18), ' ');
    out += "  " + name + sub->get_description() + "\n";
  }
  return out + "\nOptions: -h, --help (the help), -V, --version (the version).\n" + app.get_footer() + "\n";
}

// One command's usage, named as it is typed: "Usage: tpltool info [OPTIONS] FILE...".
std::string CommandHelp(const CLI::App& command) { return command.help("tpltool"); }

// `tpltool help [COMMAND]`: the command list or one command's usage.
Runner RegisterHelp(CLI::App& app) {
  auto command = std::make_shared<std::string>();
  auto* c = app.add_subcommand("help", "This list, or the usage of one command");
  c->add_option("COMMAND", *command, "a command");
  // app is captured by reference because the list and the usage are built when the closure runs,
  // after all commands have been registered. app must therefore outlive the closure, as it does in
  // main, where it is declared before the command table.
  return [&app, command] {
    if (command->empty()) {
      std::cout << CommandList(app);
      return tpltool::kExitOk;
    }
    // Only an exact name matches; 'help inf' falls through to the error below, which suggests
    // 'info'.
    for (const CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == *command) {
        std::cout << CommandHelp(*sub);
        return tpltool::kExitOk;
      }
    // No return follows, so this relies on UsageError throwing: running off the end of a lambda
    // that returns a value is undefined.
    tpltool::UsageError(UnknownCommand(app, *command));
  };
}

// Usage errors: "tpltool: what is wrong", the way to help, exit 2.
int Usage(const std::string& message, const std::string& command) {
  // The message can quote a word the user typed, so it goes through TextForTerminal before it is
  // printed.
  std::cerr << "tpltool: " << tpltool::TextForTerminal(message) << "\n"
            << "Run 'tpltool help" << (command.empty() ? "" : " " + command) << "' for the usage.\n";
  return tpltool::kExitUsage;
}

// Whatever went to standard output reached it; a full disk or a closed pipe is an error.
bool OutputWritten() {
  // Prints its own message on failure, so a caller only has to pick the exit code.
  try {
    tpltool::FlushStandardOutput(tpltool::kExitFile);
    return true;
  } catch (const tpltool::ToolError& e) {
    std::cerr << "tpltool: " << e.file() << ": " << e.cause() << '\n';
    return false;
  }
}

}  // namespace

int main(int argc, char** argv_in) {
  // A program starts in the "C" locale; this switches to the one set in the user's environment.
  std::setlocale(LC_ALL, "");
  // Ctrl-C, kill or a closed terminal removes the temporaries and scratch folders.
  tpltool::InstallInterruptCleanup();
  // The arguments as UTF-8 on every platform; argv points into them from here on.
  std::vector<std::string> arguments = tpltool::os::Utf8Arguments(argc, argv_in);
  // These pointers lead into the strings of arguments, so that vector must stay unchanged for as
  // long as argv is used. The null at the end follows the argv convention and is not counted in
  // argc.
  std::vector<char*> argv_utf8;
  for (std::string& a : arguments) argv_utf8.push_back(a.data());
  argv_utf8.push_back(nullptr);
  char** argv = argv_utf8.data();
  argc = static_cast<int>(arguments.size());
  CLI::App app{"tpltool: what the RARUZezAvudad library reads from your template and image files", "tpltool"};
  app.set_version_flag("-V,--version", std::string("tpltool ") + TPLTOOL_VERSION);
  // Exactly one subcommand: a line without any is a parse error, reworded below as 'no command
  // given'.
  app.require_subcommand(1);
  app.footer("Run 'tpltool help COMMAND' or 'tpltool COMMAND --help' for a command's options.");

  // Building this table is what registers the commands, so it must come before the parse. The
  // entries are evaluated from top to bottom, which is also the order in which help lists them.
  // Each name must match the one given to add_subcommand, because the lookup after the parse goes
  // by it.
  const std::vector<std::pair<const char*, Runner>> commands = {
      {"info", RegisterInfo(app)},
      {"play", RegisterPlay(app)},
      {"preview", RegisterPreview(app)},
      {"extract", RegisterExtract(app)},
      {"pack-expression", RegisterPackExpression(app)},
      {"pack-comic", RegisterPackComic(app)},
      {"resize", RegisterResize(app)},
      {"dump", RegisterDump(app)},
      {"build", RegisterBuild(app)},
      {"diff", RegisterDiff(app)},
      {"help", RegisterHelp(app)},
  };

  // Checked ahead of the parse so that a mistyped command gets a suggestion instead of the
  // parser's own message. Words that start with '-' are left to the parser.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const auto& [name, run] : commands) known = known || argv[1] == std::string(name);
    if (!known) return Usage(UnknownCommand(app, argv[1]), "");
  }
  try {
    // Help and version requests also come out as exceptions. Both types derive from ParseError, so
    // their handlers must stand before the one for it, or they would be reported as usage errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // exit prints the help text and returns its status; if that text could not be written,
    // kExitFile takes its place.
    const int code = app.exit(e);
    return OutputWritten() ? code : tpltool::kExitFile;
  } catch (const CLI::CallForVersion& e) {
    const int code = app.exit(e);
    return OutputWritten() ? code : tpltool::kExitFile;
  } catch (const CLI::ParseError& e) {
    std::string command;
    // Without an argument the call gives the parsed subcommands, so command stays empty when the
    // error came before one was recognised.
    for (const CLI::App* sub : app.get_subcommands()) command = sub->get_name();
    std::string message = e.what();
    // CLI11 uses RequiredError for a missing option as well as a missing subcommand, and only the
    // text tells them apart; a missing FILE keeps the parser's message.
    if (e.get_name() == "RequiredError" && message.find("subcommand") != std::string::npos)
      message = "no command given";
    return Usage(message, command);
  }

  int code = tpltool::kExitOk;
  try {
    // Lives exactly as long as the command runs: it is destroyed before a handler or the warnings
    // below are reached.
    const tpltool::CommandInputs inputs;
    for (const auto& [name, run] : commands)
      if (app.got_subcommand(name)) code = run();
  } catch (const tpltool::ToolError& e) {
    // A usage error found by the command itself, with no file to name, is printed like a parse
    // error and points to that command's help.
    if (e.exit_code() == tpltool::kExitUsage && e.file().empty()) {
      std::string command;
      for (const CLI::App* sub : app.get_subcommands()) command = sub->get_name();
      code = Usage(e.cause(), command);
    } else {
      // An error with neither file nor cause prints nothing and only sets the exit code, for a
      // command that has already reported its failures.
      if (!e.file().empty()) std::cerr << "tpltool: " << tpltool::PathForDisplay(e.file()) << ": " << tpltool::TextForTerminal(e.cause()) << '\n';
      else if (!e.cause().empty()) std::cerr << "tpltool: " << tpltool::TextForTerminal(e.cause()) << '\n';
      code = e.exit_code();
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "tpltool: not enough memory\n";
    code = tpltool::kExitFile;
  } catch (...) {
    // Not expected: every failure the tool knows of is a ToolError in plain words.
    std::cerr << "tpltool: the command failed in a way the tool does not know\n";
    code = tpltool::kExitFile;
  }
  // Reached after a failure too, so warnings left before an error still appear, following its
  // message.
  tpltool::PrintWarnings(tpltool::TakeWarnings());
  // A command that failed has said why; its unwritten output is no second message.
  if (code == tpltool::kExitOk && !OutputWritten()) code = tpltool::kExitFile;
  else if (code != tpltool::kExitOk) std::fflush(stdout);
  return code;
}
