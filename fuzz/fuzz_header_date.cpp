// Date fields as a stranger writes them, read as an instant and shown in the Date column.
#include "FuzzInput.h"

#include "decode/Exceptions.h"
#include "decode/HeaderDate.h"
#include "text/DisplayText.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // One fixed zone with summer time, so a finding repeats on any machine.
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    try {
        const double value = vellmo::parseHeaderDate(input.rest());
        if (std::isnan(value))
            std::abort();
        vellmo::fuzz::requireVisible(dateTimeText(value));
    } catch (const vellmo::Exception &) {
        // A date that cannot be read is a result, not a finding.
    }
    return 0;
}
