// Reading a dump back: the JSON text within fixed bounds, then every key, type, range
// and image checked, all errors collected.

#include <future>
#include <set>
#include <system_error>
#include <vector>

#include "files/os_files.h"
#include "files/file_bytes.h"
#include "files/input_file.h"
#include "inspect/loaded_files.h"
#include "textform/template_document.h"
#include "textform/template_json.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace tpltool {
namespace {

// Turns a dump into checked records and decoded pictures in two stages. ReadDocumentJson takes the
// text from a folder, a file or standard input, and ParseDocumentText parses it within bounds on
// size, depth and repeated keys; a failure there goes to FileError at once. ParseDocument then
// checks each section and loads the pictures through ImageFrom, relative to the base folder found
// in the first stage. Its errors collect in the JsonChecks, so callers must look at those before
// using the result. DocumentRefused carries a refusal out of the parser's callback to
// ParseDocumentText.
struct DocumentRefused {
  std::string why;
};

// The parser's callback: nesting depth and duplicate keys, which the parser itself
// accepts (it keeps the last value of a key).
class ParseGuard {
 public:
  // Runs while the parser reads, so a refusal stops it partway through the text. It returns true
  // throughout, because false would make the library drop the value.
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (depth > kMaxDocumentDepth)
      throw DocumentRefused{"nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels"};
    if (event == E::object_start || event == E::array_start) {
      // Arrays get a set too, though no key ever goes into it, so that each end event removes what
      // its own start event added.
      keys_.emplace_back();
    } else if (event == E::object_end || event == E::array_end) {
      if (!keys_.empty()) keys_.pop_back();
    } else if (event == E::key && !keys_.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      // Only the innermost open object counts: {"a":1,"b":{"a":2}} passes because the two "a" go
      // into different sets, while {"a":1,"a":2} is refused.
      if (!keys_.back().insert(key).second) throw DocumentRefused{"the key \"" + key + "\" appears twice in one object"};
    }
    return true;
  }

 private:
  std::vector<std::set<std::string>> keys_;
};

// A NUL inside the name is refused because a C string path would end there, while EndsWith judges
// the whole name.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && os::NamesNoOtherFolder(name) &&
         name.find('\0') == std::string::npos;
}

