# Warnings for our own targets: call murmel_warnings(<target>).
function(murmel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MURMEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
