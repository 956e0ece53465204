# The file layer's sources, relative to files/: the library and the
# instrumented fuzz build both take them from here.
set(ETK_FILES_SOURCES
  SystemError.cpp
  Io.cpp
  PartWritten.cpp
  Lookup.cpp
  Replace.cpp
  ErrorLog.cpp
)
