// Header values as a stranger writes them: encoded words decoded, then shown in a list cell.
#include "FuzzInput.h"

#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "text/DisplayText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    const std::string value = input.rest();
    try {
        vellmo::fuzz::requireVisible(oneLineText(displayText(vellmo::decodeHeaderText(value))));
    } catch (const vellmo::Exception &) {
        // A value that does not decode is a result, not a finding.
    }
    try {
        (void)vellmo::decodeQuotedPrintable(value);
    } catch (const vellmo::Exception &) {
    }
    (void)vellmo::decodeBase64(value);
    return 0;
}
