# Warnings for our own targets: zov_warnings(<target>)
function(zov_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
endfunction()
