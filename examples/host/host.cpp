// A host program as an animation program would write one: it loads a template of each
// kind of file the library reads, shows the played key tracks of a comic template,
// saves a comic and an expression package with a thumbnail, and reports every failed
// call with its cause.
//
//   host SAMPLES OUT    SAMPLES holds wave.cft, wave.sib, wave.cf4, wave.pak,
//                       wave-thumbnail.png, smile.tpl, smile.pak, smile-thumbnail.png;
//                       the packages are written into OUT.
#include <RARUZezAvudad.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int failures = 0;

// Paths cross the interface as wide strings; these examples are ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A failed file call: its result, then the cause the library kept for this thread.
void Failed(const std::string& call, long result) {
  const CFileException cause = RARUZGetLastFileError();
  std::fprintf(stderr, "host: %s gave %ld: %s\n", call.c_str(), result, cause.what());
  ++failures;
}

bool Check(const std::string& call, long result, long success = 0) {
  if (result == success) return true;
  Failed(call, result);
  return false;
}

// Times count hundredths of a frame; Attr[1] is the key's opacity.
void PrintPlayedTracks(const _JXDOMemComicTemplate& played) {
  std::printf("  played: %.2f frames, %d sub-image sequence(s)\n", played.Duration / 100.0,
              played.Stamp.SequenceCount);
  for (int t = 0; t < 4; ++t) {
    const ComicTrack& track = played.Tracks[t];
    if (track.KeyCount == 0) continue;
    std::printf("  track %d: %d key(s)\n", t, track.KeyCount);
    for (int k = 0; k < track.KeyCount && k < 64; ++k) {
      const ComicKey& key = track.Keys[k];
      std::printf("    frame %6.2f  size %3d x %-3d  at (%4d, %4d)  opacity %3d\n",
                  key.Time / 100.0, key.SizeX, key.SizeY, key.PosX, key.PosY, key.Attr[1]);
    }
  }
}

void PrintImage(const char* what, const _KVImage& image) {
  std::printf("  %s: %d x %d, format %u\n", what, image.width, image.height, image.format);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host SAMPLES OUT\n");
    return 2;
  }
  const std::string in = std::string(argv[1]) + "/";
  const std::string out = std::string(argv[2]) + "/";

  // Comic templates: the text pair, the binary block and the package.
  CJXDOMemComic comics;
  if (Check("AddFromFile(wave.cft, wave.sib)",
            comics.AddFromFile(Wide(in + "wave.cft").c_str(), Wide(in + "wave.sib").c_str()))) {
    std::printf("wave.cft + wave.sib: template %d\n", comics.m_nCount - 1);
  }
  _KVImage stamp{}, original{};
  for (const char* name : {"wave.cf4", "wave.pak"}) {
    const int result = comics.AddFromFile(Wide(in + name).c_str(), &stamp, &original, 1);
    if (!Check(std::string("AddFromFile(") + name + ")", result)) continue;
    std::printf("%s: template %d, GUID %lu\n", name, comics.m_nCount - 1,
                comics.GetGUID(Wide(in + name).c_str()));
    PrintImage("stamp", stamp);
  }

  // The played form of the last template: extension applied, ready to draw.
  _JXDOMemComicTemplate played;
  const int last = comics.m_nCount - 1;
  if (last >= 0 && Check("GetTemplate", comics.GetTemplate(last, &played))) {
    std::printf("template %d \"%.12s\":\n", last, played.Name);
    PrintPlayedTracks(played);
  }

  // Saved again as a package with a thumbnail, and read back.
  _JXDOMemComicTemplateExTbU stored;
  if (last >= 0 && Check("GetExTbTemplate", comics.GetExTbTemplate(last, &stored))) {
    const std::wstring copy = Wide(out + "wave-copy.pak");
    if (Check("SaveToFile(wave-copy.pak)",
              comics.SaveToFile(copy.c_str(), Wide(in + "wave-thumbnail.png").c_str(), 0, &stored,
                                &stamp, stored.HasTextInfo == 1 ? &original : nullptr))) {
      CJXDOMemComic again;
      if (Check("AddFromFile(wave-copy.pak)", again.AddFromFile(copy.c_str(), nullptr, nullptr, 1))) {
        std::printf("wave-copy.pak: saved and read back, GUID %lu\n", again.GetGUID(copy.c_str()));
      }
    }
  }
  KVImageFree(&stamp);
  KVImageFree(&original);

  // Expression templates: the text file and the package, then a package of our own.
  CJXDOMemExpression expressions;
  _JXDOMemExpressionTemplateEx face{};
  for (const char* name : {"smile.tpl", "smile.pak"}) {
    if (Check(std::string("AddFromFile(") + name + ")", expressions.AddFromFile(Wide(in + name).c_str()))) {
      std::printf("%s: template %d, GUID %lu\n", name, expressions.m_nCount - 1,
                  expressions.GetGUID(Wide(in + name).c_str()));
    }
  }
  if (expressions.m_nCount > 0 && Check("GetTemplateEx", expressions.GetTemplateEx(0, &face))) {
    std::printf("  %d deform entries, morph target 0 at %u\n", face.Data.DeformCount,
                face.Data.MorphTarget[0]);
    const std::wstring copy = Wide(out + "smile-copy.pak");
    if (Check("SaveTemplateToFile(smile-copy.pak)",
              expressions.SaveTemplateToFile(copy.c_str(), Wide(in + "smile-thumbnail.png").c_str(),
                                             &face))) {
      std::printf("smile-copy.pak: saved, GUID %lu\n", expressions.GetGUID(copy.c_str()));
    }
  }

  // What a host sees when a file is not there: -1, and the cause beside it.
  const int missing = comics.AddFromFile(Wide(out + "missing.pak").c_str(), nullptr, nullptr, 1);
  const CFileException cause = RARUZGetLastFileError();
  std::printf("missing.pak: %d, %s (%s)\n", missing, CFileException::CauseName(cause.m_cause),
              cause.m_lOsError == ENOENT ? "ENOENT" : "another system error");
  if (missing != -1 || cause.m_cause != CFileException::fileNotFound) ++failures;

  if (failures != 0) {
    std::printf("host: %d call(s) failed\n", failures);
    return 1;
  }
  std::printf("host: all calls done\n");
  return 0;
}
