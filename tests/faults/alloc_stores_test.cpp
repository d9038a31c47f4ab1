// Allocation failure in the stores: every allocation of each Import, copy, assignment,
// GetExpression and GetComic fails in turn. A failed call leaves the store as it was,
// nothing leaks, and a call that absorbs the failure gives the clean run's result.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_loop.h"
#include "store_ops.h"

namespace raruz::test {
namespace {

// Import of `blob` into a store that already holds other content.
template <class Store>
class ImportOp : public FaultOperation {
 public:
  ImportOp(const Blob& blob, void (*fill)(Store&), SameAsClean<Blob> clean)
      : store_(8), blob_(blob), clean_(clean) {
    fill(store_);
    before_ = StateOf(store_);
  }
  int Run() override { return store_.Import(blob_.data(), static_cast<unsigned long>(blob_.size())); }
  void Check(int, bool failed) override {
    if (failed) {
      EXPECT_EQ(StateOf(store_), before_) << "a failed Import changed the store";
    } else {
      clean_.Expect(StateOf(store_), "the imported store");
    }
  }

 private:
  Store store_;
  Blob blob_;
  Blob before_;
  SameAsClean<Blob> clean_;
};

// Copy construction (result 1) or assignment over a store with other content.
template <class Store>
class CopyOp : public FaultOperation {
 public:
  CopyOp(bool assign, void (*fill_source)(Store&), void (*fill_target)(Store&))
      : assign_(assign), source_(8), target_(4) {
    fill_source(source_);
    fill_target(target_);
    source_before_ = StateOf(source_);
    target_before_ = StateOf(target_);
  }
  int Run() override {
    if (assign_) {
      target_ = source_;
    } else {
      copy_ = std::make_unique<Store>(source_);
    }
    return 1;
  }
  void Check(int, bool failed) override {
    EXPECT_EQ(StateOf(source_), source_before_) << "the source changed";
    if (failed) {
      EXPECT_EQ(StateOf(target_), target_before_) << "a failed assignment changed the target";
    } else {
      EXPECT_EQ(StateOf(assign_ ? target_ : *copy_), source_before_) << "the copy differs";
    }
  }

 private:
  bool assign_;
  Store source_;
  Store target_;
  std::unique_ptr<Store> copy_;
  Blob source_before_;
  Blob target_before_;
};

// GetExpression or GetComic into a buffer of the size the store asks for: 1 with the
// set, 0 when the call gave null.
template <class Store>
class PackedSetOp : public FaultOperation {
 public:
  PackedSetOp(void (*fill)(Store&), SameAsClean<std::vector<unsigned char>> clean)
      : clean_(clean) {
    fill(store_);
    before_ = StateOf(store_);
    unsigned long needed = 0;
    Get(nullptr, 0, &needed);
    buffer_.assign(needed, 0xEE);
  }
  int Run() override {
    unsigned long needed = 0;
    void* got = Get(buffer_.data(), static_cast<unsigned long>(buffer_.size()), &needed);
    return got == buffer_.data() ? 1 : 0;
  }
  void Check(int, bool failed) override {
    EXPECT_EQ(StateOf(store_), before_) << "reading the set changed the store";
    // Pointers inside the set point into the buffer: compare it as offsets would not
    // change, since the buffer is the same size and the content is laid out the same.
    if (!failed) clean_.Expect(Relative(), "the packed set");
  }

 private:
  void* Get(void* buf, unsigned long size, unsigned long* needed) {
    if constexpr (std::is_same_v<Store, CJXDOMemComic>) {
      return store_.GetComic(buf, size, needed);
    } else {
      return store_.GetExpression(buf, size, needed);
    }
  }
  // The buffer with every pointer-sized word that points into it made relative.
  std::vector<unsigned char> Relative() const {
    std::vector<unsigned char> out = buffer_;
    const auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
    for (std::size_t at = 0; at + sizeof(std::uintptr_t) <= out.size(); at += alignof(void*)) {
      std::uintptr_t word;
      std::memcpy(&word, out.data() + at, sizeof word);
      if (word >= base && word <= base + out.size()) {
        word -= base;
        std::memcpy(out.data() + at, &word, sizeof word);
      }
    }
    return out;
  }

