# Warnings for every target of ours, and the arithmetic every figure rests on.
function(quorvel_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # No fused multiply-adds: every product and sum of the conversions and the
    # figures is a double of its own, as their rules say, on every compiler.
    # Designated initialisers name what they set and leave the rest to the
    # members' defaults on purpose; GCC 12 would warn of every such member.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      -Wno-missing-field-initializers -ffp-contract=off)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 /fp:precise)
  endif()
endfunction()
