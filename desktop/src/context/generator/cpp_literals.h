// Writing C++ source text: escaped string literals and byte arrays for the generated files.
#pragma once

#include <string>
#include <string_view>

namespace velmora::generator {

// A C++ string literal (with quotes) holding exactly these bytes.
std::string cpp_string(std::string_view bytes);

// "{1,2,3}" lines for a const unsigned char array initialiser holding these bytes.
std::string cpp_byte_array(std::string_view bytes);

}  // namespace velmora::generator
