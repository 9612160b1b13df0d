// The PC character set shown as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

char32_t Cp437ToUnicode(std::uint8_t ch);
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace talvo
