# Every function that the installed headers declare, from Clang's JSON syntax tree of a
# file that includes the umbrella header: free functions, and the public, not implicit
# member functions of the classes they define (constructors and destructors have no
# address). Called with --arg dir INCLUDE_DIR; prints one object a line:
# {scope: [namespaces], cls: class or null, name, type, static}.

# Clang names a location's file only where it differs from the last one it named, in
# document order: follow it through each top-level declaration to know where each lies.
def located_files:
  reduce .inner[] as $d ({file: null, out: []};
    .file as $prev
    | ($d.loc // {}) as $loc
    | (if ($loc | has("expansionLoc"))
       then ($loc.expansionLoc.file // $loc.spellingLoc.file // $prev)
       else ($loc.file // $prev) end) as $own
    | .out += [{file: $own, decl: $d}]
    | .file = ([$d | .. | objects | select(has("offset") and has("file")) | .file] | last // $own));

def functions($scope):
  if .kind == "NamespaceDecl" then
    . as $n | ($n.inner // [])[] | functions($scope + [$n.name])
  elif .kind == "LinkageSpecDecl" then
    (.inner // [])[] | functions($scope)
  elif .kind == "FunctionDecl" and (.isImplicit | not) then
    {scope: $scope, cls: null, name, type: .type.qualType, static: true}
  elif .kind == "CXXRecordDecl" and .completeDefinition and (.isImplicit | not) then
    . as $r
    | foreach ($r.inner // [])[] as $m (
        (if $r.tagUsed == "class" then "private" else "public" end);
        if $m.kind == "AccessSpecDecl" then $m.access else . end;
        if . != "public" then empty
        elif $m.kind == "CXXMethodDecl" and ($m.isImplicit | not) and ($m.explicitlyDeleted | not) then
          {scope: $scope, cls: $r.name, name: $m.name, type: $m.type.qualType,
           static: ($m.storageClass == "static")}
        elif $m.kind == "CXXRecordDecl" then $m | functions($scope + [$r.name])
        else empty end)
  else empty end;

located_files
| .out[]
| select(.file != null and (.file | startswith($dir)))
| .decl
| functions([])
