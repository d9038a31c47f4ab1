# The C++ program that takes the address of every function of a list written by
# header-functions.jq (read with --slurp), so linking it needs every one that is not
# inline. Each address is taken in the function's own namespace, where its type's names
# are spelled as Clang printed them; a cast to the declared type picks the overload.
def qualified: "::" + ((.scope + [.cls // empty] + [.name]) | join("::"));
def pointer: if .static or .cls == null then "F*" else "F ::" + ((.scope + [.cls]) | join("::")) + "::*" end;
def in_scope($body): if (.scope | length) == 0 then $body else "namespace " + (.scope | join("::")) + " { " + $body + " }" end;

"#include <RARUZezAvudad.h>",
"",
"#include <cstddef>",
"#include <cstdio>",
"",
"volatile unsigned char raruz_sink;",
"template <class T>",
"void Keep(T p) {",
"  const auto* bytes = reinterpret_cast<const unsigned char*>(&p);",
"  for (std::size_t k = 0; k < sizeof p; ++k) raruz_sink = raruz_sink ^ bytes[k];",
"}",
"",
(to_entries[] | .key as $k | .value |
  in_scope("inline void raruz_take_\($k)() { using F = \(.type); Keep(static_cast<\(pointer)>(&\(qualified))); }")),
"",
"int main() {",
(to_entries[] | "  " + (if (.value.scope | length) == 0 then "" else "::" + (.value.scope | join("::")) end) + "::raruz_take_\(.key)();"),
"  std::printf(\"addresses of \(length) declared functions taken\\n\");",
"  return 0;",
"}"
