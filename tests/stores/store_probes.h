// Test subclasses that open the stores' protected copy operations to the tests.
#pragma once

#include "comic/comic_store.h"
#include "expression/expression_store.h"
#include "stores/key_track.h"

// A struct's default access is public, so each using-declaration republishes a protected base
// member under its own name. Constructors are inherited as well. The probes add no state and
// override nothing, so a test exercises the store's own code.
struct ComicProbe : CJXDOMemComic {
  using CJXDOMemComic::CJXDOMemComic;
  using CJXDOMemComic::CopyFromMemory;
  using CJXDOMemComic::CopyToMemory;
  using CJXDOMemComic::MoveToNewAlloc;
};

struct ExpressionProbe : CJXDOMemExpression {
  using CJXDOMemExpression::CJXDOMemExpression;
  using CJXDOMemExpression::CopyFromMemory;
  using CJXDOMemExpression::CopyToMemory;
  using CJXDOMemExpression::MoveToNewAlloc;
};

struct KeyProbe : CJXDOMemKey {
  using CJXDOMemKey::CJXDOMemKey;
  using CJXDOMemKey::CopyFromMemory;
  using CJXDOMemKey::CopyToMemory;
  using CJXDOMemKey::QuickSort;
};
