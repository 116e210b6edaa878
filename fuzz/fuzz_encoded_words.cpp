// Header values as a stranger writes them: encoded words decoded, then shown in a list cell.
#include "FuzzInput.h"

#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "decode/Utf8.h"
#include "text/DisplayText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    const std::string value = input.rest();
    // Never fails; a value in which a word decoded is UTF-8 throughout.
    const std::string decoded = vellmo::decodeHeaderText(value);
    if (decoded != value && !vellmo::isValidUtf8(decoded))
        std::abort();
    vellmo::fuzz::requireVisible(oneLineText(displayText(decoded)));
    try {
        (void)vellmo::decodeQuotedPrintable(value);
    } catch (const vellmo::Exception &) {
        // A text that does not decode is a result, not a finding.
    }
    (void)vellmo::decodeBase64(value);
    return 0;
}