  Store store_;
  Blob before_;
  std::vector<unsigned char> buffer_;
  SameAsClean<std::vector<unsigned char>> clean_;
};

void Keys600(CJXDOMemKey& s) { FillKeys(s, 600); }
void Keys5(CJXDOMemKey& s) { FillKeys(s, 5); }
void Expressions3(CJXDOMemExpression& s) { FillExpressions(s, 3, 1); }
void Expressions2(CJXDOMemExpression& s) { FillExpressions(s, 2, 7); }
void Comics3(CJXDOMemComic& s) { FillComics(s, 3, 1); }
void Comics2(CJXDOMemComic& s) { FillComics(s, 2, 7); }

template <class Store>
Blob BlobOf(void (*fill)(Store&), unsigned long capacity) {
  Store store(capacity);
  fill(store);
  return StateOf(store);
}

template <class Store>
FaultCase Import(const char* name, void (*fill)(Store&), void (*target)(Store&), int capacity) {
  Blob blob = BlobOf(fill, capacity);
  if constexpr (std::is_same_v<Store, CJXDOMemComic>) {
    unsigned long size = 0;
    Store probe(capacity);
    fill(probe);
    probe.Export(nullptr, size);
    blob.resize(size);  // the blob without the record block behind it
  }
  SameAsClean<Blob> clean;
  return {name, [=] { return std::make_unique<ImportOp<Store>>(blob, target, clean); }, {0},
          !std::is_same_v<Store, CJXDOMemComic>};
}

template <class Store>
FaultCase Copy(const char* name, bool assign, void (*source)(Store&), void (*target)(Store&)) {
  return {name, [=] { return std::make_unique<CopyOp<Store>>(assign, source, target); }, {}};
}

template <class Store>
FaultCase Packed(const char* name, void (*fill)(Store&), bool allocates) {
  SameAsClean<std::vector<unsigned char>> clean;
  return {name, [=] { return std::make_unique<PackedSetOp<Store>>(fill, clean); }, {0},
          allocates};
}

class StoreAllocation : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StoreAllocation, EveryAllocationFailsInTurn) {
  const FaultTally tally = RunAllocationLoop(GetParam());
  if (GetParam().allocates) {
    EXPECT_GT(tally.points, 0u) << "the operation allocates nothing: the loop proves nothing";
  } else {
    EXPECT_EQ(tally.points, 0u) << "the operation was expected to allocate nothing";
  }
  std::cout << "[ tally    ] " << GetParam().name << ": " << tally << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreAllocation,
    ::testing::Values(
        // The key store grows its slot block for a blob with more slots than it has.
        Import<CJXDOMemKey>("KeyImportGrows", Keys600, Keys5, 4096),
        Import<CJXDOMemExpression>("ExpressionImport", Expressions3, Expressions2, 8),
        Copy<CJXDOMemKey>("KeyCopy", false, Keys5, Keys5),
        Copy<CJXDOMemKey>("KeyAssign", true, Keys600, Keys5),
        Copy<CJXDOMemExpression>("ExpressionCopy", false, Expressions3, Expressions2),
        Copy<CJXDOMemExpression>("ExpressionAssign", true, Expressions3, Expressions2),
        Copy<CJXDOMemComic>("ComicCopy", false, Comics3, Comics2),
        Copy<CJXDOMemComic>("ComicAssign", true, Comics3, Comics2),
        // The expression set is packed straight into the host's buffer; the comic set
        // computes the played forms first.
        Packed<CJXDOMemExpression>("GetExpression", Expressions3, false),
        Packed<CJXDOMemComic>("GetComic", Comics3, true),
        // Comic Import copies into the fixed record block and allocates nothing.
        Import<CJXDOMemComic>("ComicImport", Comics3, Comics2, 8)),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace raruz::test
