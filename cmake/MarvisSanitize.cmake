# MARVIS_SANITIZE=address,undefined or MARVIS_SANITIZE=thread instruments every target.
if(MARVIS_SANITIZE)
  set(_flags -fsanitize=${MARVIS_SANITIZE} -fno-omit-frame-pointer -g)
  if(MARVIS_SANITIZE MATCHES "undefined")
    list(APPEND _flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_flags})
  add_link_options(-fsanitize=${MARVIS_SANITIZE})
endif()
