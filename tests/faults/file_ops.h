// The file operations the fault loops run: each save over an earlier file, each load
// into a store that already holds templates. A failed save must leave the earlier file
// byte for byte and no other file in its folder; a failed load must leave the store,
// the record and the caller's images as they were; a call that absorbs the fault must
// give what the clean run gave.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comic/comic_files_fixtures.h"
#include "fault_loop.h"
#include "image_ops.h"
#include "scratch.h"
#include "store_ops.h"

namespace raruz::test {

// A comic record with keys, stamp sequences and an extension.
inline _JXDOMemComicTemplateExTbU ComicRecord(const char* name, std::uint32_t id) {
  _JXDOMemComicTemplateExTbU rec;
  std::memset(&rec, 0, sizeof rec);
  auto ex = comic_test::WithExtension(comic_test::MakeTemplate(name, id, {3, 0, 2}),
                                      comic_test::DrivingExtension(4));
  std::memcpy(&rec, &ex, sizeof ex);
  return rec;
}

// The fixture files every loop starts from, made by the library's own writers where it
// has one: thumbnails, comic and expression packages, a ".cf4" block, a ".tpl" text.
struct FileSet {
  std::string folder;
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::wstring WPath(const std::string& name) const { return Widen(Path(name)); }

  void Make() {
    WriteFileBytes(Path("thumb.bmp"), BmpFile(20, 10));
    {
      CJXDOMemComic store;
      auto rec = ComicRecord("4321", 5);
      Image stamp;
      FillImage(stamp.r, 4, 4, KV_FORMAT_BGRA32, 3);
      ASSERT_EQ(store.SaveToFile(WPath("comic.pak").c_str(), WPath("thumb.bmp").c_str(), 0, &rec,
                                 &stamp.r, nullptr), 0);
    }
    WriteFileBytes(Path("comic.cf4"), comic_files_test::SampleBlock().data);
    {
      CJXDOMemExpression store;
      auto rec = MakeTemplateEx(0xABCD0001u, "old", 6, 4);
      ASSERT_EQ(store.SaveTemplateToFile(WPath("face.pak").c_str(), WPath("thumb.bmp").c_str(), &rec), 0);
      ASSERT_EQ(store.SaveTemplateToFile(WPath("face.tpl").c_str(), nullptr, &rec), 0);
    }
  }
};

// What a save writes, made before the run.
struct SaveInputs {
  SaveInputs() : comic(ComicRecord("8765", 6)), face(MakeTemplateEx(0xABCD0002u, "new", 9, 5)) {
    FillImage(stamp.r, 5, 3, KV_FORMAT_BGRA32, 8);
  }
  CJXDOMemComic comic_store{1};
  CJXDOMemExpression expression_store{1};
  _JXDOMemComicTemplateExTbU comic;
  _JXDOMemExpressionTemplateEx face;
  Image stamp;
};
using SaveBody = std::function<int(const FileSet&, const std::wstring&, SaveInputs&)>;

// A save over the file `target`, which holds `old` before every run.
class SaveOp : public FaultOperation {
 public:
  SaveOp(const FileSet& files, const std::string& target, const std::string& old,
         SaveBody save, SameAsClean<FileBytes> clean)
      : files_(files), target_(files.Path(target)), save_(std::move(save)), clean_(clean) {
    before_ = ReadFileBytes(files.Path(old));
    WriteFileBytes(target_, before_);
    listing_ = ListFolder(files.folder);
  }
  ~SaveOp() override { std::remove(target_.c_str()); }
  int Run() override { return save_(files_, wtarget_, in_); }
  void Check(int, bool failed) override {
    EXPECT_EQ(ListFolder(files_.folder), listing_) << "a file was left behind or lost";
    if (failed) {
      EXPECT_EQ(ReadFileBytes(target_), before_) << "a failed save changed the earlier file";
    } else {
      clean_.Expect(ReadFileBytes(target_), "the saved file");
    }
  }

 private:
  FileSet files_;
  std::string target_;
  std::wstring wtarget_ = Widen(target_);
  SaveBody save_;
  SameAsClean<FileBytes> clean_;
  SaveInputs in_;
  FileBytes before_;
  std::vector<std::string> listing_;
};

// A load into stores that already hold templates and images that already hold pixels.
class LoadOp : public FaultOperation {
 public:
  struct Target {
    CJXDOMemComic comic{8};
    CJXDOMemExpression expression{8};
    Image stamp;
    Image original;
    _JXDOMemExpressionTemplateEx face;
  };
  using Body = std::function<int(const FileSet&, Target&)>;

  LoadOp(const FileSet& files, std::int16_t storage, Body load, SameAsClean<FileBytes> clean)
      : files_(files), load_(std::move(load)), clean_(clean) {
    FillComics(t_.comic, 2);
    FillExpressions(t_.expression, 2);
    t_.stamp.r.storage = storage;
    t_.original.r.storage = storage;
    FillImage(t_.stamp.r, 3, 2, KV_FORMAT_BGR24, 1);
    FillImage(t_.original.r, 2, 3, KV_FORMAT_BGR24, 2);
    std::memset(&t_.face, 0x5A, sizeof t_.face);
    before_ = State();
  }
  int Run() override { return load_(files_, t_); }
  void Check(int, bool failed) override {
    EXPECT_EQ(t_.stamp.r.lockCount, 0);
    if (failed) {
      EXPECT_EQ(State(), before_) << "a failed load changed the store, record or images";
    } else {
      clean_.Expect(State(), "the loaded state");
    }
  }

