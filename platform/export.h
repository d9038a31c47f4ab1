// Marks what the shared object exports. Everything else stays hidden, so a host
// sees only the store classes, their records and the documented C functions.
#pragma once

#define RARUZ_API __attribute__((visibility("default")))
