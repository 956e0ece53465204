# The table engine's sources, relative to tables/: the library and the
# instrumented fuzz build both take them from here.
set(ETK_TABLES_SOURCES
  DbError.cpp
  CodePage.cpp
  PathMatch.cpp
  DbfFile.cpp
  NtxKeyExpression.cpp
  NtxIndex.cpp
  NtxIndexBuild.cpp
  DBServer.cpp
  Engine.cpp
  TextTools.cpp
  AppendWhole.cpp
  NumericField.cpp
)
