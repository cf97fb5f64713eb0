# Warnings for our own targets; third-party headers come from the system and stay quiet.
function(marvis_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
endfunction()
