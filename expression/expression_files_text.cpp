// The template text: the deform code numbering of files, the writer, and the line
// reader with its sticky deform numbers and position-taken value blocks.
#include <cstdio>
#include <cstring>

#include "expression/bone_control.h"
#include "expression/expression_files.h"

namespace raruz::expression {

namespace {
// Memory code -> file number for the codes that differ; the inverse is read off it.
constexpr std::int32_t kCodeToFile[][2] = {{3, 6}, {4, 7}, {5, 3}, {6, 4}, {7, 5}};

constexpr std::uint32_t kMorphLines = 36;
constexpr std::uint32_t kBoneLines = 12;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void AppendLine(std::string& out, const char* format, auto... values) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, format, values...);
  out.append(line, static_cast<std::size_t>(n));
}
}  // namespace

std::int32_t DeformCodeToFile(std::int32_t memoryCode) {
  for (const auto& pair : kCodeToFile) {
    if (pair[0] == memoryCode) return pair[1];
  }
  return memoryCode;
}

std::int32_t DeformCodeFromFile(std::int32_t fileCode) {
  for (const auto& pair : kCodeToFile) {
    if (pair[1] == fileCode) return pair[0];
  }
  return fileCode;
}

std::string BuildTemplateText(const _JXDOMemExpressionTemplateEx& rec) {
  std::string text;
  const auto& data = rec.Data;
  const std::uint16_t deformCount = DeformInUse(data.DeformCount);
  text.reserve(64 + (kMorphLines + kBoneLines) * 8 + deformCount * 24u);
  AppendLine(text, "GUID:\n\t%d\nSynchronizeFace: 1\n", static_cast<std::int32_t>(rec.GUID));
  text += "MorphTarget:\n";
  for (const std::uint16_t value : data.MorphTarget) AppendLine(text, "\t%d\n", int{value});
  text += "BoneControl:\n";
  for (const std::uint16_t value : data.BoneControl) AppendLine(text, "\t%d\n", int{value});
  for (std::uint16_t k = 0; k < deformCount; ++k) {
    const DeformEntry entry = data.Deform[k];
    AppendLine(text, "Deform:  %d  %d  %4d\n", DeformCodeToFile(entry.Code),
               int{static_cast<std::int8_t>(entry.Kind)}, int{entry.Amount});
  }
  return text;
}

std::optional<std::int32_t> ScanNumber(std::string_view& text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t value = 0;  // unsigned, so that a long number wraps instead of overflowing
  const std::size_t digitsFrom = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10u + std::uint32_t(text[at] - '0');
    ++at;
  }
  if (at == digitsFrom) return std::nullopt;
  text.remove_prefix(at);
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint32_t PieceLimitFor(std::uint32_t size) { return size > 2 ? size - 1 : 1; }

TemplateLines::TemplateLines(std::span<const std::byte> text, std::uint32_t pieceLimit)
    : text_(text), pieceLimit_(pieceLimit == 0 ? 1 : pieceLimit) {}

std::optional<std::string_view> TemplateLines::Next() {
  if (at_ >= text_.size()) return std::nullopt;
  const char* const start = reinterpret_cast<const char*>(text_.data()) + at_;
  const std::size_t left = text_.size() - at_;
  std::size_t taken = 0;   // bytes consumed
  std::size_t length = 0;  // bytes of the line's text
  for (std::uint32_t characters = 0; characters < pieceLimit_ && taken < left;) {
    const char c = start[taken];
    if (c == '\r' && taken + 1 < left && start[taken + 1] == '\n') {
      ++taken;  // CR-LF reads as LF: the CR takes no room
      continue;
    }
    ++taken;
    ++characters;
    if (c == '\n') break;
    length = taken;
  }
  at_ += taken;
  std::string_view line(start, length);
  if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
  return line;
}

namespace {
// The reader's state across lines: the record, and the three deform numbers, which
// keep their values from one deform line to the next.
class TextReader {
 public:
  TextReader(TemplateLines& lines, _JXDOMemExpressionTemplateEx& rec) : lines_(lines), rec_(rec) {}

  void Run() {
    rec_.Data.DeformCount = 0;
    while (const auto line = lines_.Next()) {
      if (line->empty()) continue;
      switch ((*line)[0]) {
        case 'G': rec_.GUID = static_cast<std::uint32_t>(NextLineNumber()); break;
        case 'M': ReadBlock(rec_.Data.MorphTarget, kKindMorphTarget); break;
        case 'B': ReadBlock(rec_.Data.BoneControl, kKindBoneControl); break;
        case 'D': ReadDeform(*line); break;
        default: break;  // "SynchronizeFace: 1" and anything else say nothing we keep
      }
    }
    if (rec_.Data.DeformCount == 0) Append(DeformEntry{kKindMorphTarget, 0, 0});
  }

 private:
  // The number of the next line by "\t%d"; 0 for a missing line or one without a number.
  std::int32_t NextLineNumber() {
    auto line = lines_.Next();
    if (!line) return 0;
    return ScanNumber(*line).value_or(0);
  }

  // A block is taken by position: the lines after its head are values, whatever they say.
  template <std::size_t N>
  void ReadBlock(std::uint16_t (&values)[N], std::uint8_t kind) {
    for (auto& value : values) value = static_cast<std::uint16_t>(NextLineNumber());
    Append(DeformEntry{kind, 0, 0});
  }

  // "Deform:  %d  %d   %d": white space in the pattern matches any run of white space,
  // also none; scanning stops at the first mismatch, and what it did not reach keeps
  // its value. The code is mapped in place, so a line without a code maps it again.
  void ReadDeform(std::string_view line) {
    if (Literal(line, "Deform:")) {
      std::int32_t* const fields[] = {&code_, &kind_, &amount_};
      for (std::int32_t* field : fields) {
        const auto number = ScanNumber(line);
        if (!number) break;
        *field = *number;
      }
    }
    code_ = DeformCodeFromFile(code_);
    if (kind_ >= 5) return;  // morph-target and bone-control entries come from the blocks
    Append(DeformEntry{static_cast<std::uint8_t>(kind_), static_cast<std::uint8_t>(code_),
                       static_cast<std::int16_t>(amount_)});
  }

  static bool Literal(std::string_view& line, std::string_view word) {
    if (!line.starts_with(word)) return false;
    line.remove_prefix(word.size());
    return true;
  }

  void Append(DeformEntry entry) {
    if (rec_.Data.DeformCount >= kMaxDeform) return;  // a full array drops further entries
    rec_.Data.Deform[rec_.Data.DeformCount] = entry;
    ++rec_.Data.DeformCount;
  }

  TemplateLines& lines_;
  _JXDOMemExpressionTemplateEx& rec_;
  std::int32_t code_ = 0;
  std::int32_t kind_ = 0;
  std::int32_t amount_ = 0;
};
}  // namespace

void ReadTemplateText(std::span<const std::byte> text, std::uint32_t size,
                      _JXDOMemExpressionTemplateEx& rec) {
  if (size == 0) text = {};
  TemplateLines lines(text, PieceLimitFor(size));
  TextReader(lines, rec).Run();
}

}  // namespace raruz::expression