 private:
  FileBytes State() {
    FileBytes out;
    for (const Blob& b : {StateOf(t_.comic), StateOf(t_.expression)}) out.insert(out.end(), b.begin(), b.end());
    for (const FileBytes& b : {ImageState(t_.stamp.r), ImageState(t_.original.r)}) out.insert(out.end(), b.begin(), b.end());
    const auto* face = reinterpret_cast<const std::uint8_t*>(&t_.face);
    out.insert(out.end(), face, face + sizeof t_.face);
    return out;
  }

  FileSet files_;
  Body load_;
  SameAsClean<FileBytes> clean_;
  Target t_;
  FileBytes before_;
};

// Every save and load of the template files, as cases over `files`.
inline std::vector<FaultCase> FileCases(const FileSet& files) {
  std::vector<FaultCase> cases;
  const auto save = [&](const std::string& name, const std::string& target, const std::string& old,
                        SaveBody body,
                        std::vector<int> errors, bool file_exceptions = false) {
    SameAsClean<FileBytes> clean;
    FaultCase c{name, [=] { return std::make_unique<SaveOp>(files, target, old, body, clean); },
                std::move(errors)};
    c.file_exceptions = file_exceptions;
    cases.push_back(std::move(c));
  };
  save("comic SaveToFile", "target.pak", "comic.pak",
       [](const FileSet& f, const std::wstring& path, SaveInputs& in) {
         return in.comic_store.SaveToFile(path.c_str(), f.WPath("thumb.bmp").c_str(), 0, &in.comic,
                                          &in.stamp.r, nullptr);
       },
       {-1});
  save("expression package save", "target.pak", "face.pak",
       [](const FileSet& f, const std::wstring& path, SaveInputs& in) {
         return in.expression_store.SaveTemplateToFile(path.c_str(), f.WPath("thumb.bmp").c_str(),
                                                       &in.face);
       },
       {-1});
  // The text form reports a file that cannot be written as the file layer's exception.
  save("expression text save", "target.tpl", "face.tpl",
       [](const FileSet&, const std::wstring& path, SaveInputs& in) {
         return in.expression_store.SaveTemplateToFile(path.c_str(), nullptr, &in.face);
       },
       {-1}, true);

  const auto load = [&](const std::string& name, std::int16_t storage, LoadOp::Body body,
                        std::vector<int> errors) {
    SameAsClean<FileBytes> clean;
    cases.push_back({name + (storage == KV_STORAGE_MMF ? " (mapped images)" : ""),
                     [=] { return std::make_unique<LoadOp>(files, storage, body, clean); },
                     std::move(errors)});
  };
  for (const std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
    load("comic AddFromFile .pak", storage, [](const FileSet& f, LoadOp::Target& t) {
      return t.comic.AddFromFile(f.WPath("comic.pak").c_str(), &t.stamp.r, &t.original.r, 1);
    }, {-1, -2});
    load("comic AddFromFile .cf4", storage, [](const FileSet& f, LoadOp::Target& t) {
      return t.comic.AddFromFile(f.WPath("comic.cf4").c_str(), &t.stamp.r, &t.original.r, 1);
    }, {-1, -2});
    load("comic LoadStampFromFile", storage, [](const FileSet& f, LoadOp::Target& t) {
      return t.comic.LoadStampFromFile(f.WPath("comic.pak").c_str(), &t.stamp.r);
    }, {-1, -2});
  }
  load("comic GetGUID", KV_STORAGE_HEAP, [](const FileSet& f, LoadOp::Target& t) {
    return static_cast<int>(t.comic.GetGUID(f.WPath("comic.pak").c_str()));
  }, {0});
  load("comic GetCustomGUID", KV_STORAGE_HEAP, [](const FileSet& f, LoadOp::Target& t) {
    return static_cast<int>(t.comic.GetCustomGUID(f.WPath("comic.pak").c_str()));
  }, {0});
  for (const char* name : {"face.pak", "face.tpl"}) {
    const std::string n = name;
    load("expression LoadTemplateFromFile " + n, KV_STORAGE_HEAP, [n](const FileSet& f, LoadOp::Target& t) {
      return t.expression.LoadTemplateFromFile(f.WPath(n).c_str(), &t.face);
    }, {-1});
    load("expression AddFromFile " + n, KV_STORAGE_HEAP, [n](const FileSet& f, LoadOp::Target& t) {
      return t.expression.AddFromFile(f.WPath(n).c_str());
    }, {-1});
    load("expression GetGUID " + n, KV_STORAGE_HEAP, [n](const FileSet& f, LoadOp::Target& t) {
      return static_cast<int>(t.expression.GetGUID(f.WPath(n).c_str()));
    }, {0});
  }
  return cases;
}

}  // namespace raruz::test