bool EndsWith(const std::string& s, const char* end) {
  const std::size_t n = std::strlen(end);
  // The size test comes first; without it s.size() - n would wrap around for a name shorter than
  // the ending.
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// One image description and its file: {"file", "width", "height", "format"} or null.
std::optional<PixelImage> ImageFrom(const Json& v, const std::string& path, const std::string& base,
                                    bool thumbnail, std::string* file_out, JsonChecks& c) {
  if (v.is_null()) return std::nullopt;  // also a missing key, reported as such
  if (!c.Object(v, path, {"file", "width", "height", "format"})) return std::nullopt;
  const auto width = c.Int<std::int32_t>(v, path, "width");
  const auto height = c.Int<std::int32_t>(v, path, "height");
  std::optional<std::uint32_t> format;
  if (!Member(v, "format").is_string() || !(format = FormatFromJsonName(Member(v, "format").get<std::string>())))
    c.Error(path + ".format", "must be one of BGRA32, BGR24, RGB565, 16_3, 16_4, GRAY8, RGBF");
  // Multiplied in 64 bits, as 70000 x 70000 is 4900000000 and does not fit in 32. A picture of
  // 8192 x 8192 is exactly 2^26 pixels and still passes.
  if (width < 0 || height < 0 || std::int64_t{width} * height > kMaxImagePixels) {
    c.Error(path, "the size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is negative or more than the 2^26 pixels build reads");
    return std::nullopt;
  }
  if (!Member(v, "file").is_string() || !IsPlainFileName(Member(v, "file").get<std::string>())) {
    c.Error(path + ".file", "must be the name of a file in the document's folder (no '/')");
    return std::nullopt;
  }
  // Left until after the file name check, so that a bad format and a bad name are both reported in
  // one run.
  if (!format) return std::nullopt;
  const std::string name = Member(v, "file").get<std::string>();
  const std::string file = os::Join(base, name);
  // Set before the file is looked at, so the caller may hold a path even though no picture came
  // back.
  if (file_out) *file_out = file;
  PixelImage image;
  std::string why;
  // A dump writes its images as files of the folder: a link leads out of it (a folder
  // from elsewhere would put any file the user can read into the package).
  os::FileStatus link;
  // A failing Status is not reported here; a file that is not there gets its error from the branch
  // that reads it.
  if (os::Status(file, false, &link) == 0 && link.link) {
    c.Error(path + ".file", name + " is a symbolic link: build reads only the folder's own files");
    return std::nullopt;
  }
  // Goes through the library's loader whatever the name ends in; the .raw and .png endings matter
  // to the other pictures only.
  if (thumbnail) {
    // The writers decode the thumbnail themselves; it must decode the same way here.
    // Checked as an input (a regular file of sensible size); the loader reads it itself.
    try {
      const InputFile in(file);
      if (in.size() > std::uint64_t{1} << 30) {
        c.Error(path + ".file", name + " is " + std::to_string(in.size()) + " bytes, more than the " +
                                    std::to_string(std::uint64_t{1} << 30) + " read here");
        return std::nullopt;
      }
    } catch (const ToolError& e) {
      c.Error(path + ".file", name + " " + e.cause());
      return std::nullopt;
    }
    // Its size is checked on the file's header, before the loader takes pixel memory.
    const BuildPixelLimit limit;
    OwnedImage decoded;
    const std::wstring wide = WidePath(file);
    const KVResult r = KVImageLoadFromFile(&decoded.image, nullptr, wide.c_str());
    // Nothing comes out for a negative result, nor for an image without pixel memory, and both
    // count as a failure.
    const auto pixels = r < 0 ? std::nullopt : PixelsOf(decoded.image);
    if (!pixels) {
      c.Error(path + ".file", name + " " + BuildDecodeFailure(r));
      return std::nullopt;
    }
    image = *pixels;
  } else if (EndsWith(name, ".raw")) {
    // The exact size of the packed rows: 100 x 50 at 3 bytes per pixel takes 15000 bytes. The
    // checks above guarantee sizes that are not negative, at most 2^26 pixels and a known format,
    // which the table lookup relies on.
    const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(kKVBytesPerPixel[*format]);
    std::string bytes;
    os::FileStatus st;
    // When the status cannot be had or the file is not a regular one, the size comparison is
    // skipped and ReadRegularFile supplies the reason.
    const bool sized = os::Status(file, true, &st) == 0 && st.regular;
    if (sized && st.size != need) {
      c.Error(path + ".file", name + " is " + std::to_string(st.size) + " bytes, " + std::to_string(width) +
                                  " x " + std::to_string(height) + " " + FormatJsonName(*format) + " takes " +
                                  std::to_string(need));
      return std::nullopt;
    }
    if (!ReadRegularFile(file, need, bytes, why)) {
      c.Error(path + ".file", name + " " + why);
      return std::nullopt;
    }
    if (bytes.size() != need) {  // the file changed after the size check above
      c.Error(path + ".file", name + " is " + std::to_string(bytes.size()) + " bytes, " + std::to_string(width) +
                                  " x " + std::to_string(height) + " " + FormatJsonName(*format) + " takes " +
                                  std::to_string(need));
      return std::nullopt;
    }
    image.width = width;
    image.height = height;
    image.format = *format;
    image.bytes.assign(bytes.begin(), bytes.end());
  } else if (EndsWith(name, ".png")) {
    std::string bytes;
    // The decoding runs only if the reading succeeded, and whichever of the two fails leaves its
    // reason in why.
    if (!ReadRegularFile(file, std::size_t{1} << 30, bytes, why) || !DecodePng(bytes, *format, image, why)) {
      c.Error(path + ".file", name + " " + why);
      return std::nullopt;
    }
  } else {
    c.Error(path + ".file", "must end in .png or .raw (raw pixel bytes, rows top to bottom)");
    return std::nullopt;
  }
  // Matters for the thumbnail and PNG files, whose size comes from the file; a raw picture took
  // its size from the document.
  if (image.width != width || image.height != height) {
    c.Error(path, name + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                      ", the document says " + std::to_string(width) + " x " + std::to_string(height));
    return std::nullopt;
  }
  return image;
}

}  // namespace

