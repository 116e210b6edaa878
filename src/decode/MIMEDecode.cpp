/*
 * Definitions of the encoded-word decoding functions declared in MIMEDecode.h, inside the vellmo
 * namespace.
 */
#include "decode/MIMEDecode.h"

#include "decode/Exceptions.h"

namespace vellmo {

// Placeholder until the decoder lands.
std::string DecodeHeaderText(const std::string &value) { return value; }
std::string DecodeQuotedPrintable(const std::string &text) { return text; }
std::string DecodeBase64(const std::string &text) { return text; }
int HexDigitValue(char) { throw EMIMEError("Invalid hexadecimal digit"); }
void CheckCharset(const std::string &) {}

} // namespace vellmo
