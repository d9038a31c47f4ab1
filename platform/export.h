/// \file
/// Marks what the shared object exports. Everything else stays hidden, so a host
/// sees only the store classes, their records and the documented C functions.
#pragma once

/// Marks a class or function that the shared object exports.
#define RARUZ_API __attribute__((visibility("default")))