Json ReadDocumentJson(const std::string& path, std::string* base_dir) {
  if (path == "-") return ReadStandardInputDocument(base_dir);
  os::FileStatus st;
  // If the status fails, the path is treated as a file and the read below reports the error.
  const bool dir = os::Status(path, true, &st) == 0 && st.folder;
  const std::string file = dir ? os::Join(path, "template.json") : path;
  // Image names in the document are resolved against this folder: the given folder itself, or the
  // one holding the given file.
  if (base_dir) *base_dir = dir ? path : FolderOf(path);
  std::string text, why;
  if (!ReadRegularFile(file, kMaxDocumentBytes, text, why)) FileError(file, why);
  return ParseDocumentText(text, file);
}

Json ReadStandardInputDocument(std::string* base_dir) {
  if (base_dir) *base_dir = ".";
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    std::size_t n = 0;
    if (const int error = os::ReadStandardInput(buffer, sizeof buffer, &n))
      FileError(kStandardInputName, ErrnoCause(error), ErrnoName(error));
    if (n == 0) break;
    text.append(buffer, n);
    // Keeps memory bounded for input that does not end: the text grows past the limit by at most
    // one buffer of 65536 bytes.
    if (text.size() > kMaxDocumentBytes) break;  // refused as too large below
  }
  return ParseDocumentText(text, kStandardInputName);
}

