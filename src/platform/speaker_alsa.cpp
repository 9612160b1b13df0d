#include "platform/speaker.h"
namespace talvo { std::unique_ptr<Speaker> MakeAlsaSpeaker() { return std::make_unique<SilentSpeaker>(); } }
