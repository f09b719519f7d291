if(MURMEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Our copies of the standard library's inline code (std::shared_ptr's
  # counts, ...) stay ours. Exported, they would stand in for the copies inside
  # the libraries we load, and JavaScriptCore, built without RTTI, would run
  # our type-checked copies on its own objects: a false "invalid vptr" the
  # first time it drops a virtual machine.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
  # The sanitizer build exists to run the checks, not to be fast or debugged
  # step by step: -O1 keeps the reports' frames apart and line tables (-g1)
  # are all a report needs; a file compiles in about half the time.
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endforeach()
endif()
if(MURMEL_LINE_TABLES AND NOT MURMEL_SANITIZE)
  # CI never steps through the normal build either: file and line are all it
  # needs, and a file compiles in about four fifths of the time, into an
  # object a third the size, which the links feel most.
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  endforeach()
endif()