Json ParseDocumentText(const std::string& text, const std::string& file) {
  // Needed for text that did not come through ReadRegularFile's own limit, such as standard input,
  // where reading stops just past the bound.
  if (text.size() > kMaxDocumentBytes)
    FileError(file, "is " + std::to_string(text.size()) + " bytes, more than the " +
                        std::to_string(kMaxDocumentBytes) + " read here");
  try {
    return Json::parse(text, ParseGuard());
  } catch (const DocumentRefused& e) {
    FileError(file, "not a template document: " + e.why);
  } catch (const Json::parse_error& e) {
    // The parser's own words less its "[json.exception...]" tag; the byte it stopped at.
    std::string what = e.what();
    if (const auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      what.erase(0, tag + 2);
    FileError(file, "not JSON: " + what);
  } catch (const Json::exception& e) {
    // Has to follow the parse_error handler, since that type derives from this one and would be
    // caught here without its message. Nothing is returned after the handlers, so the function
    // relies on FileError not returning.
    FileError(file, "not JSON");
  }
}

ParsedTemplate ParseDocument(const Json& doc, const std::string& base, JsonChecks& c) {
  ParsedTemplate out;
  if (!c.Object(doc, "(document)", {"format", "version", "family", "source", "package", "template", "images"}))
    return out;
  // Here and below, a missing key is left to the Object check above, so that it gives one error
  // and not two.
  if (!IsMissing(Member(doc, "format")) && Member(doc, "format") != "tpltool template") c.Error("format", "must be \"tpltool template\"");
  if (!IsMissing(Member(doc, "version")) && Member(doc, "version") != kDocumentVersion) c.Error("version", "must be " + std::to_string(kDocumentVersion));
  const Json& family = Member(doc, "family");
  if (family != "comic" && family != "expression") {
    if (!IsMissing(family)) c.Error("family", "must be \"comic\" or \"expression\"");
    // Without a known family neither record is created, so both pointers stay null in the result.
    return out;
  }
  out.comic = family == "comic";
  const Json& source = Member(doc, "source");
  if (!IsMissing(source) && (!source.is_string() ||
      (out.comic ? (source != "pak" && source != "cf4" && source != "cft" && source != "cft+sib")
                 : (source != "pak" && source != "tpl"))))
    c.Error("source", out.comic ? "must be \"pak\", \"cf4\", \"cft\" or \"cft+sib\"" : "must be \"pak\" or \"tpl\"");
  const Json& package = Member(doc, "package");
  // Null is accepted here and means that there are no package values to check.
  if (!package.is_null()) {
    const bool ok = out.comic ? c.Object(package, "package", {"Tag", "CustomID"})
                              : c.Object(package, "package", {"Tag"});
    if (ok) {
      // The size counts bytes, not characters, so two characters of two bytes each are already too
      // long. The type test comes first because get_ref throws for a value that is not a string.
      if (!Member(package, "Tag").is_string() || Member(package, "Tag").get_ref<const std::string&>().size() > 3)
        c.Error("package.Tag", "must be a string of at most 3 bytes (the file tag and its NUL)");
      // Called for its check alone: the number is not kept in the result and stays available in
      // the JSON.
      if (out.comic) c.Int<std::uint32_t>(package, "package", "CustomID");
    }
  }
  if (out.comic) {
    out.comic_rec = std::make_unique<_JXDOMemComicTemplateExTbU>();
    ComicRecordFromJson(Member(doc, "template"), "template", *out.comic_rec, c);
  } else {
    out.expression_rec = std::make_unique<_JXDOMemExpressionTemplateEx>();
    ExpressionRecordFromJson(Member(doc, "template"), "template", *out.expression_rec, c);
  }
  const Json& images = Member(doc, "images");
  const bool ok = out.comic ? c.Object(images, "images", {"thumbnail", "stamp", "original"})
                            : c.Object(images, "images", {"thumbnail"});
  if (!ok) return out;
  // Finished before the second thread below starts, so the BuildPixelLimit held while loading the
  // thumbnail has ended by then.
  out.thumbnail = ImageFrom(Member(images, "thumbnail"), "images.thumbnail", base, true, &out.thumbnail_file, c);
  if (out.comic) {
    // The two large pictures are decoded side by side; their errors follow in order.
    JsonChecks stamp_checks, original_checks;
    // Writes to original_checks only, while the stamp uses stamp_checks, so the two threads share
    // no error list.
    const auto original = [&] {
      return ImageFrom(Member(images, "original"), "images.original", base, false, nullptr, original_checks);
    };
    // Declared after the checks and the lambda that the task uses. A future from std::async waits
    // in its destructor, so if loading the stamp throws, the task still ends before they are
    // destroyed.
    std::future<std::optional<PixelImage>> beside;
    try {
      beside = std::async(std::launch::async, original);
    } catch (const std::system_error&) {  // no thread to be had: one after the other
    }
    out.stamp = ImageFrom(Member(images, "stamp"), "images.stamp", base, false, nullptr, stamp_checks);
    // The future is valid only if the thread was started; otherwise the picture is loaded here,
    // after the stamp. get() waits for the task and rethrows whatever it threw.
    out.original = beside.valid() ? beside.get() : original();
    c.Append(stamp_checks);
    c.Append(original_checks);
  }
  return out;
}

// Copies the JSON and the pictures, leaving both arguments as they were. For an expression, stamp
// and original stay empty, as ParseDocument does not load them.
TemplateDocument DocumentOf(const Json& doc, const ParsedTemplate& parsed) {
  TemplateDocument out;
  out.json = doc;
  out.thumbnail = parsed.thumbnail;
  out.stamp = parsed.stamp;
  out.original = parsed.original;
  return out;
}

}  // namespace tpltool
