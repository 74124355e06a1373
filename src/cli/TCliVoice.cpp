/*
 * Each call throws TCliUsageError, which RunCliCommand turns into status 2.
 */
#include "cli/TCliVoice.h"

#include "cli/TCliContext.h"

namespace cli {

std::string EncodeVoiceText(std::string_view)
{
    TCliContext::Fail("voice encoding is not part of this build yet");
}

} // namespace cli
