// Store helpers shared by the fault loops: a store's whole content as its blob, stores
// filled with recognisable templates, and the check that a failed call left a store as
// it was and a successful one gave what the clean run gave.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comic/comic_fixtures.h"
#include "comic/comic_store.h"
#include "expression/expression_fixtures.h"
#include "expression/expression_store.h"
#include "stores/key_track.h"

namespace raruz::test {

using Blob = std::vector<char>;

// The store as Export hands it over; the comic store's record block beyond the count
// is part of its state too, so it is added to the blob for comparisons.
template <class Store>
Blob StateOf(Store& store) {
  unsigned long size = 0;
  store.Export(nullptr, size);
  Blob out(size);
  store.Export(out.data(), size);
  return out;
}
inline Blob StateOf(CJXDOMemComic& store) {
  unsigned long size = 0;
  store.Export(nullptr, size);
  Blob out(size);
  store.Export(out.data(), size);
  out.insert(out.end(), store.m_pBuffer, store.m_pBuffer + store.m_dwBufferSize);
  return out;
}

inline void FillKeys(CJXDOMemKey& store, int keys) {
  for (int k = 0; k < keys; ++k) ASSERT_GE(store.InsertKey(-1), 0);
}

inline void FillExpressions(CJXDOMemExpression& store, int n, std::uint16_t seed = 1) {
  for (int k = 0; k < n; ++k) {
    auto rec = MakeTemplateEx(1000u + seed * 10u + k, ("e" + std::to_string(k)).c_str(), 5,
                              static_cast<std::uint16_t>(seed + k));
    ASSERT_EQ(store.AddTemplateEx(&rec), 0);
  }
}

inline void FillComics(CJXDOMemComic& store, int n, std::uint32_t seed = 1) {
  for (int k = 0; k < n; ++k) {
    auto t = comic_test::MakeTemplate(("c" + std::to_string(k)).c_str(), seed * 100 + k, {3, 0, 2});
    if (k % 2 == 1) t = comic_test::WithExtension(t, comic_test::DrivingExtension(4));
    ASSERT_EQ(store.AddExTemplate(&t), 0);
  }
}

// Remembers the first successful outcome of a case (the clean run comes first) and
// compares every later success against it.
template <class T>
class SameAsClean {
 public:
  void Expect(const T& now, const std::string& what) {
    if (!clean_->has_value()) {
      *clean_ = now;
    } else {
      EXPECT_TRUE(now == **clean_) << what << " differs from the clean run";
    }
  }

 private:
  std::shared_ptr<std::optional<T>> clean_ = std::make_shared<std::optional<T>>();
};

}  // namespace raruz::test
