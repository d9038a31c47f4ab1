// tpltool: shows what the library does with template and image files.
#include <CLI/CLI.hpp>

#include <clocale>
#include <iostream>

#include "commands.h"
#include "template_commands.h"
#include "tool_error.h"

#ifndef TPLTOOL_VERSION
// Used when the build defines no version; --version then prints "tpltool 0".
#define TPLTOOL_VERSION "0"
#endif

// Declares the subcommands, parses the arguments into the local variables, then runs the one
// command that was chosen. The Run functions report failure by throwing, and the handlers at the
// end turn that into a message and an exit code.
int main(int argc, char** argv) {
  // Switches the C library from the "C" locale to the user's own. LC_ALL covers number formatting
  // too, so printf and strtod may use a decimal comma from here on.
  std::setlocale(LC_ALL, "");
  CLI::App app{"tpltool: what the RARUZezAvudad library reads from your template and image files"};
  app.set_version_flag("--version", std::string("tpltool ") + TPLTOOL_VERSION);
  // Exactly one subcommand must be given, which is what lets the subcommands share the variables
  // below.
  app.require_subcommand(1);

  // The options keep references to these variables, so they must outlive app.parse. An option that
  // was not given leaves its string empty, and the Run functions receive it that way.
  std::vector<std::string> files;
  std::string file, sib, out, thumbnail, stamp, original, size;
  bool json = false;

  auto* info = app.add_subcommand("info", "What each file is: kind, identifiers, counts, duration, images");
  info->add_option("FILE", files, "template, package or image files")->required();
  info->add_flag("--json", json, "one JSON object per file, one per line");

  auto* extract = app.add_subcommand("extract", "Write the thumbnail, stamp and original images as PNG");
  extract->add_option("FILE", file, "a .pak or .cf4 file")->required();
  extract->add_option("-o,--output", out, "folder for the PNG files (made if missing)")->required();

  auto* pack_x = app.add_subcommand("pack-expression", "Write an expression template with a thumbnail as a package");
  pack_x->add_option("FILE", file, "the .tpl template")->required();
  pack_x->add_option("--thumbnail", thumbnail, "image file for the thumbnail")->required();
  pack_x->add_option("-o,--output", out, "the package to write")->required();

  auto* pack_c = app.add_subcommand("pack-comic", "Write a comic template with its images as a package");
  pack_c->add_option("FILE", file, "the .cf4 or .cft template")->required();
  pack_c->add_option("--sib", sib, "stamp information for a .cft");
  // The parser does not enforce this for a .cft, since the need depends on the input file; a
  // missing stamp reaches RunPackComic as an empty string.
  pack_c->add_option("--stamp", stamp, "stamp image file (required for a .cft)");
  pack_c->add_option("--thumbnail", thumbnail, "image file for the thumbnail")->required();
  pack_c->add_option("--original", original, "original image file");
  pack_c->add_option("-o,--output", out, "the package to write")->required();

  auto* play = app.add_subcommand("play", "The played form of a comic template: keys per track");
  play->add_option("FILE", file, "a .cft, .cf4 or comic .pak")->required();
  play->add_option("--sib", sib, "stamp information for a .cft");
  play->add_flag("--json", json, "as one JSON object");

  auto* preview = app.add_subcommand("preview", "Draw a template as a PNG picture");
  preview->add_option("FILE", file, "a template file")->required();
  preview->add_option("--sib", sib, "stamp information for a .cft");
  preview->add_option("-o,--output", out, "the PNG to write")->required();

  auto* resize = app.add_subcommand("resize", "An image through the library's loader and resampler");
  resize->add_option("IMAGE", file, "image file")->required();
  resize->add_option("--size", size, "WIDTHxHEIGHT")->required();
  resize->add_option("-o,--output", out, "the PNG to write")->required();

  // Only diff takes a second input, so its first operand still goes into the shared file variable.
  std::string file_b;
  auto* dump = app.add_subcommand("dump", "A template as text: template.json and its images as PNG");
  dump->add_option("FILE", file, "a .tpl, .pak, .cf4 or .cft template")->required();
  dump->add_option("--sib", sib, "stamp information for a .cft");
  // Not required: RunDump receives an empty string when the option is absent and "-" when that is
  // given, and has to treat both as stdout.
  dump->add_option("-o,--output", out, "folder for template.json and the images (- or none: the JSON on stdout)");

  auto* build = app.add_subcommand("build", "A template file from a dump, through the library's writers");
  build->add_option("INPUT", file, "a dump folder or its template.json")->required();
  build->add_option("-o,--output", out, "the .tpl, .pak or .cf4 to write")->required();
  build->add_option("--stamp", stamp, "stamp image file in place of the dump's (a .cft has none)");
  build->add_option("--thumbnail", thumbnail, "thumbnail image file in place of the dump's");

  auto* diff = app.add_subcommand("diff", "The fields in which two templates differ");
  diff->add_option("A", file, "a template file or dump")->required();
  diff->add_option("B", file_b, "a template file or dump")->required();
  diff->add_flag("--json", json, "the differences as a JSON array");

  // With an empty filter get_subcommands returns every defined subcommand, whereas the call
  // without arguments returns only the parsed ones. That matters because this runs before parsing.
  const auto is_command = [&](const std::string& name) {
    for (const CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == name) return true;
    return false;
  };
  // Catches a mistyped command before the parser does, to give a message that names the word. Only
  // the first argument is looked at, and one starting with '-' is left to the parser. An empty
  // first argument counts as an unknown command.
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) {
    std::cerr << "tpltool: unknown command '" << argv[1] << "' (see tpltool --help)\n";
    return tpltool::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every other parse error is a usage error (2).
    const int code = app.exit(e);
    // app.exit has already printed the help, version or error text. CLI11 has its own nonzero
    // codes, and all of them become 2 here.
    return code == 0 ? 0 : tpltool::kExitUsage;
  }

  try {
    // A subcommand converts to true if it was parsed, so one branch runs. Only diff returns its
    // own exit code; the others fall through to kExitOk unless they throw.
    if (*info) tpltool::RunInfo(files, json);
    else if (*extract) tpltool::RunExtract(file, out);
    else if (*pack_x) tpltool::RunPackExpression(file, thumbnail, out);
    else if (*pack_c) tpltool::RunPackComic(file, sib, stamp, thumbnail, original, out);
    else if (*play) tpltool::RunPlay(file, sib, json);
    else if (*preview) tpltool::RunPreview(file, sib, out);
    else if (*resize) tpltool::RunResize(file, size, out);
    else if (*dump) tpltool::RunDump(file, sib, out);
    else if (*build) tpltool::RunBuild(file, out, {stamp, thumbnail});
    else if (*diff) return tpltool::RunDiff(file, file_b, json);
  } catch (const tpltool::ToolError& e) {
    // A ToolError with an empty message ends the program with its code and prints nothing. This
    // handler must stay ahead of the std::exception one, which would otherwise catch ToolError as
    // well and lose its code.
    if (*e.what()) std::cerr << "tpltool: " << e.what() << '\n';
    return e.exit_code();
  } catch (const std::exception& e) {
    // Any other standard exception, from the library or from the C++ runtime, ends as a file error
    // with code 1.
    std::cerr << "tpltool: " << e.what() << '\n';
    return tpltool::kExitFile;
  }
  return tpltool::kExitOk;
}
