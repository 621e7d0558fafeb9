# One set of code-generation flags for everything linked into the stub (its own code, the format
# library and libmspack's cabinet reader): every object of the image is built the same way, and
# a rule that guards one measure guards it everywhere.
#   -Oz, sections per function, no unwind tables, no identification strings: the smallest code,
#       and nothing unwinds through the stub (no exceptions, no RTTI).
#   -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe: arguments
#       are pushed rather than stored into a frame made for them (5 % less code). GCC can do that
#       only without its stack probes, which a frame of 4 KB or more needs to touch the guard page
#       below the stack before it goes past it. So no frame may be that large, and none may grow
#       at run time: frames over 4,000 bytes, variable-length arrays and alloca fail the build.
# No -fdata-sections: with it, mingw's compiler puts zero-initialised records into .data, where
# they cost file bytes, instead of .bss, where they cost none.
# A source may ask for a different optimisation on its own (set_source_files_properties), where
# speed matters more than bytes.
add_library(stub_codegen INTERFACE)
target_compile_options(stub_codegen INTERFACE
  -Oz -ffunction-sections -fno-asynchronous-unwind-tables -fno-ident
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe
  -Werror=frame-larger-than=4000 -Werror=vla -Werror=alloca)
target_compile_definitions(stub_codegen INTERFACE __USE_MINGW_ANSI_STDIO=0)
