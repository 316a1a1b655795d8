# Writes INPUT (a PEM bundle) into OUTPUT as the constant velmora::kCaBundle.
file(READ ${INPUT} pem)
string(FIND "${pem}" ")velmora_pem\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"sender/ca_bundle.h\"\n"
  "namespace velmora {\n"
  "const std::string_view kCaBundle = R\"velmora_pem(${pem})velmora_pem\";\n"
  "}  // namespace velmora\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
